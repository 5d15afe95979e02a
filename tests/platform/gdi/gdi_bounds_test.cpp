// Nothing writes outside a surface: every drawing call, with coordinates
// around and far beyond the edges (up to the 32-bit limits), on small
// surfaces of every depth. The sanitizers catch any stray write or overflow.
#include <random>

#include "tests/platform/gdi/gdi_test_support.h"

using gdi_test::Canvas;

namespace {

TEST(GdiBounds, RandomCallsStayInsideSmallSurfacesOfEveryDepth) {
    std::mt19937 random(20261222);
    auto coord = [&] {
        switch (random() % 8) {
            case 0: return static_cast<int>(random());  // anywhere in 32 bits
            case 1: return INT32_MIN;
            case 2: return INT32_MAX;
            default: return static_cast<int>(random() % 60) - 20;
        }
    };
    LOGFONTW lf{};
    lf.lfHeight = -9;
    HFONT font = CreateFontIndirectW(&lf);
    Canvas source(7, 5, 8);
    for (int bpp : {1, 4, 8, 16, 24, 32})
        for (int size : {1, 3, 17}) {
            Canvas c(size, size + 1, bpp, {}, size == 3);
            SelectObject(c.dc, font);
            for (int round = 0; round < 60; ++round) {
                HPEN pen = CreatePen(PS_SOLID, static_cast<int>(random() % 9), RGB(random(), random(), random()));
                HBRUSH brush = CreateSolidBrush(RGB(random(), random(), random()));
                HGDIOBJ oldPen = SelectObject(c.dc, pen);
                HGDIOBJ oldBrush = SelectObject(c.dc, brush);
                SetROP2(c.dc, 1 + static_cast<int>(random() % 16));
                POINT points[5];
                for (POINT& p : points) p = POINT{coord(), coord()};
                RECT r{coord(), coord(), coord(), coord()};
                switch (round % 6) {
                    case 0: Polyline(c.dc, points, 2 + static_cast<int>(random() % 4)); break;
                    case 1: Polygon(c.dc, points, 3 + static_cast<int>(random() % 3)); break;
                    case 2: FillRect(c.dc, &r, brush); Rectangle(c.dc, r.left, r.top, r.right, r.bottom); break;
                    case 3: SetBkMode(c.dc, OPAQUE); DrawTextW(c.dc, u"Wg&j \u4e2d", -1, &r, static_cast<UINT>(random() % 64)); break;
                    case 4:
                        TransparentImage(c.dc, r.left, r.top, r.right, r.bottom, source.bitmap, 0, 0, 7, 5, 0);
                        StretchBlt(c.dc, r.left, r.top, r.right, r.bottom, source.dc, points[0].x, points[0].y, 3, 3, SRCCOPY);
                        break;
                    default:
                        SetPixel(c.dc, points[0].x, points[0].y, 0);
                        MoveToEx(c.dc, points[1].x, points[1].y, nullptr);
                        LineTo(c.dc, points[2].x, points[2].y);
                        break;
                }
                SelectObject(c.dc, oldPen);
                SelectObject(c.dc, oldBrush);
                DeleteObject(pen);
                DeleteObject(brush);
            }
            SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
        }
    DeleteObject(font);
}

}  // namespace
