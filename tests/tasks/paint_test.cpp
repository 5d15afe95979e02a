#include "template/paint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/gdi_host.h"
#include "platform/wide_string.h"
#include "tasks/tasks_plugin.h"
#include "template/formats.h"
#include "template/template_tree.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);

// A 32-bit picture in a memory device context, white, with its drawing log.
class Canvas {
public:
    Canvas(int width, int height) {
        dc_ = CreateCompatibleDC(0);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, 0, 0);
        old_ = SelectObject(dc_, bitmap_);
        RECT all = {0, 0, width, height};
        HBRUSH white = CreateSolidBrush(kWhite);
        FillRect(dc_, &all, white);
        DeleteObject(white);
        hs::SetDrawLogSink(dc_, [this](const std::string& line) { log_.push_back(line); }, 0);
    }
    ~Canvas() {
        hs::DetachDrawLog(dc_);
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    COLORREF Pixel(int x, int y) const { return GetPixel(dc_, x, y); }

    // The log lines of one operation, in order.
    std::vector<std::string> Ops(const std::string& op) const {
        std::vector<std::string> out;
        for (const auto& l : log_)
            if (l.find("\"op\":\"" + op + "\"") != std::string::npos) out.push_back(l);
        return out;
    }
    // The rectangles of the FillRect calls, in order.
    std::vector<std::vector<int>> Fills() const {
        std::vector<std::vector<int>> out;
        for (const auto& l : Ops("FillRect")) {
            int a, b, c, d;
            size_t at = l.find("\"rect\":[");
            if (at != std::string::npos && std::sscanf(l.c_str() + at, "\"rect\":[%d,%d,%d,%d]", &a, &b, &c, &d) == 4)
                out.push_back({a, b, c, d});
        }
        return out;
    }
    const std::vector<std::string>& Log() const { return log_; }

private:
    HDC dc_ = 0;
    HBITMAP bitmap_ = 0;
    HGDIOBJ old_ = 0;
    std::vector<std::string> log_;
};

// A band built by hand: default formats, a root and rows of items.
class Band {
public:
    Band() {
        InitItemFormat(&defaults.normalItem);
        InitItemFormat(&defaults.selectedItem);
        InitBandFormat(&defaults.normalBand);
        InitBandFormat(&defaults.selectedBand);
        root = std::make_unique<TemplateNode>();
        root->kind = NODE_ROOT;
        root->normalFormat = defaults.normalItem;
        root->selectedFormat = defaults.selectedItem;
    }

    TemplateNode* Row(LONG halign = ALIGN_NEAR) {
        TemplateNode* row = New(root.get());
        row->kind = NODE_LABEL;
        row->isRow = true;
        row->normalFormat.halign = row->selectedFormat.halign = halign;
        return row;
    }
    // An item of a fixed width (no measuring needed) filled with a colour, so
    // that its rectangle shows in the log and in the pixels.
    TemplateNode* Item(TemplateNode* row, int32_t kind, LONG w, COLORREF fill, const char16_t* text = u"") {
        TemplateNode* item = New(row);
        item->kind = kind;
        item->leaf = true;
        item->row = row;
        row->rowItems[row->rowItemCount++] = item;
        hs::CopyWide(item->text, kNodeTextCapacity, text);
        for (ItemFormat* f : {&item->normalFormat, &item->selectedFormat}) {
            if (w >= 0) {
                f->wPresent = true;
                f->w = w;
            }
            f->hPresent = true;
            f->h = 10;
            f->fillTransparent = false;
            f->fillColor = fill;
        }
        return item;
    }

    void Paint(Canvas& canvas, RECT rc, bool selected = false, TaskStats stats = {}) {
        PluginEvent event{PE_PAINT, canvas.dc(), selected ? TRUE : FALSE, rc};
        EXPECT_EQ(PaintTemplate(defaults, *root, stats, event), S_OK);
    }

    DefaultFormats defaults{};
    std::unique_ptr<TemplateNode> root;

private:
    TemplateNode* New(TemplateNode* parent) {
        nodes_.push_back(std::make_unique<TemplateNode>());
        TemplateNode* n = nodes_.back().get();
        n->parent = parent;
        InitItemFormat(&n->normalFormat);
        InitItemFormat(&n->selectedFormat);
        parent->children[parent->childCount++] = n;
        return n;
    }
    std::vector<std::unique_ptr<TemplateNode>> nodes_;
};

using Rects = std::vector<std::vector<int>>;

struct AlignCase {
    const char* name;
    LONG halign;
    Rects expected;
};

class RowAlignment : public testing::TestWithParam<AlignCase> {};

