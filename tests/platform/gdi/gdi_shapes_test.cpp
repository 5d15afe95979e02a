// Rectangles, lines and polygons: the exact pixels of GDI's edge rules.
#include <set>
#include <utility>

#include "tests/platform/gdi/gdi_test_support.h"

using gdi_test::Canvas;

namespace {

// Draws filled rectangles, lines and polygons on small memory canvases and reads the pixels back,
// so that an edge which moves by one pixel makes a test fail. Expected results come from literal
// pixel lists, from row ranges, from a second drawing of the same line turned by ninety degrees,
// or from InTriangle, which decides coverage by arithmetic without drawing. Each test builds its
// own Canvas and clears it before drawing. Pens and brushes are taken out of the device context
// before they are deleted, because GDI does not delete an object that is still selected.
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kInk = RGB(10, 120, 200);

TEST(GdiFillRect, LeavesOutTheRightAndBottomEdges) {
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        std::vector<RGBQUAD> palette;
        if (bpp <= 8) {
            palette.assign(static_cast<size_t>(1) << bpp, RGBQUAD{0, 0, 0, 0});
            // Entry 0 is the white that Clear finds and entry 1 the exact ink, so both colours
            // have a perfect match even with the two entries of a 1-bit surface. RGBQUAD stores
            // blue first, hence 200, 120, 10 for RGB(10, 120, 200).
            palette[0] = RGBQUAD{255, 255, 255, 0};
            palette[1] = RGBQUAD{200, 120, 10, 0};  // kInk
        }
        Canvas c(10, 10, bpp, palette);
        c.Clear(kWhite);
        HBRUSH ink = CreateSolidBrush(kInk);
        RECT r{2, 3, 5, 7};
        EXPECT_EQ(FillRect(c.dc, &r, ink), 1);
        // Read back instead of compared with kWhite, since a 16-bit pixel cannot hold eight bits
        // per channel. The filled area is (5 - 2) * (7 - 3) = 12 pixels.
        COLORREF background = c.At(0, 0);  // white at the surface's precision
        EXPECT_EQ(c.CountNot(background), 12) << bpp;
        RECT box = c.InkBox(background);
        EXPECT_TRUE(EqualRect(&box, &r)) << bpp;
        DeleteObject(ink);
    }
}

TEST(GdiFillRect, ClipsToTheSurfaceAndIgnoresEmptyRectangles) {
    Canvas c(8, 6);
    c.Clear(kWhite);
    HBRUSH ink = CreateSolidBrush(kInk);
    // In order: zero width, inverted, ending exactly at the origin, starting exactly at column 8
    // of an 8-wide canvas, and one pixel at the far negative end. FillRect still reports success
    // for each.
    const RECT nothing[] = {{5, 5, 5, 9}, {6, 2, 3, 4}, {-20, -20, 0, 0}, {8, 0, 100, 6}, {INT32_MIN, 0, INT32_MIN + 1, 1}};
    for (const RECT& r : nothing) EXPECT_EQ(FillRect(c.dc, &r, ink), 1);
    EXPECT_EQ(c.CountNot(kWhite), 0);
    // The width, INT32_MAX + 5, does not fit in 32 bits, so the rectangle has to be clipped before
    // its size is computed.
    RECT big{-5, 4, INT32_MAX, INT32_MAX};
    FillRect(c.dc, &big, ink);
    EXPECT_EQ(c.CountNot(kWhite), 16);  // rows 4 and 5, all 8 columns
    // The null brush fills nothing and is not an error; a system colour
    // index plus one is a brush of that colour.
    RECT all{0, 0, 8, 6};
    EXPECT_EQ(FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))), 1);
    EXPECT_EQ(c.CountNot(kWhite), 16);
    // The plus one keeps colour index 0 distinct from a null brush handle.
    EXPECT_EQ(FillRect(c.dc, &all, static_cast<HBRUSH>(COLOR_WINDOWTEXT + 1)), 1);
    EXPECT_EQ(c.At(0, 0), GetSysColor(COLOR_WINDOWTEXT));
    DeleteObject(ink);
}

// Collects (x, y) pairs in a set, so a comparison ignores the direction in which a line was drawn.
std::set<std::pair<int, int>> InkedPixels(const Canvas& c, COLORREF background) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (c.At(x, y) != background) out.insert({x, y});
    return out;
}

