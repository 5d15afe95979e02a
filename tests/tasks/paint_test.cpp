/*
 * Checks how a template band is drawn by painting into a memory picture, then comparing the log of
 * drawing calls with hand-computed rectangles and reading back pixels. Many tests build a node
 * tree by hand through Band and call PaintTemplate directly; others stream a layout into a
 * TasksPlugin and send it PE_PAINT, so that parsing and layout take part too. Fills and Field turn
 * log lines into comparable values. Images and fonts hang on nodes as raw pointers or handles, so
 * the test that makes them keeps them alive until the last paint. Tests that change the screen
 * scale, the environment or the calendar and mail paths put them back.
 */
#include "template/paint.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "image/px_image.h"
#include "image/px_image_png.h"
#include "platform/base/wide_string.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_host.h"
#include "platform/calendar/calendar_store.h"
#include "platform/mail/maildir.h"
#include "tasks/tasks_plugin.h"
#include "tests/tasks/tasks_plugin_access.h"
#include "template/formats.h"
#include "template/template_tree.h"
#include "tests/support/pe_fixture.h"
#include "tests/support/surface.h"
#include "tests/support/test_env.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);

// A 32-bit picture in a memory device context, white, with its drawing log.
using Canvas = hs_test::LoggedSurface;

// The rectangles of the FillRect calls, in order.
std::vector<std::vector<int>> Fills(const Canvas& canvas) {
    std::vector<std::vector<int>> out;
    for (const auto& l : canvas.Ops("FillRect")) {
        int a, b, c, d;
        // The scan starts at the rect key, so other numbers in the log line can't be picked up. A
        // line whose four numbers can't be read is left out, and then shows up as a missing
        // rectangle in the comparison. The values are left, top, right and bottom, as logged and
        // not clipped to the canvas.
        size_t at = l.find("\"rect\":[");
        if (at != std::string::npos && std::sscanf(l.c_str() + at, "\"rect\":[%d,%d,%d,%d]", &a, &b, &c, &d) == 4)
            out.push_back({a, b, c, d});
    }
    return out;
}

// A band built by hand: default formats, a root and rows of items.
class Band {
public:
    // The root copies the item formats as they stand here, so a test that later changes
    // defaults.normalItem does not change root->normalFormat. Tests that inset the band set the
    // paddings in defaults.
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

    // The alignment goes into both the normal and the selected format, so a row lines up alike in
    // either state unless a test changes one of them afterwards. Rows get no position, so several
    // rows start at the same corner and overlap.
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
        // New has already put the item among the row's children; the same pointer also goes into
        // rowItems below, so an item is reachable both through the tree and through its row. Both
        // formats get the same size and colour, and a test for the selected state then changes
        // just the selected one.
        TemplateNode* item = New(row);
        item->kind = kind;
        item->leaf = true;
        item->row = row;
        row->rowItems[row->rowItemCount++] = item;
        hs::CopyWide(item->text, kNodeTextCapacity, text);
        for (ItemFormat* f : {&item->normalFormat, &item->selectedFormat}) {
            // A negative width leaves wPresent unset, which makes painting measure the text or the
            // image instead. Zero is a real, fixed width.
            if (w >= 0) {
                f->wPresent = true;
                f->w = w;
            }
            // The height is fixed at 10 for measured widths too, so a test that wants a measured
            // height has to clear hPresent itself.
            f->hPresent = true;
            f->h = 10;
            f->fillTransparent = false;
            f->fillColor = fill;
        }
        return item;
    }

    // The stats are all zero unless given, which is enough for tests that show no counters. A
    // failed paint is recorded but doesn't stop the test, so the checks that follow still run and
    // show what was drawn.
    void Paint(Canvas& canvas, RECT rc, bool selected = false, TaskStats stats = {}) {
        PluginEvent event{PE_PAINT, canvas.dc(), selected ? TRUE : FALSE, rc};
        EXPECT_EQ(PaintTemplate(defaults, *root, stats, event), S_OK);
    }

    DefaultFormats defaults{};
    std::unique_ptr<TemplateNode> root;

private:
    TemplateNode* New(TemplateNode* parent) {
        // Nodes are allocated one by one because the tree holds raw pointers to them: when the
        // vector grows it moves the unique_ptrs, while the nodes stay where they are.
        m_nodes.push_back(std::make_unique<TemplateNode>());
        TemplateNode* n = m_nodes.back().get();
        n->parent = parent;
        InitItemFormat(&n->normalFormat);
        InitItemFormat(&n->selectedFormat);
        parent->children[parent->childCount++] = n;
        return n;
    }
    // Owns every node but the root. The parent, children, row and rowItems links own nothing, so
    // the whole tree goes away with the Band.
    std::vector<std::unique_ptr<TemplateNode>> m_nodes;
};