TEST_P(RowAlignment, LinesItemsUpFromTheRowsAlignment) {
    Band band;
    TemplateNode* row = band.Row(GetParam().halign);
    band.Item(row, NODE_LITERAL_TEXT, 10, kRed);
    band.Item(row, NODE_LITERAL_TEXT, 20, kGreen);
    band.Item(row, NODE_LITERAL_TEXT, 30, kBlue);
    Canvas canvas(100, 20);
    band.Paint(canvas, {0, 0, 100, 20});
    EXPECT_EQ(canvas.Fills(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowAlignment,
    testing::Values(AlignCase{"Right", ALIGN_FAR, {{40, 0, 50, 10}, {50, 0, 70, 10}, {70, 0, 100, 10}}},
                    AlignCase{"Center", ALIGN_CENTER, {{20, 0, 30, 10}, {30, 0, 50, 10}, {50, 0, 80, 10}}},
                    AlignCase{"Left", ALIGN_NEAR, {{0, 0, 10, 10}, {10, 0, 30, 10}, {30, 0, 60, 10}}}),
    [](const testing::TestParamInfo<AlignCase>& i) { return std::string(i.param.name); });

TEST(Paint, CentringTruncatesTowardZeroAndWideContentRunsOutLeft) {
    Band band;
    TemplateNode* centred = band.Row(ALIGN_CENTER);
    band.Item(centred, NODE_LITERAL_TEXT, 11, kRed);  // (0 + 100 - 11) / 2 = 44
    TemplateNode* right = band.Row(ALIGN_FAR);
    band.Item(right, NODE_LITERAL_TEXT, 130, kGreen);  // wider than the row: starts at -30
    Canvas canvas(100, 20);
    band.Paint(canvas, {0, 0, 100, 20});
    EXPECT_EQ(canvas.Fills(), (Rects{{44, 0, 55, 10}, {-30, 0, 100, 10}}));
}

TEST(Paint, PaddingsLieOutsideTheFilledItemRectangles) {
    Band band;
    TemplateNode* row = band.Row();
    for (TemplateNode* item : {band.Item(row, NODE_LITERAL_TEXT, 10, kRed), band.Item(row, NODE_LITERAL_TEXT, 10, kRed)}) {
        item->normalFormat.paddingLeft = 3;
        item->normalFormat.paddingRight = 2;
    }
    Canvas canvas(40, 20);
    band.Paint(canvas, {0, 0, 40, 20});
    EXPECT_EQ(canvas.Fills(), (Rects{{3, 0, 13, 10}, {18, 0, 28, 10}}));
    for (int x : {0, 2, 13, 17, 28}) EXPECT_EQ(canvas.Pixel(x, 5), kWhite) << x;
    for (int x : {3, 12, 18, 27}) EXPECT_EQ(canvas.Pixel(x, 5), kRed) << x;
    EXPECT_EQ(canvas.Pixel(5, 10), kWhite);  // below the item's h
}

TEST(Paint, RowsArePlacedFromTheContentCornerOnTheirOwnAndCutAtTheRowsEdges) {
    Band band;
    band.defaults.normalItem.paddingLeft = 4;  // insets the band
    band.defaults.normalItem.paddingTop = 2;
    band.defaults.normalItem.paddingRight = 6;
    TemplateNode* first = band.Row();
    band.Item(first, NODE_LITERAL_TEXT, 10, kRed);
    TemplateNode* second = band.Row();  // no y: overlaps the first
    band.Item(second, NODE_LITERAL_TEXT, 10, kGreen);
    TemplateNode* third = band.Row();
    third->normalFormat.x = 5;
    third->normalFormat.y = 12;
    third->normalFormat.paddingLeft = 1;
    third->normalFormat.w = 25;  // a width limit: the row ends at 4 + 1 + 5 + 25 = 35
    third->normalFormat.h = 4;   // and a height limit, cutting the 10-high items
    band.Item(third, NODE_LITERAL_TEXT, 20, kBlue);
    band.Item(third, NODE_LITERAL_TEXT, 20, kYellow);  // cut at the row's right edge
    band.Item(third, NODE_LITERAL_TEXT, 20, kRed);     // begins beyond it: empty
    Canvas canvas(100, 40);
    band.Paint(canvas, {0, 0, 100, 40});
    EXPECT_EQ(canvas.Fills(),
              (Rects{{4, 2, 14, 12}, {4, 2, 14, 12}, {10, 14, 30, 18}, {30, 14, 35, 18}, {50, 14, 35, 18}}));
    EXPECT_EQ(canvas.Pixel(34, 15), kYellow);
    EXPECT_EQ(canvas.Pixel(35, 15), kWhite);
}

TEST(Paint, SelectedStateUsesEverySelectedFormat) {
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "normal");
        Band band;
        band.defaults.normalBand.fillTransparent = false;
        band.defaults.normalBand.fillColor = kRed;
        band.defaults.selectedBand.fillTransparent = false;
        band.defaults.selectedBand.fillColor = kBlue;
        band.defaults.selectedItem.paddingLeft = 5;
        TemplateNode* row = band.Row();
        row->selectedFormat.paddingTop = 3;
        row->selectedFormat.halign = ALIGN_FAR;
        TemplateNode* item = band.Item(row, NODE_LITERAL_TEXT, 10, kGreen);
        item->selectedFormat.w = 20;
        item->selectedFormat.fillColor = kYellow;
        Canvas canvas(60, 20);
        band.Paint(canvas, {0, 0, 60, 20}, selected);
        if (selected) {
            EXPECT_EQ(canvas.Fills(), (Rects{{0, 0, 60, 20}, {40, 3, 60, 13}}));
            EXPECT_EQ(canvas.Pixel(0, 0), kBlue);
            EXPECT_EQ(canvas.Pixel(45, 5), kYellow);
        } else {
            EXPECT_EQ(canvas.Fills(), (Rects{{0, 0, 60, 20}, {0, 0, 10, 10}}));
            EXPECT_EQ(canvas.Pixel(59, 19), kRed);
            EXPECT_EQ(canvas.Pixel(5, 5), kGreen);
        }
    }
}

