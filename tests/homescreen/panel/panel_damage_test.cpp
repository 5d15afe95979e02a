// Which rectangles a panel is asked to refresh: merged, aligned, and a full
// refresh on its budget.
#include "homescreen/panel_damage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using homescreen::DamageSchedule;
using homescreen::FrameDamage;
using homescreen::RefreshBudget;

std::string Text(const std::vector<RECT>& rects) {
    std::string s;
    for (const RECT& r : rects) s += (s.empty() ? "" : " ") + homescreen::RectArgument(r);
    return s;
}

TEST(PanelDamage, MergesRectanglesThatOverlapOrTouch) {
    struct Case {
        std::vector<RECT> in;
        std::string out;
    };
    const Case cases[] = {
        {{{0, 30, 240, 80}, {0, 0, 240, 30}}, "0,0,240,80"},                // stacked bands touch
        {{{0, 0, 10, 10}, {20, 20, 30, 30}}, "0,0,10,10 20,20,10,10"},      // apart, top first
        {{{20, 20, 30, 30}, {0, 0, 10, 10}, {5, 5, 25, 25}}, "0,0,30,30"},  // joined through a third
        {{{0, 0, 0, 10}, {3, 3, 4, 4}}, "3,3,1,1"},                         // an empty one dropped
    };
    for (const Case& c : cases) EXPECT_EQ(Text(homescreen::MergeRects(c.in)), c.out);
}

// The full flags of frames 0 to n - 1, each after one band's change.
std::string FullFlags(const RefreshBudget& budget, int n, const RECT& change) {
    DamageSchedule s(budget);
    std::string flags;
    for (int i = 0; i < n; ++i) {
        s.Add({change}, i == 0);
        const FrameDamage f = s.Take(100, 100);
        EXPECT_EQ(f.number, uint64_t(i));
        flags += f.full ? 'F' : 'p';
    }
    return flags;
}

TEST(PanelDamage, AFullRefreshOnItsBudget) {
    const RECT band{0, 0, 100, 20};  // a fifth of the panel
    struct Case {
        int fullEvery, fullAbove;
        RECT change;
        std::string flags;
    };
    const Case cases[] = {
        {0, 100, band, "Fppppppp"},                             // only the first picture
        {3, 100, band, "FppFppFp"},                             // every third frame
        {1, 100, band, "FFFFFFFF"}, {0, 20, band, "Fppppppp"},  // a fifth is not more than a fifth
        {0, 19, band, "FFFFFFFF"},  {0, 50, RECT{0, 0, 100, 60}, "FFFFFFFF"},
    };
    for (const Case& c : cases) {
        RefreshBudget b;
        b.fullEvery = c.fullEvery;
        b.fullAbovePercent = c.fullAbove;
        EXPECT_EQ(FullFlags(b, 8, c.change), c.flags) << c.fullEvery << " " << c.fullAbove;
    }
}

TEST(PanelDamage, FramesMergeUntilTakenAndAFailedOneComesBack) {
    RefreshBudget b;
    b.align = 8;
    b.fullEvery = 3;
    DamageSchedule s(b);
    s.Add({}, true);
    const FrameDamage first = s.Take(240, 80);
    EXPECT_TRUE(first.full);
    EXPECT_EQ(Text(first.rects), "0,0,240,80");
    EXPECT_FALSE(s.Pending());

    // Two changes before the next frame: one frame, both rectangles, aligned.
    s.Add({RECT{0, 0, 240, 30}}, false);
    s.Add({RECT{0, 50, 100, 61}}, false);
    const FrameDamage second = s.Take(240, 80);
    EXPECT_FALSE(second.full);
    EXPECT_EQ(second.number, 1u);
    EXPECT_EQ(Text(second.rects), "0,0,240,32 0,48,104,16");

    // The next could not be written: given back, it comes with the one after
    // under its own number, and the budget counts it once.
    s.Add({RECT{0, 40, 10, 41}}, false);
    const FrameDamage failed = s.Take(240, 80);
    s.GiveBack(failed);
    s.Add({RECT{200, 0, 201, 1}}, false);
    const FrameDamage third = s.Take(240, 80);
    EXPECT_EQ(third.number, 2u);
    EXPECT_FALSE(third.full);
    EXPECT_EQ(Text(third.rects), "200,0,8,8 0,40,16,8");
    s.Add({RECT{0, 0, 1, 1}}, false);
    EXPECT_TRUE(s.Take(240, 80).full) << "frame 3 of --full-every 3";
}

}  // namespace
