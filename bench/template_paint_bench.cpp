// One paint of a three-row tasks band (band fill and border, a label and a
// counter in each row), next to the same fills and texts drawn straight
// through the GDI: the layout's own cost is the difference.
#include <memory>
#include <vector>

#include "bench/bench_ratios.h"
#include "platform/base/wide_string.h"
#include "platform/gdi/gdi.h"
#include "template/formats.h"
#include "template/node_rules.h"
#include "template/paint.h"
#include "template/template_tree.h"
#include "tests/support/surface.h"

namespace {

// Each benchmark builds the same ThreeRows fixture before its timed loop, so neither the tree nor
// the font counts towards the measured time. Two of them hand that tree to PaintTemplate, once
// with plain stats and once with rules attached; the third repeats the drawing with bare GDI calls
// and takes only the font from the fixture. The main function then pairs each template run with
// the hand-drawn one by name. The comparison holds only while the fixture's colours, offsets and
// widths agree with the literals in the hand-drawn loop.
constexpr int kWidth = 240, kHeight = 60;


// The tree links its nodes by raw pointers, while the nodes vector owns all but the root, which is
// a member. Each node has its own heap allocation, so the pointers stay good when the vector
// grows.
struct ThreeRows {
    DefaultFormats defaults{};
    TemplateNode root{};
    std::vector<std::unique_ptr<TemplateNode>> nodes;
    HFONT font = 0;

    ThreeRows() {
        InitItemFormat(&defaults.normalItem);
        InitItemFormat(&defaults.selectedItem);
        InitBandFormat(&defaults.normalBand);
        InitBandFormat(&defaults.selectedBand);
        // These overrides must follow the Init calls. They match the peer: the same fill colour, a
        // border one pixel thick and labels starting at x = 4.
        defaults.normalBand.fillTransparent = false;
        defaults.normalBand.fillColor = RGB(0, 64, 128);
        defaults.normalBand.bottomBorderWidth = 1;
        defaults.normalItem.paddingLeft = 4;
        root.kind = NODE_ROOT;
        LOGFONTW lf{};
        lf.lfHeight = -13;
        lf.lfCharSet = DEFAULT_CHARSET;
        font = CreateFontIndirectW(&lf);
        const char16_t* labels[] = {u"Pending tasks: ", u"Due today: ", u"Overdue: "};
        const int32_t fields[] = {1, 16, 2};
        for (int r = 0; r < 3; ++r) {
            TemplateNode* row = Add(&root);
            row->kind = NODE_LABEL;
            row->isRow = true;
            // Rows start at y = 0, 18 and 36, the same step the peer uses.
            row->normalFormat.y = r * 18;
            TemplateNode* text = Add(row);
            text->kind = NODE_LITERAL_TEXT;
            hs::CopyWide(text->text, kNodeTextCapacity, labels[r]);
            TemplateNode* field = Add(row);
            field->kind = fields[r];
            // Far alignment in a width of 40 corresponds to the peer's DT_RIGHT rectangle from 104
            // to 144.
            field->normalFormat.halign = ALIGN_FAR;
            field->normalFormat.wPresent = true;
            field->normalFormat.w = 40;
            // The order matters: the text becomes rowItems[0] and the field rowItems[1], the index
            // through which the rules benchmark reaches the field.
            for (TemplateNode* item : {text, field}) {
                item->leaf = true;
                item->row = row;
                item->normalFormat.font = font;
                item->normalFormat.textColor = RGB(255, 255, 255);
                row->rowItems[row->rowItemCount++] = item;
            }
        }
    }
    ~ThreeRows() { DeleteObject(font); }