// Each segment includes its start and omits its end, so direction matters: 1 to 5 inks columns 1
// to 4, while 5 to 1 inks 5 to 2. A segment of zero length therefore inks nothing.
TEST(GdiPolyline, OnePixelPenLeavesOutTheLastPoint) {
    struct Case {
        std::vector<POINT> points;
        std::set<std::pair<int, int>> pixels;
    } cases[] = {
        {{{1, 1}, {5, 1}}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {{{5, 1}, {1, 1}}, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
        {{{2, 0}, {2, 3}}, {{2, 0}, {2, 1}, {2, 2}}},
        {{{0, 0}, {3, 3}}, {{0, 0}, {1, 1}, {2, 2}}},
        // The inner corner is the first point of the second segment.
        {{{1, 1}, {3, 1}, {3, 3}}, {{1, 1}, {2, 1}, {3, 1}, {3, 2}}},
        {{{4, 4}, {4, 4}}, {}},
    };
    for (const Case& k : cases) {
        Canvas c(8, 8);
        c.Clear(kWhite);
        HPEN pen = CreatePen(PS_SOLID, 1, kInk);
        HGDIOBJ old = SelectObject(c.dc, pen);
        EXPECT_TRUE(Polyline(c.dc, k.points.data(), static_cast<int>(k.points.size())));
        EXPECT_EQ(InkedPixels(c, kWhite), k.pixels) << k.points[0].x << "," << k.points[0].y;
        SelectObject(c.dc, old);
        DeleteObject(pen);
    }
}

// A horizontal one-pixel line is filled as one span; it covers what the
// general walk gives the same line turned upright on a turned canvas.
TEST(GdiPolyline, HorizontalLinesMatchTheWalkOfTheirUprightTwin) {
    // The cases cover both directions, ends beyond either side, rows just above and below the
    // canvas, and extreme coordinates. For example, INT32_MAX to 4 leaves columns 9 down to 5,
    // because the end point 4 stays out. The XOR modes would expose a pixel that is drawn twice.
    struct Case {
        POINT a, b;
        int rop2;
    } cases[] = {
        {{1, 2}, {9, 2}, R2_COPYPEN},        {{9, 2}, {1, 2}, R2_COPYPEN},     {{-5, 0}, {4, 0}, R2_COPYPEN},
        {{11, 5}, {-3, 5}, R2_COPYPEN},      {{2, -1}, {8, -1}, R2_COPYPEN},   {{2, 6}, {8, 6}, R2_COPYPEN},
        {{INT32_MAX, 3}, {4, 3}, R2_COPYPEN}, {{INT32_MIN, 4}, {3, 4}, R2_XORPEN}, {{0, 1}, {10, 1}, R2_NOTXORPEN},
    };
    for (int bpp : {1, 8, 16, 32}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << bpp << " bits, " << k.a.x << "," << k.a.y << " to " << k.b.x << "," << k.b.y);
            Canvas wide(10, 6, bpp), tall(6, 10, bpp);
            for (Canvas* c : {&wide, &tall}) {
                c->Clear(RGB(0x40, 0x80, 0xC0));
                HPEN pen = CreatePen(PS_SOLID, 1, RGB(0xF8, 0x24, 0x08));
                HGDIOBJ old = SelectObject(c->dc, pen);
                SetROP2(c->dc, k.rop2);
                const bool upright = c == &tall;
                // Swapping x and y turns the line upright, so its clipping now happens along the
                // tall canvas's height.
                POINT line[2] = {upright ? POINT{k.a.y, k.a.x} : k.a, upright ? POINT{k.b.y, k.b.x} : k.b};
                EXPECT_TRUE(Polyline(c->dc, line, 2));
                SelectObject(c->dc, old);
                DeleteObject(pen);
            }
            // Pixel (x, y) of the wide canvas corresponds to (y, x) of the tall one.
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 10; ++x) ASSERT_EQ(wide.At(x, y), tall.At(y, x)) << x << "," << y;
        }
    }
}