using Rects = std::vector<std::vector<int>>;

struct AlignCase {
    const char* name;
    LONG halign;
    Rects expected;
};

class RowAlignment : public testing::TestWithParam<AlignCase> {};

// The three items are 60 wide together in a row of 100. Aligned right they start at 100 - 60 = 40,
// centred at (100 - 60) / 2 = 20 and left at 0, and each one begins where the one before it ends.
TEST_P(RowAlignment, LinesItemsUpFromTheRowsAlignment) {
    Band band;
    TemplateNode* row = band.Row(GetParam().halign);
    band.Item(row, NODE_LITERAL_TEXT, 10, kRed);
    band.Item(row, NODE_LITERAL_TEXT, 20, kGreen);
    band.Item(row, NODE_LITERAL_TEXT, 30, kBlue);
    Canvas canvas(100, 20);
    band.Paint(canvas, {0, 0, 100, 20});
    EXPECT_EQ(Fills(canvas), GetParam().expected);
}

// The rectangles are left, top, right, bottom, with a height of 10 from the items and not the
// band's 20. The name becomes part of the test's name, so it must be unique in the list and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowAlignment,
    testing::Values(AlignCase{"Right", ALIGN_FAR, {{40, 0, 50, 10}, {50, 0, 70, 10}, {70, 0, 100, 10}}},
                    AlignCase{"Center", ALIGN_CENTER, {{20, 0, 30, 10}, {30, 0, 50, 10}, {50, 0, 80, 10}}},
                    AlignCase{"Left", ALIGN_NEAR, {{0, 0, 10, 10}, {10, 0, 30, 10}, {30, 0, 60, 10}}}),
    [](const testing::TestParamInfo<AlignCase>& i) { return std::string(i.param.name); });

// The exact centre would be 44.5, so this pins down the rounding. The second row starts at 100 -
// 130 = -30: content wider than its row keeps its right edge in place and loses its left part,
// with no clamping to 0.
TEST(Paint, CentringTruncatesTowardZeroAndWideContentRunsOutLeft) {
    Band band;
    TemplateNode* centred = band.Row(ALIGN_CENTER);
    band.Item(centred, NODE_LITERAL_TEXT, 11, kRed);  // (0 + 100 - 11) / 2 = 44
    TemplateNode* right = band.Row(ALIGN_FAR);
    band.Item(right, NODE_LITERAL_TEXT, 130, kGreen);  // wider than the row: starts at -30
    Canvas canvas(100, 20);
    band.Paint(canvas, {0, 0, 100, 20});
    EXPECT_EQ(Fills(canvas), (Rects{{44, 0, 55, 10}, {-30, 0, 100, 10}}));
}

TEST(Paint, PaddingsLieOutsideTheFilledItemRectangles) {
    Band band;
    TemplateNode* row = band.Row();
    // A braced list is evaluated from left to right, so the two items join the row in the order
    // written.
    for (TemplateNode* item : {band.Item(row, NODE_LITERAL_TEXT, 10, kRed), band.Item(row, NODE_LITERAL_TEXT, 10, kRed)}) {
        item->normalFormat.paddingLeft = 3;
        item->normalFormat.paddingRight = 2;
    }
    Canvas canvas(40, 20);
    band.Paint(canvas, {0, 0, 40, 20});
    // The first item is filled from 3 to 13. Its right padding takes the row to 15, and the second
    // item's left padding of 3 moves its fill to 18. Right edges are exclusive, so column 13 is
    // already white.
    EXPECT_EQ(Fills(canvas), (Rects{{3, 0, 13, 10}, {18, 0, 28, 10}}));
    for (int x : {0, 2, 13, 17, 28}) EXPECT_EQ(canvas.Pixel(x, 5), kWhite) << x;
    for (int x : {3, 12, 18, 27}) EXPECT_EQ(canvas.Pixel(x, 5), kRed) << x;
    EXPECT_EQ(canvas.Pixel(5, 10), kWhite);  // below the item's h
}

// The third row's corner is x = 4 + 1 + 5 = 10 and y = 2 + 12 = 14, and its height limit ends it
// at 18. Its items would span 10 to 30, 30 to 50 and 50 to 70. Just the right edge is cut to 35,
// so the last one is logged as 50 to 35, an inverted rectangle that paints nothing.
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
    EXPECT_EQ(Fills(canvas),
              (Rects{{4, 2, 14, 12}, {4, 2, 14, 12}, {10, 14, 30, 18}, {30, 14, 35, 18}, {50, 14, 35, 18}}));
    EXPECT_EQ(canvas.Pixel(34, 15), kYellow);
    EXPECT_EQ(canvas.Pixel(35, 15), kWhite);
}

