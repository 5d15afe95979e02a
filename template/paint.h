// Layout and painting of the tasks band: the band's fill, background image
// and borders, then every row of the template tree with its items, in the
// normal or the selected formats. Layout is computed afresh at every paint.
#pragma once

#include <cstdint>

#include "host/home_screen.h"
#include "template/task_stats.h"

struct DefaultFormats;
struct TemplateNode;
struct ItemFormat;
struct BandFormat;

// The counter a data field shows (a DataField code); fields that are not
// task counters show 99.
LONG DataFieldValue(int32_t kind, const TaskStats& stats);

// Paints the band of the event (device context, band rectangle, selected
// flag) from the default formats, the tree under root and the counters.
// Writes each data field's number into its text and the measured sizes into
// the formats without a fixed w or h. Always S_OK.
HRESULT PaintTemplate(DefaultFormats& defaults, TemplateNode& root, const TaskStats& stats, const PluginEvent& event);

// Fill, background image and the four borders of the band.
void PaintBand(const PluginEvent& event, const BandFormat& band);

// Background mode and colour, fill of the item rectangle, text colour.
void ApplyItemColors(HDC dc, const RECT& rect, const ItemFormat& format);

// DrawTextW flags for an item's alignment (0 left/top, 1 centre, 2 right/bottom).
UINT TextAlignFlags(INT halign, INT valign);