TEST(GdiPolyline, WidePenIsCentredOnThePath) {
    const int width = 24, height = 16;
    struct Case {
        int penWidth;
        // Inclusive rows for a path at y = 9. The first is 9 - penWidth / 2 in integer division,
        // and penWidth rows follow from there: width 3 gives 8 to 10, width 4 gives 7 to 10, so an
        // even pen has its extra row above the path.
        int firstRow, lastRow;
    } cases[] = {{2, 8, 9}, {3, 8, 10}, {4, 7, 10}};
    for (const Case& k : cases) {
        Canvas c(width, height);
        c.Clear(kWhite);
        HPEN pen = CreatePen(PS_SOLID, k.penWidth, kInk);
        HGDIOBJ old = SelectObject(c.dc, pen);
        // Spans the full canvas width, so the shape of the pen's ends does not affect the visible
        // columns.
        POINT line[2] = {{0, 9}, {width, 9}};
        EXPECT_TRUE(Polyline(c.dc, line, 2));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool inRows = y >= k.firstRow && y <= k.lastRow;
                EXPECT_EQ(c.At(x, y) == kInk, inRows) << "width " << k.penWidth << " at " << x << "," << y;
            }
        SelectObject(c.dc, old);
        DeleteObject(pen);
    }
}

TEST(GdiPolyline, HugeCoordinatesAreClippedNotWalked) {
    Canvas c(16, 16);
    c.Clear(kWhite);
    for (int w : {1, 5}) {
        HPEN pen = CreatePen(PS_SOLID, w, kInk);
        HGDIOBJ old = SelectObject(c.dc, pen);
        // The first segment is 2^32 - 1 pixels long, which overflows a 32-bit difference and would
        // take billions of steps to walk. The second adds a slanted segment with an extreme end.
        POINT line[3] = {{INT32_MIN, 8}, {INT32_MAX, 8}, {8, INT32_MIN}};
        EXPECT_TRUE(Polyline(c.dc, line, 3));
        SelectObject(c.dc, old);
        DeleteObject(pen);
    }
    EXPECT_EQ(c.At(0, 8), kInk);
    EXPECT_EQ(c.At(15, 8), kInk);
    // A null array and a count below two are both refused.
    EXPECT_FALSE(Polyline(c.dc, nullptr, 2));
    POINT one{1, 1};
    EXPECT_FALSE(Polyline(c.dc, &one, 1));
}

// An independent statement of the fill rule for a triangle: a pixel is in
// when its point is strictly inside, or on a top edge (horizontal, inside
// below it) or a left edge (inside to its right).
bool InTriangle(POINT a, POINT b, POINT c, int x, int y) {
    // Twice the signed area, in 64 bits so that the products cannot overflow. Zero means the
    // corners lie on one line and no pixel is inside.
    long long area = static_cast<long long>(b.x - a.x) * (c.y - a.y) - static_cast<long long>(b.y - a.y) * (c.x - a.x);
    if (area == 0) return false;
    if (area < 0) std::swap(b, c);  // make the inside positive for every edge
    POINT v[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        POINT p = v[i], q = v[(i + 1) % 3];
        // Positive when the point lies on the inner side of edge p to q, zero when it is exactly
        // on the edge's line.
        long long e = static_cast<long long>(q.x - p.x) * (y - p.y) - static_cast<long long>(q.y - p.y) * (x - p.x);
        if (e < 0) return false;
        if (e == 0) {
            // With y growing downwards and the inside positive, a top edge runs right and a left
            // edge runs up. For (34,32), (32,38), (30,32), row 32 is the top edge: x = 30 to 33
            // are in, while 34 lies on the right edge and is out.
            bool topOrLeft = p.y == q.y ? q.x > p.x : q.y < p.y;
            if (!topOrLeft) return false;
        }
    }
    return true;
}