// In the selected state the item is 20 wide and right-aligned, so it runs from 60 - 20 = 40 to 60,
// and the row's top padding moves it down to 3. In the normal state none of these settings may
// show, so the item stays at the corner with its width of 10.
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
            EXPECT_EQ(Fills(canvas), (Rects{{0, 0, 60, 20}, {40, 3, 60, 13}}));
            EXPECT_EQ(canvas.Pixel(0, 0), kBlue);
            EXPECT_EQ(canvas.Pixel(45, 5), kYellow);
        } else {
            EXPECT_EQ(Fills(canvas), (Rects{{0, 0, 60, 20}, {0, 0, 10, 10}}));
            EXPECT_EQ(canvas.Pixel(59, 19), kRed);
            EXPECT_EQ(canvas.Pixel(5, 5), kGreen);
        }
    }
}

// The edges are drawn in the order bottom, right, top, left, and a width of 0 draws no line, hence
// three lines. In the band from (0,5) to (50,25) the right and bottom edges are exclusive, so
// those borders run along x = 49 and y = 24. The right border comes later and paints over the
// corner at (49,24), which is why the bottom row is checked up to 48.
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
    // Painting selects its own pens into the caller's device context and has to leave the caller's
    // pen selected at the end, so the handle is kept for comparison.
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

// Each item starts with a text that is no number, and painting replaces it in the node itself, so
// the result can be read from item->text without the log. Negative values and the largest int go
// through unchanged, while kinds 4, 5 and 20 show 99 here whatever the stats are.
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
    // The counters are not in the order of the kinds: kind 2 shows the third value, 3, and kind 3
    // the second, 0. Kinds 1, 16, 17 and 18 show the first, fourth, fifth and sixth.
    band.Paint(canvas, {0, 0, 200, 20}, false, TaskStats{7, 0, 3, -5, 2147483647, 1});
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(std::u16string(items[i]->text), fields[i].shown) << "kind " << fields[i].kind;
}

// DT_LEFT and DT_TOP are both 0, so out-of-range alignments such as 7, -1 or 9 fall back to left
// and top. The two directions are independent and their flags are combined: (2, 2) gives DT_RIGHT
// | DT_BOTTOM.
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
    // The same device context is used for both calls, so the second one also shows that the mode
    // goes from TRANSPARENT to OPAQUE and isn't just left as it was. Pixel (5,5) stays white
    // because the fill's right and bottom edges are exclusive.
    ApplyItemColors(canvas.dc(), {0, 0, 5, 5}, f);  // transparent text background, no fill
    EXPECT_EQ(GetBkMode(canvas.dc()), TRANSPARENT);
    EXPECT_EQ(GetTextColor(canvas.dc()), kBlue);
    EXPECT_TRUE(Fills(canvas).empty());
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

// A plug-in with no layout accepts the paint event and reports success, but makes no drawing call
// at all, not even a background fill.
TEST(Paint, NothingBeforeALayoutIsLoaded) {
    hs::ComPtr<TasksPlugin> plugin(new TasksPlugin());
    Canvas canvas(20, 20);
    PluginEvent event{PE_PAINT, canvas.dc(), FALSE, {0, 0, 20, 20}};
    EXPECT_EQ(plugin->OnEvent(&event), S_OK);
    EXPECT_TRUE(canvas.Lines().empty());
}

// A picture of its own size in one colour, ready to draw, with the given
// transparent colour for the icon path.
std::unique_ptr<PxImage> Picture(DWORD w, DWORD h, COLORREF color) {
    auto image = std::make_unique<PxImage>(IMAGE_TYPE_BMP);
    EXPECT_NE(image->Create(w, h, 24, IMAGE_TYPE_BMP), nullptr);
    // RGBQUAD stores blue first, whereas COLORREF keeps red in its lowest byte, so the channels
    // are taken out one by one and not copied as a whole.
    RGBQUAD c{GetBValue(color), GetGValue(color), GetRValue(color), 0};
    for (LONG y = 0; y < LONG(h); ++y)
        for (LONG x = 0; x < LONG(w); ++x) image->SetPixelColor(x, y, c);
    // The bitmap is made from the pixels as they are now, so this has to follow the loop. A test
    // that changes a pixel afterwards makes and sets the bitmap again.
    image->SetBitmap(image->MakeBitmap());
    return image;
}

// Returns the value as it is written in the log: strings keep their quotes and arrays their
// brackets, so "rect" gives [0,0,50,20] and "text" gives "Pending:" in quotes. A missing field
// gives an empty string.
std::string Field(const std::string& line, const std::string& name) {
    size_t at = line.find("\"" + name + "\":");
    if (at == std::string::npos) return "";
    // Skips the name, its two quotes and the colon. An array ends at its first closing bracket;
    // other values end at the first comma or closing brace, so this suits texts that contain
    // neither.
    at += name.size() + 3;
    size_t end = line[at] == '[' ? line.find(']', at) + 1 : line.find_first_of(",}", at);
    return line.substr(at, end - at);
}

