// Where a desktop widget goes on its screen, as numbers only: which edges it
// is anchored to, which strip of the screen it reserves, its place on an X11
// screen and the strut that tells an EWMH window manager about that strip.
// Nothing here talks to a display, so that it can be checked by itself.
#pragma once

#include "homescreen/options.h"

namespace homescreen {

struct AnchorEdges {
    bool top = false;
    bool bottom = false;
    bool left = false;
    bool right = false;
};

AnchorEdges EdgesOf(Options::Anchor anchor);

// The side of the screen whose strip --exclusive reserves. The widget is a
// column (narrow and tall), so in a corner it keeps its side, not a band of
// its height across the whole screen; centred it has no side.
enum class ReservedSide { kNone, kTop, kBottom, kLeft, kRight };
ReservedSide ReservedSideOf(Options::Anchor anchor);

struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The widget's top-left corner: `size` (its width and height) placed at the
// anchor, `margin` from each anchored edge of `screen`, all in one unit.
Box PlaceOnScreen(const Box& screen, int width, int height, Options::Anchor anchor, int margin);

// _NET_WM_STRUT_PARTIAL's twelve values: left, right, top, bottom, then the
// start and end of each along its edge (left_start_y, left_end_y,
// right_start_y, right_end_y, top_start_x, top_end_x, bottom_start_x,
// bottom_end_x). The first four are distances from the root window's edges,
// so a screen away from the root's edge reserves the gap up to it too; the
// extent is the screen's length along that edge. `widget` and `screen` in the
// root's pixels; `rootWidth` and `rootHeight` the root window's size. All
// zero for kNone.
struct Strut {
    long values[12] = {};
};
Strut StrutFor(ReservedSide side, const Box& widget, const Box& screen, int rootWidth, int rootHeight, int margin);

}  // namespace homescreen