TEST(GdiPolygon, ClockHandTrianglesFillByTheEdgeRules) {
    // The hands of a clock of radius 32 centred at (32, 32): the minute hand
    // at 0 and the hour hand at three o'clock, tip and tail triangles each.
    const POINT triangles[4][3] = {
        {{34, 32}, {32, 5}, {30, 32}},
        {{34, 32}, {32, 38}, {30, 32}},
        {{32, 34}, {51, 32}, {32, 30}},
        {{32, 34}, {28, 32}, {32, 30}},
    };
    const COLORREF fill = RGB(0x7A, 0x84, 0xD0), outline = RGB(0xC0, 0xC0, 0xFF);
    for (const auto& t : triangles) {
        // Fill alone (null pen) against the rule.
        Canvas c(64, 64);
        c.Clear(kWhite);
        HBRUSH brush = CreateSolidBrush(fill);
        SelectObject(c.dc, brush);
        SelectObject(c.dc, GetStockObject(NULL_PEN));
        ASSERT_TRUE(Polygon(c.dc, t, 3));
        int filled = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                bool in = InTriangle(t[0], t[1], t[2], x, y);
                filled += in;
                ASSERT_EQ(c.At(x, y), in ? fill : kWhite) << x << "," << y;
            }
        // Guards against a triangle for which both the rule and the drawing are empty, which would
        // match trivially.
        EXPECT_GT(filled, 0);
        // With the pen, the outline covers the three corners and the base line.
        HPEN pen = CreatePen(PS_SOLID, 1, outline);
        SelectObject(c.dc, pen);
        Polygon(c.dc, t, 3);
        for (const POINT& p : t) EXPECT_EQ(c.At(p.x, p.y), outline) << p.x << "," << p.y;
        // The midpoint of the edge from the last corner back to the first, which Polygon has to
        // close by itself since the array does not repeat the first point.
        POINT mid{(t[0].x + t[2].x) / 2, (t[0].y + t[2].y) / 2};
        EXPECT_EQ(c.At(mid.x, mid.y), outline);
        // The handles returned by SelectObject were not kept, so stock objects take the place of
        // the pen and brush before these are deleted.
        SelectObject(c.dc, GetStockObject(BLACK_PEN));
        SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(pen);
        DeleteObject(brush);
    }
}

TEST(GdiPolygon, AlternateModeLeavesTheOverlapOfASelfCrossingOutlineEmpty) {
    Canvas c(20, 20);
    c.Clear(kWhite);
    HBRUSH brush = CreateSolidBrush(kInk);
    SelectObject(c.dc, brush);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    // Two overlapping squares traced as one outline: (2..12) and (6..16).
    POINT path[] = {{2, 2}, {12, 2}, {12, 12}, {2, 12}, {2, 2}, {6, 6}, {16, 6}, {16, 16}, {6, 16}, {6, 6}};
    // Relies on alternate being the fill mode of a new device context.
    ASSERT_TRUE(Polygon(c.dc, path, 10));
    EXPECT_EQ(c.At(3, 3), kInk);
    EXPECT_EQ(c.At(9, 9), kWhite);  // covered twice
    EXPECT_EQ(c.At(15, 15), kInk);
    EXPECT_EQ(c.At(16, 15), kWhite);  // right edge out
    SetPolyFillMode(c.dc, WINDING);
    Polygon(c.dc, path, 10);
    EXPECT_EQ(c.At(9, 9), kInk);
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(brush);
}

TEST(GdiRop2, XorTwiceRestoresAndCopyPenIsTheDefault) {
    Canvas c(8, 4, 16);
    // These channel values fit 5-6-5 without loss, so the pixel can be compared with the same RGB
    // value after the round trip.
    c.Clear(RGB(0x40, 0x80, 0xC0));
    EXPECT_EQ(GetROP2(c.dc), R2_COPYPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0xF8, 0x00, 0xF8));
    SelectObject(c.dc, pen);
    POINT line[2] = {{0, 1}, {8, 1}};
    // SetROP2 returns the mode it replaces. XOR with the pen turns red 0x40 into 0xB8, and a
    // second pass turns it back.
    EXPECT_EQ(SetROP2(c.dc, R2_XORPEN), R2_COPYPEN);
    Polyline(c.dc, line, 2);
    EXPECT_NE(c.At(3, 1), RGB(0x40, 0x80, 0xC0));
    Polyline(c.dc, line, 2);
    EXPECT_EQ(c.At(3, 1), RGB(0x40, 0x80, 0xC0));
    // Valid modes run from 1 to 16; anything else is refused with 0.
    EXPECT_EQ(SetROP2(c.dc, 99), 0);
    SetROP2(c.dc, R2_COPYPEN);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

}  // namespace