// A counter's text has to be filled in before it is measured: the second item must be as wide as
// "0", not as its initial "pendingTasks". The expected sizes are measured here with the same font,
// so the test doesn't depend on which font the system picks.
TEST(Paint, TextItemsAreAsWideAsTheirMeasuredTextWithPaddingsOutside) {
    Band band;
    TemplateNode* row = band.Row();
    TemplateNode* label = band.Item(row, NODE_LITERAL_TEXT, -1, kGreen, u"Pending:");
    TemplateNode* pending = band.Item(row, 1, -1, kGreen, u"pendingTasks");
    for (TemplateNode* item : {label, pending}) {
        item->normalFormat.hPresent = false;  // measured too
        item->normalFormat.paddingLeft = 4;
        item->normalFormat.paddingRight = 1;
        item->normalFormat.fontDescription.lfHeight = -12;
    }
    HFONT font = CreateFontIndirectW(&label->normalFormat.fontDescription);
    label->normalFormat.font = pending->normalFormat.font = font;
    Canvas canvas(200, 30);
    // The second counter is 5 and the first is 0, so a field of kind 1 that read the wrong counter
    // would show "5".
    band.Paint(canvas, {0, 0, 200, 30}, false, TaskStats{0, 5, 0, 0, 0, 0});

    SIZE labelSize{}, zeroSize{};
    HGDIOBJ old = SelectObject(canvas.dc(), font);
    ASSERT_TRUE(GetTextExtentExPointW(canvas.dc(), u"Pending:", 8, 0, nullptr, nullptr, &labelSize));
    ASSERT_TRUE(GetTextExtentExPointW(canvas.dc(), u"0", 1, 0, nullptr, nullptr, &zeroSize));
    // The font must not stay selected, because it is deleted at the end and a device context
    // should not hold a deleted object.
    SelectObject(canvas.dc(), old);
    ASSERT_GT(zeroSize.cx, 0);

    // The label's left padding, text and right padding, then the second item's own left padding.
    const int zeroLeft = 4 + labelSize.cx + 1 + 4;
    EXPECT_EQ(Fills(canvas), (Rects{{4, 0, 4 + labelSize.cx, labelSize.cy},
                                     {zeroLeft, 0, zeroLeft + zeroSize.cx, zeroSize.cy}}));
    auto texts = canvas.Ops("DrawTextW");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(Field(texts[0], "text"), "\"Pending:\"");
    EXPECT_EQ(Field(texts[1], "text"), "\"0\"");
    EXPECT_EQ(Field(texts[1], "rect"), "[" + std::to_string(zeroLeft) + ",0," + std::to_string(zeroLeft + zeroSize.cx) +
                                           "," + std::to_string(zeroSize.cy) + "]");
    // Left and top alignment add no bits, so the single-line flag stands alone.
    EXPECT_EQ(Field(texts[1], "flags"), std::to_string(DT_SINGLELINE));
    for (int x : {0, 3, 4 + labelSize.cx, zeroLeft - 1}) EXPECT_EQ(canvas.Pixel(x, 1), kWhite) << x;
    // The measured sizes are kept in the format, and measured again at the next paint.
    EXPECT_EQ(pending->normalFormat.w, zeroSize.cx);
    band.Paint(canvas, {0, 0, 200, 30}, false, TaskStats{10, 0, 0, 0, 0, 0});
    EXPECT_EQ(std::u16string(pending->text), u"10");
    // If the width kept from the first paint were taken as a fixed one, "10" would be squeezed
    // into the room of a single digit.
    EXPECT_GT(pending->normalFormat.w, zeroSize.cx);
    DeleteObject(font);
}

// The item's fill is white like the canvas, so any other colour can come only from the text. The
// text is cut at the item's box, and within it the item's own alignment applies, independent of
// the row's. DT_VCENTER takes effect only together with DT_SINGLELINE.
TEST(Paint, FixedWidthCutsTheTextAndItsOwnAlignmentPlacesIt) {
    Band band;
    TemplateNode* row = band.Row();
    TemplateNode* item = band.Item(row, NODE_LITERAL_TEXT, 50, kWhite, u"a text far wider than fifty pixels");
    item->normalFormat.halign = ALIGN_FAR;
    item->normalFormat.valign = ALIGN_CENTER;
    item->normalFormat.h = 20;
    item->normalFormat.textColor = kBlue;
    Canvas canvas(120, 30);
    band.Paint(canvas, {0, 0, 120, 30});
    auto texts = canvas.Ops("DrawTextW");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(Field(texts[0], "rect"), "[0,0,50,20]");
    EXPECT_EQ(Field(texts[0], "flags"), std::to_string(DT_RIGHT | DT_VCENTER | DT_SINGLELINE));
    bool inkInside = false;
    for (int y = 0; y < 30; ++y) {
        for (int x = 50; x < 120; ++x) ASSERT_EQ(canvas.Pixel(x, y), kWhite) << x << "," << y;
        for (int x = 0; x < 50; ++x) inkInside |= canvas.Pixel(x, y) != kWhite;
    }
    // Without this, the test would also pass if no text had been drawn at all.
    EXPECT_TRUE(inkInside);
}