    // The returned pointer is borrowed; the node lives as long as the fixture.
    TemplateNode* Add(TemplateNode* parent) {
        nodes.push_back(std::make_unique<TemplateNode>());
        TemplateNode* n = nodes.back().get();
        InitItemFormat(&n->normalFormat);
        InitItemFormat(&n->selectedFormat);
        n->parent = parent;
        parent->children[parent->childCount++] = n;
        return n;
    }
};

void BM_PaintThreeRowBand(benchmark::State& state) {
    hs_test::Surface surface(kWidth, kHeight);
    ThreeRows band;
    TaskStats stats{12, 3, 2, 4, 1, 0};
    PluginEvent event{PE_PAINT, surface.dc(), FALSE, {0, 0, kWidth, kHeight}};
    for (auto _ : state) {
        PaintTemplate(band.defaults, band.root, stats, event);
        ++stats.pending;  // the numbers change, as they do between paints
    }
}
BENCHMARK(BM_PaintThreeRowBand)->Unit(benchmark::kMicrosecond);

// The same band with the rules that make text read right on every field:
// plural forms (each the number alone, so that the drawing stays the peer's),
// a condition on the last row and a colour past a threshold on it, which
// hold; read from every source a loaded band paints from.
void BM_PaintThreeRowBandWithTextRules(benchmark::State& state) {
    hs_test::Surface surface(kWidth, kHeight);
    ThreeRows band;
    // Owns the rules, which the nodes only point to, so it must outlive the paint loop. It ends
    // with four entries: one per row and one more for the last row.
    std::vector<std::unique_ptr<NodeRules>> rules;
    for (int r = 0; r < 3; ++r) {
        TemplateNode* row = band.root.children[r];
        rules.push_back(std::make_unique<NodeRules>());
        NodeRules* forms = rules.back().get();
        // Both categories get the same text, so the choice between them cannot change what is
        // drawn.
        for (int category : {hs::PLURAL_ONE, hs::PLURAL_OTHER}) {
            forms->formPresent[category] = true;
            hs::CopyWide(forms->forms[category], kPluralFormCapacity, u"#");
        }
        row->rowItems[1]->rules = forms;
        if (r == 2) {
            rules.push_back(std::make_unique<NodeRules>());
            NodeRules* late = rules.back().get();
            late->when = {2, 0};
            late->lookWhen = {2, 0};
            late->lookTextColorPresent = true;
            // The same white the fixture already gave the items, so applying the rule leaves the
            // picture unchanged.
            late->lookTextColor = RGB(255, 255, 255);
            row->rules = late;
        }
    }
    TaskStats stats{12, 3, 2, 4, 1, 0};
    TaskTitles titles;
    FieldSources sources;
    // Held by pointer, so the increment in the loop reaches the next paint.
    sources.stats = &stats;
    sources.titles = &titles;
    sources.clock = true;
    PluginEvent event{PE_PAINT, surface.dc(), FALSE, {0, 0, kWidth, kHeight}};
    for (auto _ : state) {
        PaintTemplate(band.defaults, band.root, sources, event);
        ++stats.pending;
    }
}
BENCHMARK(BM_PaintThreeRowBandWithTextRules)->Unit(benchmark::kMicrosecond);

// The peer: the same band fill, border and six texts, placed by hand.
void BM_SameDrawingByHand(benchmark::State& state) {
    hs_test::Surface surface(kWidth, kHeight);
    ThreeRows band;
    const char16_t* texts[3][2] = {{u"Pending tasks: ", u"12"}, {u"Due today: ", u"4"}, {u"Overdue: ", u"2"}};
    for (auto _ : state) {
        RECT all = {0, 0, kWidth, kHeight};
        // The brush and pen are made and deleted inside the loop, so their cost is part of the
        // peer's time.
        HBRUSH brush = CreateSolidBrush(RGB(0, 64, 128));
        FillRect(surface.dc(), &all, brush);
        DeleteObject(brush);
        HPEN pen = CreatePen(PS_SOLID, 1, 0);
        HGDIOBJ oldPen = SelectObject(surface.dc(), pen);
        // The line lies at y = 59, the band's last pixel row. Polyline leaves out its end point,
        // so ending at kWidth still covers x = 239.
        POINT line[2] = {{0, kHeight - 1}, {kWidth, kHeight - 1}};
        Polyline(surface.dc(), line, 2);
        // The pen has to leave the context before it is deleted.
        SelectObject(surface.dc(), oldPen);
        DeleteObject(pen);
        SelectObject(surface.dc(), band.font);
        SetBkMode(surface.dc(), TRANSPARENT);
        SetTextColor(surface.dc(), RGB(255, 255, 255));
        for (int r = 0; r < 3; ++r) {
            // For the last row this gives 4, 36, 104, 52, and the counter's rectangle starts where
            // it ends, at 104.
            RECT left = {4, r * 18, 104, r * 18 + 16};
            DrawTextW(surface.dc(), texts[r][0], -1, &left, DT_SINGLELINE);
            RECT right = {104, r * 18, 144, r * 18 + 16};
            DrawTextW(surface.dc(), texts[r][1], -1, &right, DT_SINGLELINE | DT_RIGHT);
        }
    }
}
BENCHMARK(BM_SameDrawingByHand)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The strings must match the registered function names, so renaming a benchmark means changing
    // them here too.
    return bench::RunWithRatios(argc, argv,
                                {{"BM_PaintThreeRowBand", "BM_SameDrawingByHand"},
                                 {"BM_PaintThreeRowBandWithTextRules", "BM_SameDrawingByHand"}});
}
