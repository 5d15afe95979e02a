/*
 * Turns an anchor, a margin and a few rectangles into a widget's position and the strut that
 * reserves its strip. EdgesOf is the base: ReservedSideOf picks one side from its flags, and
 * PlaceOnScreen feeds them to PlaceAlong once for each axis. StrutFor takes the side and the
 * placed box, which must already be in the root window's pixels. The functions hold no state.
 */
#include "homescreen/desktop_placement.h"

#include <algorithm>

namespace homescreen {

AnchorEdges EdgesOf(Options::Anchor anchor) {
    using A = Options::Anchor;
    // A corner sets two flags, a side one, and the centre none.
    AnchorEdges e;
    e.top = anchor == A::kTopLeft || anchor == A::kTop || anchor == A::kTopRight;
    e.bottom = anchor == A::kBottomLeft || anchor == A::kBottom || anchor == A::kBottomRight;
    e.left = anchor == A::kTopLeft || anchor == A::kLeft || anchor == A::kBottomLeft;
    e.right = anchor == A::kTopRight || anchor == A::kRight || anchor == A::kBottomRight;
    return e;
}

ReservedSide ReservedSideOf(Options::Anchor anchor) {
    const AnchorEdges e = EdgesOf(anchor);
    // Left and right are tested first, so that kTopRight gives kRight and not kTop.
    if (e.left) return ReservedSide::kLeft;
    if (e.right) return ReservedSide::kRight;
    if (e.top) return ReservedSide::kTop;
    if (e.bottom) return ReservedSide::kBottom;
    return ReservedSide::kNone;
}

namespace {

// One axis: near edge, far edge or the middle.
int PlaceAlong(int start, int length, int size, bool nearEdge, bool farEdge, int margin) {
    // With start 0, length 1920, size 400 and margin 20, the near edge gives 20, the far edge 1500
    // and the middle 760. The middle ignores the margin, and a size beyond the length gives a
    // position before start there.
    if (nearEdge) return start + margin;
    if (farEdge) return start + length - size - margin;
    return start + (length - size) / 2;
}

}  // namespace

Box PlaceOnScreen(const Box& screen, int width, int height, Options::Anchor anchor, int margin) {
    const AnchorEdges e = EdgesOf(anchor);
    Box b;
    b.width = width;
    b.height = height;
    b.x = PlaceAlong(screen.x, screen.width, width, e.left, e.right, margin);
    b.y = PlaceAlong(screen.y, screen.height, height, e.top, e.bottom, margin);
    return b;
}

Strut StrutFor(ReservedSide side, const Box& widget, const Box& screen, int rootWidth, int rootHeight, int margin) {
    Strut s;
    long* v = s.values;
    // The extents are inclusive, hence the minus one: a screen at x 1920 that is 1920 wide ends at
    // 3839.
    const long screenLastX = static_cast<long>(screen.x) + screen.width - 1;
    const long screenLastY = static_cast<long>(screen.y) + screen.height - 1;
    // The strip reaches from the root's edge over the widget and its margin;
    // a widget pushed past the screen reserves no more than the screen.
    switch (side) {
        case ReservedSide::kNone:
            break;
        case ReservedSide::kLeft:
            v[0] = std::clamp<long>(static_cast<long>(widget.x) + widget.width + margin, 0, rootWidth);
            v[4] = screen.y;
            v[5] = screenLastY;
            break;
        case ReservedSide::kRight:
            // Measured from the root's right edge: with a root 3840 wide and a 400 wide widget at
            // x 3420, margin 20 gives 3840 - 3420 + 20 = 440, the widget with its margin on both
            // sides.
            v[1] = std::clamp<long>(static_cast<long>(rootWidth) - widget.x + margin, 0, rootWidth);
            v[6] = screen.y;
            v[7] = screenLastY;
            break;
        case ReservedSide::kTop:
            v[2] = std::clamp<long>(static_cast<long>(widget.y) + widget.height + margin, 0, rootHeight);
            v[8] = screen.x;
            v[9] = screenLastX;
            break;
        case ReservedSide::kBottom:
            v[3] = std::clamp<long>(static_cast<long>(rootHeight) - widget.y + margin, 0, rootHeight);
            v[10] = screen.x;
            v[11] = screenLastX;
            break;
    }
    return s;
}

}  // namespace homescreen
