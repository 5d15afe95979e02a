#include "template/paint.h"

#include <algorithm>
#include <cstdint>

#include "image/px_image.h"
#include "platform/gdi/gdi.h"
#include "template/formats.h"
#include "template/node_rules.h"
#include "template/template_tree.h"

namespace {

// Layout sums offsets, paddings and sizes that come straight from the
// configuration, so they are added in 64 bits and brought back into the
// 32-bit coordinate range only at the end: an absurd "x" or "w" gives an
// item far off the band, never a wrapped one.
LONG Clamp(int64_t v) {
    // Clamping comes before the cast, so 3000000000 becomes 2147483647 and not a negative
    // coordinate.
    return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Returns a reference into the node, which is how the sizes stored by MeasureRow reach DrawRow.
ItemFormat& FormatOf(TemplateNode& node, bool selected) { return selected ? node.selectedFormat : node.normalFormat; }

// What conditions and thresholds make of an item at this paint: whether it
// shows, and the colours of the conditional formats that hold, the nearest
// to the item winning.
struct ItemLook {
    bool shown = true;
    const NodeRules* textColor = nullptr;
    const NodeRules* fill = nullptr;
};

ItemLook LookOf(const TemplateNode& item, const TemplateNode& row, const FieldSources& sources) {
    ItemLook look;
    // The row's own condition is the row's business (PaintTemplate).
    for (const TemplateNode* n = &item; n && n != &row; n = n->parent) {
        const NodeRules* r = n->rules;
        if (!r) continue;
        if (!ConditionHolds(r->when, sources)) look.shown = false;
        if (r->lookWhen.field == 0 || !ConditionHolds(r->lookWhen, sources)) continue;
        if (r->lookTextColorPresent && !look.textColor) look.textColor = r;
        if (r->lookFillPresent && !look.fill) look.fill = r;
    }
    // A row's conditional format colours every item of it.
    if (const NodeRules* r = row.rules; r && r->lookWhen.field != 0 && ConditionHolds(r->lookWhen, sources)) {
        if (r->lookTextColorPresent && !look.textColor) look.textColor = r;
        if (r->lookFillPresent && !look.fill) look.fill = r;
    }
    return look;
}

bool IsTaskItem(int32_t kind) { return kind == NODE_TASK_TITLE || kind == NODE_TASK_DUE; }

// A row is left out when its condition does not hold; a collapsing one also
// when it holds task items and none of them has a task to show (without
// collapse="yes" such a row still shows its other items).
bool RowLeftOut(const TemplateNode& row, const FieldSources& sources) {
    if (!row.rules) return false;
    if (!ConditionHolds(row.rules->when, sources)) return true;
    if (!row.rules->collapse) return false;
    bool tasks = false;
    const int count = std::clamp(row.rowItemCount, 0, kMaxRowItems);
    for (int i = 0; i < count; ++i) {
        const TemplateNode* item = row.rowItems[i];
        if (!item || !IsTaskItem(item->kind)) continue;
        if (TaskLineOf(*item, sources)) return false;
        tasks = true;
    }
    return tasks;
}

// The font and colours this paint last put into the device context: the
// items of a band mostly share them, and each setting is a call that looks
// the context up, so one that is already there is not made again. What the
// first setting of each replaced is kept for PutBack.
class DcState {
public:
    explicit DcState(HDC dc) : m_dc(dc) {}
    HDC Dc() const { return m_dc; }

    void SelectFont(const ItemFormat& f) {
        // A font whose creation failed is null: the text is then measured and
        // drawn in whatever font the device context holds.
        if (!f.font || f.font == m_font) return;
        const HGDIOBJ before = SelectObject(m_dc, f.font);
        if (!m_entryFont) m_entryFont = before;
        m_font = f.font;
    }
    void SetBkMode(int mode) {
        if (m_bkModeSet && mode == m_bkMode) return;
        const int before = ::SetBkMode(m_dc, mode);
        if (!m_entryBkMode) m_entryBkMode = before;
        m_bkMode = mode;
        m_bkModeSet = true;
    }
    void SetBkColor(COLORREF color) {
        if (color == m_bkColor) return;
        const COLORREF before = ::SetBkColor(m_dc, color);
        if (m_entryBkColor == CLR_INVALID) m_entryBkColor = before;
        m_bkColor = color;
    }
    void SetTextColor(COLORREF color) {
        if (color == m_textColor) return;
        const COLORREF before = ::SetTextColor(m_dc, color);
        if (m_entryTextColor == CLR_INVALID) m_entryTextColor = before;
        m_textColor = color;
    }

    // Puts back what the settings replaced, for a host that goes on drawing
    // on the same device context.
    void PutBack() {
        if (m_entryFont) SelectObject(m_dc, m_entryFont);
        if (m_entryTextColor != CLR_INVALID) ::SetTextColor(m_dc, m_entryTextColor);
        if (m_entryBkColor != CLR_INVALID) ::SetBkColor(m_dc, m_entryBkColor);
        if (m_entryBkMode) ::SetBkMode(m_dc, m_entryBkMode);
    }

private:
    HDC m_dc;
    HFONT m_font = 0;
    int m_bkMode = 0;
    bool m_bkModeSet = false;
    COLORREF m_bkColor = CLR_INVALID;  // CLR_INVALID: not set by this paint
    COLORREF m_textColor = CLR_INVALID;
    HGDIOBJ m_entryFont = 0;  // 0 and CLR_INVALID: nothing to put back
    int m_entryBkMode = 0;
    COLORREF m_entryBkColor = CLR_INVALID;
    COLORREF m_entryTextColor = CLR_INVALID;
};

SIZE MeasureText(HDC dc, const WCHAR* text) {
    SIZE size{0, 0};
    // The search stops at the capacity, so text that fills the whole array without a terminator is
    // not read past its end.
    int length = static_cast<int>(std::find(text, text + kNodeTextCapacity, u'\0') - text);
    if (!GetTextExtentExPointW(dc, text, length, 0, nullptr, nullptr, &size)) size = {0, 0};
    return size;
}

void FillWith(HDC dc, const RECT& rect, COLORREF color) {
    hs::GdiObject brush(CreateSolidBrush(color));
    if (!brush) return;
    FillRect(dc, &rect, brush.Get());
}

LONG ImageExtent(DWORD v) { return static_cast<LONG>(std::min<DWORD>(v, INT32_MAX)); }

// The measuring pass: fills the sizes of items without a fixed w or h and
// returns the row's total width with paddings.
// Items left out by their conditions take no room: `looks` gets each item's.
int64_t MeasureRow(DcState& dc, TemplateNode& row, bool selected, const FieldSources& sources,
                   ItemLook (&looks)[kMaxRowItems]) {
    int64_t total = 0;
    const int count = std::clamp(row.rowItemCount, 0, kMaxRowItems);
    for (int i = 0; i < count; ++i) {
        TemplateNode* item = row.rowItems[i];
        if (!item) continue;
        looks[i] = LookOf(*item, row, sources);
        if (!looks[i].shown) continue;
        ItemFormat& f = FormatOf(*item, selected);
        if (IsTextItem(item->kind)) {
            dc.SelectFont(f);
            if (item->kind != NODE_LITERAL_TEXT) FillDataField(*item, sources, item->text, kNodeTextCapacity);
            SIZE size = MeasureText(dc.Dc(), item->text);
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

// Sets the text colours of an item and fills its rectangle when it has a fill.
void ApplyItemColors(DcState& dc, const RECT& rect, const ItemFormat& f) {
    if (f.textBackgroundTransparent) {
        dc.SetBkMode(TRANSPARENT);
    } else {
        dc.SetBkMode(OPAQUE);
        dc.SetBkColor(f.textBackgroundColor);
    }
    if (!f.fillTransparent) FillWith(dc.Dc(), rect, f.fillColor);
    dc.SetTextColor(f.textColor);
}

void DrawRow(DcState& dc, TemplateNode& row, const RECT& rowRect, int64_t start, bool selected,
             const ItemLook (&looks)[kMaxRowItems]) {
    int64_t offset = 0;
    const int count = std::clamp(row.rowItemCount, 0, kMaxRowItems);
    for (int i = 0; i < count; ++i) {
        TemplateNode* item = row.rowItems[i];
        if (!item || !looks[i].shown) continue;
        const ItemFormat& f = FormatOf(*item, selected);
        dc.SelectFont(f);
        RECT r;
        const int64_t left = start + offset + f.paddingLeft;
        r.left = Clamp(left);
        r.right = Clamp(std::min<int64_t>(left + f.w, rowRect.right));
        r.top = rowRect.top;
        r.bottom = Clamp(std::min<int64_t>(int64_t(rowRect.top) + f.h, rowRect.bottom));
        if (looks[i].textColor || looks[i].fill) {
            ItemFormat passed = f;
            if (looks[i].textColor) passed.textColor = looks[i].textColor->lookTextColor;
            if (looks[i].fill) {
                passed.fillTransparent = false;
                passed.fillColor = looks[i].fill->lookFill;
            }
            ApplyItemColors(dc, r, passed);
        } else {
            ApplyItemColors(dc, r, f);
        }
        if (item->kind == NODE_ICON) {
            if (item->image) {
                const bool sized = f.wPresent || f.hPresent;
                item->image->Draw(dc.Dc(), r.left, r.top, sized ? f.w : -1, sized ? f.h : -1, PXIMAGE_OWN_TRANSCOLOR);
            }
        } else {
            DrawTextW(dc.Dc(), item->text, -1, &r, TextAlignFlags(f.halign, f.valign) | DT_SINGLELINE);
        }
        offset += int64_t(f.paddingLeft) + f.w + f.paddingRight;
    }
}

// A w or h of 0 means up to the content's edge, and a fixed one can only shrink the row. With
// content from 0 to 240, paddingLeft 4, x 10 and w 100, the row runs from 14 to 114; with w 300 it
// ends at 240 less paddingRight.
RECT RowRect(const RECT& content, const ItemFormat& s) {
    const int64_t left = int64_t(content.left) + s.paddingLeft + s.x;
    const int64_t top = int64_t(content.top) + s.paddingTop + s.y;
    int64_t right = int64_t(content.right) - s.paddingRight;
    if (s.w != 0) right = std::min(left + s.w, right);
    int64_t bottom = int64_t(content.bottom) - s.paddingBottom;
    if (s.h != 0) bottom = std::min(top + s.h, bottom);
    return {Clamp(left), Clamp(top), Clamp(right), Clamp(bottom)};
}

// For a row from 10 to 110 and items 40 wide in total, the start is 70 for far, 40 for centre and
// 10 otherwise. Items wider than the row start left of it when far or centred.
int64_t RowStart(const RECT& row, LONG halign, int64_t total) {
    if (halign == ALIGN_FAR) return int64_t(row.right) - total;
    if (halign == ALIGN_CENTER) return (int64_t(row.left) + row.right - total) / 2;  // truncates toward zero
    return row.left;
}

void DrawBorder(HDC dc, HGDIOBJ entryPen, LONG width, COLORREF color, POINT from, POINT to) {
    if (width <= 0) return;
    hs::GdiObject pen(CreatePen(PS_SOLID, width, color));
    if (!pen) return;
    SelectObject(dc, pen.Get());
    const POINT line[2] = {from, to};
    Polyline(dc, line, 2);
    // The entry pen goes back in before the new one leaves scope, since GDI does not delete a pen
    // that is still selected.
    SelectObject(dc, entryPen);
}

}  // namespace

HRESULT PaintTemplate(DefaultFormats& defaults, TemplateNode& root, const TaskStats& stats, const PluginEvent& event) {
    FieldSources sources;
    sources.stats = &stats;
    return PaintTemplate(defaults, root, sources, event);
}

HRESULT PaintTemplate(DefaultFormats& defaults, TemplateNode& root, const FieldSources& sources,
                      const PluginEvent& event) {
    const bool selected = event.selected != 0;
    const HDC dc = event.hdc;

    PaintBand(event, selected ? defaults.selectedBand : defaults.normalBand);

    const ItemFormat& d = selected ? defaults.selectedItem : defaults.normalItem;
    const RECT content = {Clamp(int64_t(event.rc.left) + d.paddingLeft), Clamp(int64_t(event.rc.top) + d.paddingTop),
                          Clamp(int64_t(event.rc.right) - d.paddingRight),
                          Clamp(int64_t(event.rc.bottom) - d.paddingBottom)};

    const int rows = std::clamp(root.childCount, 0, kMaxChildren);
    // How far the rows are moved up by the collapsed rows before them.
    int64_t lift = 0;
    // Whatever the items set is put back at the end, for a host that goes on
    // drawing on the same device context.
    DcState state(dc);
    for (int i = 0; i < rows; ++i) {
        TemplateNode* row = root.children[i];
        if (!row || !row->isRow) continue;
        RECT rowRect = RowRect(content, FormatOf(*row, selected));
        if (RowLeftOut(*row, sources)) {
            // A collapsing row gives up the room between its top and the next row's.
            if (row->rules && row->rules->collapse)
                for (int j = i + 1; j < rows; ++j) {
                    TemplateNode* next = root.children[j];
                    if (!next || !next->isRow) continue;
                    lift +=
                        std::max<int64_t>(0, int64_t(RowRect(content, FormatOf(*next, selected)).top) - rowRect.top);
                    break;
                }
            continue;
        }
        if (lift != 0) {
            // Moved up as if the band began higher: a row without "h" still reaches the band's bottom.
            RECT lifted = content;
            lifted.top = Clamp(content.top - lift);
            rowRect = RowRect(lifted, FormatOf(*row, selected));
        }
        ItemLook looks[kMaxRowItems];
        const int64_t total = MeasureRow(state, *row, selected, sources, looks);
        DrawRow(state, *row, rowRect, RowStart(rowRect, FormatOf(*row, selected).halign, total), selected, looks);
    }

    state.PutBack();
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
    DcState state(dc);
    ApplyItemColors(state, rect, f);
}

// Any value other than centre or far falls back to left or top. DT_VCENTER and DT_BOTTOM take
// effect only together with DT_SINGLELINE, which the caller has to add, as DrawRow does.
UINT TextAlignFlags(INT halign, INT valign) {
    UINT flags = halign == ALIGN_CENTER ? DT_CENTER : halign == ALIGN_FAR ? DT_RIGHT : DT_LEFT;
    flags |= valign == ALIGN_CENTER ? DT_VCENTER : valign == ALIGN_FAR ? DT_BOTTOM : DT_TOP;
    return flags;
}