TEST(Paint, BordersGoAlongTheBandsEdgesInTheirOrder) {
    Band band;
    BandFormat& b = band.defaults.normalBand;
    b.bottomBorderWidth = 2;
    b.bottomBorderColor = kRed;
    b.rightBorderWidth = 1;
    b.rightBorderColor = kGreen;
    b.topBorderWidth = 1;
    b.topBorderColor = kBlue;
    b.leftBorderWidth = 0;  // no border
    b.leftBorderColor = kYellow;
    Canvas canvas(60, 30);
    HGDIOBJ entryPen = GetCurrentObject(canvas.dc(), OBJ_PEN);
    band.Paint(canvas, {0, 5, 50, 25});

    auto lines = canvas.Ops("Polyline");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("\"points\":[[0,24],[50,24]]"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"width\":2,\"color\":\"#FF0000\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"points\":[[49,25],[49,5]]"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\"points\":[[50,5],[0,5]]"), std::string::npos) << lines[2];
    // The bottom border covers the band's last row across its full width.
    for (int x : {0, 25, 48}) EXPECT_EQ(canvas.Pixel(x, 24), kRed) << x;
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PEN), entryPen);
}

TEST(Paint, DataFieldsShowTheirCountersAsText) {
    Band band;
    TemplateNode* row = band.Row();
    struct Field {
        int32_t kind;
        const char16_t* shown;
    };
    const Field fields[] = {{1, u"7"},  {2, u"3"},  {3, u"0"},  {16, u"-5"}, {17, u"2147483647"},
                            {18, u"1"}, {4, u"99"}, {5, u"99"}, {20, u"99"}};
    std::vector<TemplateNode*> items;
    for (const Field& f : fields) items.push_back(band.Item(row, f.kind, 5, kRed, u"timeString"));
    Canvas canvas(200, 20);
    band.Paint(canvas, {0, 0, 200, 20}, false, TaskStats{7, 0, 3, -5, 2147483647, 1});
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(std::u16string(items[i]->text), fields[i].shown) << "kind " << fields[i].kind;
}

TEST(Paint, TextAlignFlags) {
    struct Case {
        INT h, v;
        UINT flags;
    };
    for (Case c : {Case{0, 0, DT_LEFT | DT_TOP}, Case{1, 0, DT_CENTER}, Case{2, 0, DT_RIGHT}, Case{7, 0, DT_LEFT},
                   Case{0, 1, DT_VCENTER}, Case{0, 2, DT_BOTTOM}, Case{2, 2, DT_RIGHT | DT_BOTTOM},
                   Case{-1, 9, DT_LEFT | DT_TOP}})
        EXPECT_EQ(TextAlignFlags(c.h, c.v), c.flags) << c.h << "," << c.v;
}

TEST(Paint, ItemColoursSetModeBackgroundAndText) {
    Canvas canvas(10, 10);
    ItemFormat f;
    InitItemFormat(&f);
    f.textColor = kBlue;
    ApplyItemColors(canvas.dc(), {0, 0, 5, 5}, f);  // transparent text background, no fill
    EXPECT_EQ(GetBkMode(canvas.dc()), TRANSPARENT);
    EXPECT_EQ(GetTextColor(canvas.dc()), kBlue);
    EXPECT_TRUE(canvas.Fills().empty());
    f.textBackgroundTransparent = false;
    f.textBackgroundColor = kYellow;
    f.fillTransparent = false;
    f.fillColor = kGreen;
    ApplyItemColors(canvas.dc(), {0, 0, 5, 5}, f);
    EXPECT_EQ(GetBkMode(canvas.dc()), OPAQUE);
    EXPECT_EQ(GetBkColor(canvas.dc()), kYellow);
    EXPECT_EQ(canvas.Pixel(4, 4), kGreen);
    EXPECT_EQ(canvas.Pixel(5, 5), kWhite);
}

TEST(Paint, NothingBeforeALayoutIsLoaded) {
    TasksPlugin* plugin = new TasksPlugin();
    Canvas canvas(20, 20);
    PluginEvent event{PE_PAINT, canvas.dc(), FALSE, {0, 0, 20, 20}};
    EXPECT_EQ(plugin->OnEvent(&event), S_OK);
    EXPECT_TRUE(canvas.Log().empty());
    plugin->Release();
}

}  // namespace
