#include "template/paint.h"

#include <algorithm>
#include <cstdint>

#include "image/px_image.h"
#include "platform/gdi/gdi.h"
#include "template/formats.h"
#include "template/template_tree.h"

LONG DataFieldValue(int32_t kind, const TaskStats& stats) {
    // Each counter is one aligned 32-bit value that the statistics thread
    // may be replacing: it is read once, whole.
    const LONG* counter = nullptr;
    switch (kind) {
        case 1: counter = &stats.pending; break;
        case 2: counter = &stats.overdue; break;
        case 3: counter = &stats.completed; break;
        case 16: counter = &stats.dueToday; break;
        case 17: counter = &stats.dueTomorrow; break;
        case 18: counter = &stats.dueYesterday; break;
        default: return 99;
    }
    return __atomic_load_n(counter, __ATOMIC_RELAXED);
}

namespace {

// Layout sums offsets, paddings and sizes that come straight from the
// configuration, so they are added in 64 bits and brought back into the
// 32-bit coordinate range only at the end: an absurd "x" or "w" gives an
// item far off the band, never a wrapped one.
LONG Clamp(int64_t v) {
    return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

ItemFormat& FormatOf(TemplateNode& node, bool selected) { return selected ? node.selectedFormat : node.normalFormat; }

bool IsDataField(int32_t kind) { return kind >= 1 && kind <= 20; }

// "%d" into the node's text.
void WriteNumber(LONG value, WCHAR* text, size_t capacity) {
    char digits[16];
    int n = 0;
    int64_t v = value;
    bool negative = v < 0;
    if (negative) v = -v;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    size_t at = 0;
    if (negative && at + 1 < capacity) text[at++] = u'-';
    while (n > 0 && at + 1 < capacity) text[at++] = static_cast<WCHAR>(digits[--n]);
    if (capacity > 0) text[at] = 0;
}

void SelectFont(HDC dc, const ItemFormat& f) {
    // A font whose creation failed is null: the text is then measured and
    // drawn in whatever font the device context holds.
    if (f.font) SelectObject(dc, f.font);
}

SIZE MeasureText(HDC dc, const WCHAR* text) {
    SIZE size{0, 0};
    int length = static_cast<int>(std::find(text, text + kNodeTextCapacity, u'\0') - text);
    if (!GetTextExtentExPointW(dc, text, length, 0, nullptr, nullptr, &size)) size = {0, 0};
    return size;
}

LONG ImageExtent(DWORD v) { return static_cast<LONG>(std::min<DWORD>(v, INT32_MAX)); }

// The measuring pass: fills the sizes of items without a fixed w or h and
// returns the row's total width with paddings.
int64_t MeasureRow(HDC dc, TemplateNode& row, bool selected, const TaskStats& stats) {
    int64_t total = 0;
    const int count = std::clamp(row.rowItemCount, 0, kMaxRowItems);
    for (int i = 0; i < count; ++i) {
        TemplateNode* item = row.rowItems[i];
        if (!item) continue;
        ItemFormat& f = FormatOf(*item, selected);
        if (item->kind == NODE_LITERAL_TEXT || IsDataField(item->kind)) {
            SelectFont(dc, f);
            if (IsDataField(item->kind)) WriteNumber(DataFieldValue(item->kind, stats), item->text, kNodeTextCapacity);
            SIZE size = MeasureText(dc, item->text);
            if (!f.wPresent) f.w = size.cx;
            if (!f.hPresent) f.h = size.cy;
        } else if (item->kind == NODE_ICON) {
            if (!f.wPresent) f.w = item->image ? ImageExtent(item->image->GetLayoutWidth()) : 0;
            if (!f.hPresent) f.h = item->image ? ImageExtent(item->image->GetLayoutHeight()) : 0;
        }
        total += int64_t(f.paddingLeft) + f.w + f.paddingRight;
    }
    return total;
}

void DrawRow(HDC dc, TemplateNode& row, const RECT& rowRect, int64_t start, bool selected) {
    int64_t offset = 0;
    const int count = std::clamp(row.rowItemCount, 0, kMaxRowItems);
    for (int i = 0; i < count; ++i) {
        TemplateNode* item = row.rowItems[i];
        if (!item) continue;
        const ItemFormat& f = FormatOf(*item, selected);
        SelectFont(dc, f);
        RECT r;
        const int64_t left = start + offset + f.paddingLeft;
        r.left = Clamp(left);
        r.right = Clamp(std::min<int64_t>(left + f.w, rowRect.right));
        r.top = rowRect.top;
        r.bottom = Clamp(std::min<int64_t>(int64_t(rowRect.top) + f.h, rowRect.bottom));
        ApplyItemColors(dc, r, f);
        if (item->kind == NODE_ICON) {
            if (item->image) {
                const bool sized = f.wPresent || f.hPresent;
                item->image->Draw(dc, r.left, r.top, sized ? f.w : -1, sized ? f.h : -1, PXIMAGE_OWN_TRANSCOLOR);
            }
        } else {
            DrawTextW(dc, item->text, -1, &r, TextAlignFlags(f.halign, f.valign) | DT_SINGLELINE);
        }
        offset += int64_t(f.paddingLeft) + f.w + f.paddingRight;
    }
}

RECT RowRect(const RECT& content, const ItemFormat& s) {
    const int64_t left = int64_t(content.left) + s.paddingLeft + s.x;
    const int64_t top = int64_t(content.top) + s.paddingTop + s.y;
    int64_t right = int64_t(content.right) - s.paddingRight;
    if (s.w != 0) right = std::min(left + s.w, right);
    int64_t bottom = int64_t(content.bottom) - s.paddingBottom;
    if (s.h != 0) bottom = std::min(top + s.h, bottom);
    return {Clamp(left), Clamp(top), Clamp(right), Clamp(bottom)};
}

int64_t RowStart(const RECT& row, LONG halign, int64_t total) {
    if (halign == ALIGN_FAR) return int64_t(row.right) - total;
    if (halign == ALIGN_CENTER) return (int64_t(row.left) + row.right - total) / 2;  // truncates toward zero
    return row.left;
}

void FillWith(HDC dc, const RECT& rect, COLORREF color) {
    hs::GdiObject brush(CreateSolidBrush(color));
    if (!brush) return;
    FillRect(dc, &rect, brush.Get());
}

void DrawBorder(HDC dc, HGDIOBJ entryPen, LONG width, COLORREF color, POINT from, POINT to) {
    if (width <= 0) return;
    hs::GdiObject pen(CreatePen(PS_SOLID, width, color));
    if (!pen) return;
    SelectObject(dc, pen.Get());
    const POINT line[2] = {from, to};
    Polyline(dc, line, 2);
    SelectObject(dc, entryPen);
}

}  // namespace

HRESULT PaintTemplate(DefaultFormats& defaults, TemplateNode& root, const TaskStats& stats, const PluginEvent& event) {
    const bool selected = event.selected != 0;
    const HDC dc = event.hdc;
    // Put back what painting changes, for a host that goes on drawing on the
    // same device context.
    const HGDIOBJ entryFont = GetCurrentObject(dc, OBJ_FONT);
    const COLORREF entryText = GetTextColor(dc);
    const COLORREF entryBack = GetBkColor(dc);
    const int entryMode = GetBkMode(dc);

    PaintBand(event, selected ? defaults.selectedBand : defaults.normalBand);

    const ItemFormat& d = selected ? defaults.selectedItem : defaults.normalItem;
    const RECT content = {Clamp(int64_t(event.rc.left) + d.paddingLeft), Clamp(int64_t(event.rc.top) + d.paddingTop),
                          Clamp(int64_t(event.rc.right) - d.paddingRight),
                          Clamp(int64_t(event.rc.bottom) - d.paddingBottom)};

    const int rows = std::clamp(root.childCount, 0, kMaxChildren);
    for (int i = 0; i < rows; ++i) {
        TemplateNode* row = root.children[i];
        if (!row || !row->isRow) continue;
        const RECT rowRect = RowRect(content, FormatOf(*row, selected));
        const int64_t total = MeasureRow(dc, *row, selected, stats);
        DrawRow(dc, *row, rowRect, RowStart(rowRect, FormatOf(*row, selected).halign, total), selected);
    }

    if (entryFont) SelectObject(dc, entryFont);
    if (entryText != CLR_INVALID) SetTextColor(dc, entryText);
    if (entryBack != CLR_INVALID) SetBkColor(dc, entryBack);
    if (entryMode) SetBkMode(dc, entryMode);
    return S_OK;
}

void PaintBand(const PluginEvent& event, const BandFormat& band) {
    const HDC dc = event.hdc;
    const RECT& rc = event.rc;
    if (!band.fillTransparent) FillWith(dc, rc, band.fillColor);

    if (band.backgroundImage) {
        const int64_t w = ImageExtent(band.backgroundImage->GetLayoutWidth());
        const int64_t h = ImageExtent(band.backgroundImage->GetLayoutHeight());
        int64_t x = rc.left, y = rc.top;
        if (band.halign == ALIGN_FAR) x = rc.right - w;
        else if (band.halign == ALIGN_CENTER) x = (int64_t(rc.left) + rc.right - w) / 2;
        if (band.valign == ALIGN_FAR) y = rc.bottom - h;
        else if (band.valign == ALIGN_CENTER) y = (int64_t(rc.top) + rc.bottom - h) / 2;
        // White pixels of a band picture are left out.
        band.backgroundImage->Draw(dc, Clamp(x), Clamp(y), -1, -1, 0x00FFFFFF);
    }

    const HGDIOBJ entryPen = GetCurrentObject(dc, OBJ_PEN);
    const LONG bottom1 = Clamp(int64_t(rc.bottom) - 1), right1 = Clamp(int64_t(rc.right) - 1);
    DrawBorder(dc, entryPen, band.bottomBorderWidth, band.bottomBorderColor, {rc.left, bottom1}, {rc.right, bottom1});
    DrawBorder(dc, entryPen, band.rightBorderWidth, band.rightBorderColor, {right1, rc.bottom}, {right1, rc.top});
    DrawBorder(dc, entryPen, band.topBorderWidth, band.topBorderColor, {rc.right, rc.top}, {rc.left, rc.top});
    DrawBorder(dc, entryPen, band.leftBorderWidth, band.leftBorderColor, {rc.left, rc.top}, {rc.left, rc.bottom});
}

void ApplyItemColors(HDC dc, const RECT& rect, const ItemFormat& f) {
    if (f.textBackgroundTransparent) {
        SetBkMode(dc, TRANSPARENT);
    } else {
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, f.textBackgroundColor);
    }
    if (!f.fillTransparent) FillWith(dc, rect, f.fillColor);
    SetTextColor(dc, f.textColor);
}

UINT TextAlignFlags(INT halign, INT valign) {
    UINT flags = halign == ALIGN_CENTER ? DT_CENTER : halign == ALIGN_FAR ? DT_RIGHT : DT_LEFT;
    flags |= valign == ALIGN_CENTER ? DT_VCENTER : valign == ALIGN_FAR ? DT_BOTTOM : DT_TOP;
    return flags;
}
