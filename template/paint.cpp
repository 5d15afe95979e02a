#include "template/paint.h"

HRESULT PaintTemplate(DefaultFormats& defaults, TemplateNode& root, const TaskStats& stats, const PluginEvent& event) {
    return S_OK;
}

void PaintBand(const PluginEvent& event, const BandFormat& band) {}

void ApplyItemColors(HDC dc, const RECT& rect, const ItemFormat& format) {}

UINT TextAlignFlags(INT halign, INT valign) { return 0; }