// The icons take 8, 20 and 0 columns, so the text item after them starts at 28. A given width
// stretches the picture across, while the height still comes from the image: 6.
TEST(Paint, IconsAtTheirOwnSizeOrTheGivenOne) {
    auto image = Picture(8, 6, kRed);
    Band band;
    TemplateNode* row = band.Row();
    TemplateNode* own = band.Item(row, NODE_ICON, -1, kWhite);
    TemplateNode* wide = band.Item(row, NODE_ICON, 20, kWhite);  // w given, h measured from the image
    TemplateNode* none = band.Item(row, NODE_ICON, -1, kWhite);  // no image: 0 by 0, nothing drawn
    TemplateNode* after = band.Item(row, NODE_LITERAL_TEXT, 5, kGreen);
    for (TemplateNode* n : {own, wide, none}) {
        n->normalFormat.hPresent = false;
        n->normalFormat.fillTransparent = true;
    }
    own->image = wide->image = image.get();
    Canvas canvas(60, 20);
    band.Paint(canvas, {0, 0, 60, 20});
    auto blits = canvas.Ops("TransparentImage");
    ASSERT_EQ(blits.size(), 2u);
    EXPECT_EQ(Field(blits[0], "dest"), "[0,0,8,6]");
    // The dest values are x, y, width and height, unlike the left, top, right and bottom of the
    // fills: this icon covers columns 8 to 27.
    EXPECT_EQ(Field(blits[1], "dest"), "[8,0,20,6]");
    EXPECT_EQ(Fills(canvas), (Rects{{28, 0, 33, 10}}));
    EXPECT_EQ(canvas.Pixel(27, 5), kRed);
    EXPECT_EQ(canvas.Pixel(27, 6), kWhite);
    (void)after;
}

struct PictureCase {
    const char* name;
    LONG halign, valign;
    std::string dest;
};

class BandPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(BandPicture, IsPlacedOnceAtItsOwnSizeWithWhiteLeftOut) {
    auto image = Picture(11, 4, kWhite);
    // Row 0 of the image is its bottom row, so this pixel appears at y + h - 1 on the canvas. The
    // bitmap made by Picture doesn't have it yet, so the next line makes a new one.
    image->SetPixelColor(0, 0, RGBQUAD{0, 0, 255, 0});  // one red pixel, bottom left
    image->SetBitmap(image->MakeBitmap());
    Band band;
    band.defaults.normalBand.fillTransparent = false;
    band.defaults.normalBand.fillColor = kGreen;
    band.defaults.normalBand.backgroundImage = image.get();
    band.defaults.normalBand.halign = GetParam().halign;
    band.defaults.normalBand.valign = GetParam().valign;
    Canvas canvas(60, 30);
    band.Paint(canvas, {10, 5, 50, 25});
    auto blits = canvas.Ops("TransparentImage");
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(Field(blits[0], "dest"), GetParam().dest);
    EXPECT_EQ(Field(blits[0], "transparent"), "\"#FFFFFF\"");
    // The expected position is read back from the parameter, so the pixel checks follow the
    // picture to wherever the case puts it.
    int x, y, w, h;
    ASSERT_EQ(std::sscanf(GetParam().dest.c_str(), "[%d,%d,%d,%d]", &x, &y, &w, &h), 4);
    EXPECT_EQ(canvas.Pixel(x, y + h - 1), kRed);
    EXPECT_EQ(canvas.Pixel(x + 1, y + h - 1), kGreen);  // white left out: the band's fill shows
}

// The band runs from (10,5) to (50,25) and the picture is 11 by 4. Centred across it starts at (10
// + 50 - 11) / 2 = 24, cut down from 24.5, and at the right at 50 - 11 = 39. At the bottom it
// starts at 25 - 4 = 21, and centred down at (5 + 25 - 4) / 2 = 13.
INSTANTIATE_TEST_SUITE_P(Cases, BandPicture,
                         testing::Values(PictureCase{"TopLeft", ALIGN_NEAR, ALIGN_NEAR, "[10,5,11,4]"},
                                         PictureCase{"CenterBottom", ALIGN_CENTER, ALIGN_FAR, "[24,21,11,4]"},
                                         PictureCase{"RightCenter", ALIGN_FAR, ALIGN_CENTER, "[39,13,11,4]"}),
                         [](const testing::TestParamInfo<PictureCase>& i) { return std::string(i.param.name); });

