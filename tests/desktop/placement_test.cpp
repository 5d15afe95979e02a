// The desktop widget's place on its screen and the strip it reserves.
#include <gtest/gtest.h>

#include "homescreen/desktop_placement.h"

namespace homescreen {
namespace {

using A = Options::Anchor;

// A 200x100 widget, margin 10, on a 1000x800 screen at (1920, 0): the
// second screen of a desktop, so that the screen's origin counts.
TEST(DesktopPlacement, EachAnchorPutsTheWidgetAtItsMarginFromTheAnchoredEdges) {
    const Box screen{1920, 0, 1000, 800};
    const struct {
        A anchor;
        int x, y;
    } cases[] = {
        {A::kTopLeft, 1930, 10},     {A::kTop, 2320, 10},     {A::kTopRight, 2710, 10},
        {A::kLeft, 1930, 350},       {A::kCenter, 2320, 350}, {A::kRight, 2710, 350},
        {A::kBottomLeft, 1930, 690}, {A::kBottom, 2320, 690}, {A::kBottomRight, 2710, 690},
    };
    for (const auto& c : cases) {
        const Box b = PlaceOnScreen(screen, 200, 100, c.anchor, 10);
        EXPECT_EQ(b.x, c.x) << static_cast<int>(c.anchor);
        EXPECT_EQ(b.y, c.y) << static_cast<int>(c.anchor);
        EXPECT_EQ(b.width, 200);
        EXPECT_EQ(b.height, 100);
    }
}

TEST(DesktopPlacement, CornersReserveTheirSideAndTheCentreNothing) {
    const struct {
        A anchor;
        ReservedSide side;
    } cases[] = {
        {A::kTopLeft, ReservedSide::kLeft},      {A::kTop, ReservedSide::kTop},
        {A::kTopRight, ReservedSide::kRight},    {A::kLeft, ReservedSide::kLeft},
        {A::kCenter, ReservedSide::kNone},       {A::kRight, ReservedSide::kRight},
        {A::kBottomLeft, ReservedSide::kLeft},   {A::kBottom, ReservedSide::kBottom},
        {A::kBottomRight, ReservedSide::kRight},
    };
    for (const auto& c : cases) EXPECT_EQ(ReservedSideOf(c.anchor), c.side) << static_cast<int>(c.anchor);
}

// Two screens side by side on a 2920x1080 root: the left one 1920x1080 at
// the origin, the right one 1000x800 at (1920, 0). A strut is measured from
// the root's edge, so a widget on the left screen's right side reserves the
// right screen's width too; its extent is its own screen's.
TEST(DesktopPlacement, TheStrutReachesFromTheRootsEdgeOverTheWidgetAndItsMargin) {
    const int rootWidth = 2920, rootHeight = 1080;
    const Box left{0, 0, 1920, 1080}, right{1920, 0, 1000, 800};
    const struct {
        const char* what;
        ReservedSide side;
        Box screen;
        A anchor;
        long expected[12];
    } cases[] = {
        {"right side of the right screen",
         ReservedSide::kRight,
         right,
         A::kTopRight,
         {0, 220, 0, 0, 0, 0, 0, 799, 0, 0, 0, 0}},
        {"right side of the left screen",
         ReservedSide::kRight,
         left,
         A::kTopRight,
         {0, 1220, 0, 0, 0, 0, 0, 1079, 0, 0, 0, 0}},
        {"left side of the right screen",
         ReservedSide::kLeft,
         right,
         A::kBottomLeft,
         {2140, 0, 0, 0, 0, 799, 0, 0, 0, 0, 0, 0}},
        {"top of the right screen", ReservedSide::kTop, right, A::kTop, {0, 0, 120, 0, 0, 0, 0, 0, 1920, 2919, 0, 0}},
        // The right screen is shorter than the root: its bottom is 280
        // pixels above the root's.
        {"bottom of the right screen",
         ReservedSide::kBottom,
         right,
         A::kBottom,
         {0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 1920, 2919}},
        {"bottom of the left screen",
         ReservedSide::kBottom,
         left,
         A::kBottom,
         {0, 0, 0, 120, 0, 0, 0, 0, 0, 0, 0, 1919}},
        {"no side", ReservedSide::kNone, right, A::kCenter, {}},
    };
    for (const auto& c : cases) {
        const Box widget = PlaceOnScreen(c.screen, 200, 100, c.anchor, 10);
        const Strut strut = StrutFor(c.side, widget, c.screen, rootWidth, rootHeight, 10);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(strut.values[i], c.expected[i]) << c.what << ", value " << i;
    }
}

TEST(DesktopPlacement, AWidgetLargerThanItsScreenReservesNoMoreThanTheRoot) {
    const Box screen{0, 0, 300, 200};
    const Box widget = PlaceOnScreen(screen, 400, 300, A::kTopRight, 10);
    EXPECT_EQ(StrutFor(ReservedSide::kRight, widget, screen, 300, 200, 10).values[1], 300);
    EXPECT_EQ(StrutFor(ReservedSide::kTop, widget, screen, 300, 200, 10).values[2], 200);
}

}  // namespace
}  // namespace homescreen