// A PNG with alpha, as the band's picture and as an icon: blended by its alpha
// over what lies under it (the band's fill, the item's fill), its white key
// and the icon's transparent colour playing no part.
TEST(Paint, PngPicturesBlendByTheirAlpha) {
    PxImagePNG png;  // rows red, sky blue, green, yellow; columns of alpha 0, 64, 128, 255
    ASSERT_TRUE(png.Load(hs::ToUtf16(std::string(HS_TEST_DATA_DIR) + "/png/icon_alpha_4x4.png").c_str()))
        << png.GetLastError();
    Band band;
    band.defaults.normalBand.fillTransparent = false;
    band.defaults.normalBand.fillColor = kGreen;
    band.defaults.normalBand.backgroundImage = &png;
    band.defaults.normalBand.halign = ALIGN_FAR;  // clear of the row's items
    TemplateNode* row = band.Row();
    band.Item(row, NODE_LITERAL_TEXT, 10, kGreen);
    TemplateNode* icon = band.Item(row, NODE_ICON, -1, kBlue);
    icon->normalFormat.hPresent = false;
    icon->image = &png;
    Canvas canvas(20, 12);
    // The band's picture is 4 wide and right-aligned, so its columns are 16 to 19. The icon
    // follows the 10-wide text item and takes columns 10 to 13. Both start at y = 6, the top of
    // the band.
    band.Paint(canvas, {0, 6, 20, 12});
    // Column by column of the top row (red) over green, then over blue.
    const struct {
        int x, y;
        COLORREF want;
    } cases[] = {
        {16, 6, kGreen},             // the band's picture: alpha 0
        {18, 6, RGB(128, 127, 0)},   // alpha 128
        {19, 6, kRed},               // opaque
        {10, 6, kBlue},              // the icon: alpha 0
        {12, 6, RGB(128, 0, 127)},   // alpha 128
        {13, 6, kRed},               // opaque
        {13, 9, RGB(250, 250, 10)},  // its bottom row, opaque yellow
    };
    for (const auto& c : cases) {
        const COLORREF got = canvas.Pixel(c.x, c.y);
        // Half-covered pixels come from a division by 255, so each channel may be off by one
        // through rounding.
        EXPECT_NEAR(GetRValue(got), GetRValue(c.want), 1) << c.x << "," << c.y;
        EXPECT_NEAR(GetGValue(got), GetGValue(c.want), 1) << c.x << "," << c.y;
        EXPECT_NEAR(GetBValue(got), GetBValue(c.want), 1) << c.x << "," << c.y;
    }
}

// A picture taken for a dense screen has several pixels for each layout
// pixel: it is measured, placed and drawn at its layout size.
TEST(Paint, DensePicturesAreMeasuredAndPlacedAtTheirLayoutSize) {
    // At scale 2 the icon's 17 by 12 pixels become 9 by 6 layout pixels, since 8.5 rounds up, and
    // the band's picture goes from 22 by 8 to 11 by 4, starting at 60 - 11 = 49. The source
    // rectangle still covers all of the image's pixels.
    auto icon = Picture(17, 12, kRed);  // an odd width rounds up
    icon->SetPixelScale(2);
    auto back = Picture(22, 8, kBlue);
    back->SetPixelScale(2);
    Band band;
    band.defaults.normalBand.backgroundImage = back.get();
    band.defaults.normalBand.halign = ALIGN_FAR;
    TemplateNode* row = band.Row();
    TemplateNode* own = band.Item(row, NODE_ICON, -1, kWhite);
    own->normalFormat.hPresent = false;
    own->normalFormat.fillTransparent = true;
    own->image = icon.get();
    band.Item(row, NODE_LITERAL_TEXT, 5, kGreen);
    Canvas canvas(60, 20);
    band.Paint(canvas, {0, 0, 60, 20});
    auto blits = canvas.Ops("TransparentImage");
    ASSERT_EQ(blits.size(), 2u);
    // The band's picture is drawn before the items, so it comes first in the log and items would
    // lie over it.
    EXPECT_EQ(Field(blits[0], "dest"), "[49,0,11,4]");
    EXPECT_EQ(Field(blits[0], "src"), "[0,0,22,8]");
    EXPECT_EQ(Field(blits[1], "dest"), "[0,0,9,6]");
    EXPECT_EQ(Field(blits[1], "src"), "[0,0,17,12]");
    EXPECT_EQ(Fills(canvas), (Rects{{9, 0, 14, 10}}));
}

// A layout as the host hands it over, loaded by the plug-in.
hs::ComPtr<TasksPlugin> LoadedPlugin(std::u16string text) {
    text.append(83, u'\0');
    hs::ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(0, TRUE, stream.Out()), S_OK);
    // The third value counts UTF-16 units and includes the zeros added above. The text's write
    // takes two bytes for each unit.
    const DWORD head[3] = {1, 9, DWORD(text.size())};
    stream->Write(head, sizeof head, nullptr);
    stream->Write(text.data(), ULONG(text.size() * 2), nullptr);
    // Writing leaves the position at the end of the stream, and Load reads from the current
    // position, so it has to go back to the start.
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    hs::ComPtr<TasksPlugin> plugin(new TasksPlugin());
    EXPECT_EQ(static_cast<IPersistStream*>(plugin.Get())->Load(stream.Get()), S_OK);
    return plugin;
}

// The same right- and centre-aligned rows, from a template as the host hands
// it over, through the plug-in's load and its PE_PAINT.
class LoadedTemplate : public testing::TestWithParam<AlignCase> {};

TEST_P(LoadedTemplate, PaintsTheRowsThatTheLoadBuilt) {
    const char16_t* halign = GetParam().halign == ALIGN_FAR ? u"right" : GetParam().halign == ALIGN_CENTER ? u"center" : u"left";
    std::u16string text = u"<pnxml><scheme/><default/><plugin height=\"20\"><label halign=\"";
    text += halign;
    text += u"\"><text w=\"10\" bgcolor=\"#FF0000\">a</text><text w=\"20\" bgcolor=\"#00FF00\">b</text>"
            u"<text w=\"30\" bgcolor=\"#0000FF\">c</text></label></plugin></pnxml>";
    hs::ComPtr<TasksPlugin> plugin = LoadedPlugin(text);

    Canvas canvas(100, 20);
    PluginEvent event{PE_PAINT, canvas.dc(), FALSE, {0, 0, 100, 20}};
    EXPECT_EQ(plugin->OnEvent(&event), S_OK);
    // The template gives the items no height, so that depends on the font. Just the left and right
    // edges are compared, and the tops and bottoms in the parameters play no part.
    Rects across;
    for (const auto& r : Fills(canvas)) across.push_back({r[0], r[2]});
    Rects expected;
    for (const auto& r : GetParam().expected) expected.push_back({r[0], r[2]});
    EXPECT_EQ(across, expected);
    EXPECT_EQ(canvas.Pixel(GetParam().expected[0][0], 2), kRed);
    EXPECT_EQ(canvas.Ops("DrawTextW").size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadedTemplate,
    testing::Values(AlignCase{"Right", ALIGN_FAR, {{40, 0, 50, 0}, {50, 0, 70, 0}, {70, 0, 100, 0}}},
                    AlignCase{"Center", ALIGN_CENTER, {{20, 0, 30, 0}, {30, 0, 50, 0}, {50, 0, 80, 0}}}),
    [](const testing::TestParamInfo<AlignCase>& i) { return std::string(i.param.name); });

// On a screen of scale 2 a 16-pixel icon comes from its file's 32-pixel
// entry, drawn pixel for pixel into its 16 layout pixels; at scale 1 from the
// 16-pixel one.
TEST(Paint, OnADenseScreenAnIconFilesEntryForTheScale) {
    // The two entries differ in colour, so the painted colour tells which one was used. These
    // colours are written with red in the high byte: 0xFF0000 is red and 0x0000FF blue, the
    // reverse of a COLORREF.
    const fixtures::Bytes ico =
        fixtures::IcoFile({fixtures::SolidIconImage(16, 0xFF0000), fixtures::SolidIconImage(32, 0x0000FF)});
    const std::string file =
        hs_test::WriteFile(hs_test::MakeTempDir("dense") + "/tasks.ico", std::string(ico.begin(), ico.end()));
    const std::u16string layout = u"<pnxml><scheme/><default/><plugin height=\"20\"><label><icon filename=\"" +
                                  hs::ToUtf16(file) + u"\"/></label></plugin></pnxml>";
    for (int scale : {1, 2}) {
        // The scale is set before the load, so that both loading and painting see it. It goes back
        // to 1 before the checks that can leave the test early, so a failure there doesn't pass
        // scale 2 on to later tests.
        ASSERT_TRUE(hs::SetScreenScale(scale));
        hs::ComPtr<TasksPlugin> plugin = LoadedPlugin(layout);
        // The canvas is sized in device pixels, while the event's rectangle stays in layout
        // pixels. At scale 2 the icon's 16 layout pixels cover device columns 0 to 31, and column
        // 32 is white.
        Canvas canvas(40 * scale, 20 * scale);
        hs::SetDeviceScale(canvas.dc(), scale);
        PluginEvent event{PE_PAINT, canvas.dc(), FALSE, {0, 0, 40, 20}};
        EXPECT_EQ(plugin->OnEvent(&event), S_OK);
        hs::SetDeviceScale(canvas.dc(), 1);
        ASSERT_TRUE(hs::SetScreenScale(1));
        auto blits = canvas.Ops("TransparentImage");
        ASSERT_EQ(blits.size(), 1u) << scale;
        EXPECT_EQ(Field(blits[0], "dest"), "[0,0,16,16]") << scale;
        EXPECT_EQ(Field(blits[0], "srcSize"), scale == 2 ? "[32,32]" : "[16,16]");
        const COLORREF entry = scale == 2 ? kBlue : kRed;
        EXPECT_EQ(canvas.Pixel(0, 0), entry) << scale;
        EXPECT_EQ(canvas.Pixel(16 * scale - 1, 16 * scale - 1), entry) << scale;
        EXPECT_EQ(canvas.Pixel(16 * scale, 0), kWhite) << scale;
    }
}

// The calendar, mail and modem fields through the plug-in's load, its agenda
// thread's first pass and PE_PAINT; a layout without them starts no thread,
// and its fields of others still show 99.
TEST(Paint, AgendaFieldsShowWhatTheAgendaThreadGathered) {
    const std::string dir = hs_test::MakeTempDir("agenda-paint");
    // The event lies far in the future, so it still counts as upcoming whenever the test runs.
    hs::SetCalendarPaths({hs_test::WriteFile(dir + "/c.ics",
                                             "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:1\r\nSUMMARY:Dentist\r\n"
                                             "DTSTART:20991222T140000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")});
    // The parent comes first in the list because mkdir creates a single level. A maildir has the
    // folders cur, new and tmp, and a message in new hasn't been seen yet, which gives the count
    // of 1.
    for (const char* sub : {"/mail", "/mail/cur", "/mail/new", "/mail/tmp"}) mkdir((dir + sub).c_str(), 0700);
    hs_test::WriteFile(dir + "/mail/new/1.a.host", "Subject: hi\n\n");
    hs::SetMailPaths({dir + "/mail"});
    // Points the system bus at a socket that doesn't exist, so the modem lookup can't reach the
    // machine's real bus and the SMS count is 0. This has to be set before the load, which starts
    // the agenda thread.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir + "/no-bus").c_str(), 1);

    hs::ComPtr<TasksPlugin> plugin = LoadedPlugin(
        u"<pnxml><scheme/><default/><plugin height=\"20\"><label><calSubject/>|"
        u"<unreadEmail one=\"# new mail\" other=\"# new mails\"/>|<unreadSMS/>"
        u"<text when=\"calLocation\">@<calLocation/></text><text when=\"calSubject\">!</text></label></plugin></pnxml>");
    ASSERT_TRUE(TasksPluginTestAccess::Agenda(*plugin.Get()).Running());
    // The thread gathers its data on its own time. Painting before its first pass is over could
    // show fields that are still empty.
    ASSERT_EQ(plugin->WaitForFirstData(60000), S_OK);
    Canvas canvas(200, 20);
    PluginEvent event{PE_PAINT, canvas.dc(), FALSE, {0, 0, 200, 20}};
    EXPECT_EQ(plugin->OnEvent(&event), S_OK);
    std::vector<std::string> texts;
    for (const std::string& op : canvas.Ops("DrawTextW")) texts.push_back(Field(op, "text"));
    // The counts take their plural forms; a text field is a condition that
    // holds while it has a text (the event has no location).
    EXPECT_EQ(texts, (std::vector<std::string>{"\"Dentist\"", "\"|\"", "\"1 new mail\"", "\"|\"", "\"0\"",
                                               "\"!\""}));

    hs::ComPtr<TasksPlugin> without = LoadedPlugin(
        u"<pnxml><scheme/><default/><plugin height=\"20\"><label><pendingTasks/><clock/></label></plugin></pnxml>");
    EXPECT_FALSE(TasksPluginTestAccess::Agenda(*without.Get()).Running());
    Canvas other(200, 20);
    PluginEvent paint{PE_PAINT, other.dc(), FALSE, {0, 0, 200, 20}};
    EXPECT_EQ(without->OnEvent(&paint), S_OK);
    ASSERT_EQ(other.Ops("DrawTextW").size(), 2u);
    // The clock is the second text drawn, after the pending count.
    EXPECT_EQ(Field(other.Ops("DrawTextW")[1], "text"), "\"99\"");

    // The bus address and the paths belong to the whole process, so they are cleared for the tests
    // that follow.
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    hs::SetCalendarPaths({});
    hs::SetMailPaths({});
}

}  // namespace
