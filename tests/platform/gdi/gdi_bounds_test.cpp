// Nothing writes outside a surface: every drawing call, with coordinates
// around and far beyond the edges (up to the 32-bit limits), on small
// surfaces of every depth. A write before or far past the pixel memory is
// caught by the sanitizers; one into a row's padding, or just past the last
// row, lands in memory the allocation owns, so the test looks there itself.
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/gdi/gdi_test_support.h"

using gdi_test::Canvas;

namespace {

// Bytes the surface's memory runs on past its last row (the section is made
// with a larger stated image size, which it then holds).
constexpr int kGuardBytes = 64;

int RowBytes(int width, int bpp) { return (width * bpp + 31) / 32 * 4; }

// A zeroed DIB section of `bpp` followed by kGuardBytes of its own memory.
class GuardedSurface {
public:
    GuardedSurface(int width, int height, int bpp, bool bottomUp)
        : m_width(width), m_height(height), m_bpp(bpp), m_info(Canvas::Info(width, height, bpp, {}, bottomUp)) {
        reinterpret_cast<BITMAPINFOHEADER*>(m_info.data())->biSizeImage =
            static_cast<DWORD>(RowBytes(width, bpp) * height + kGuardBytes);
        m_surface.emplace(reinterpret_cast<const BITMAPINFO*>(m_info.data()));
    }
    HDC dc() const { return m_surface->dc(); }
    bool HasMemory() const { return m_surface->Bits() != nullptr; }

    // Where the first set bit outside the pixels is (a row's padding past its
    // last pixel, whose bits fill each byte from the top, or the guard bytes),
    // or empty when every such bit is still clear.
    std::string FirstWriteOutside() const {
        const auto* bytes = static_cast<const uint8_t*>(m_surface->Bits());
        const int rowBytes = RowBytes(m_width, m_bpp);
        for (int row = 0; row < m_height; ++row)
            for (int bit = m_width * m_bpp; bit < rowBytes * 8; ++bit)
                if (bytes[row * rowBytes + bit / 8] & (0x80 >> (bit % 8)))
                    return Where("padding of memory row", row, bit / 8);
        for (int i = 0; i < kGuardBytes; ++i)
            if (bytes[m_height * rowBytes + i]) return Where("guard bytes past the rows", 0, i);
        return {};
    }

private:
    static std::string Where(const char* area, int row, int byte) {
        std::ostringstream text;
        text << area << " " << row << ", byte " << byte;
        return text.str();
    }

    int m_width, m_height, m_bpp;
    std::vector<uint8_t> m_info;
    std::optional<hs_test::Surface> m_surface;
};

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
            GuardedSurface c(size, size + 1, bpp, size == 3);
            ASSERT_TRUE(c.HasMemory()) << bpp << " bits, size " << size;
            SelectObject(c.dc(), font);
            for (int round = 0; round < 60; ++round) {
                HPEN pen = CreatePen(PS_SOLID, static_cast<int>(random() % 9), RGB(random(), random(), random()));
                HBRUSH brush = CreateSolidBrush(RGB(random(), random(), random()));
                HGDIOBJ oldPen = SelectObject(c.dc(), pen);
                HGDIOBJ oldBrush = SelectObject(c.dc(), brush);
                SetROP2(c.dc(), 1 + static_cast<int>(random() % 16));
                POINT points[5];
                for (POINT& p : points) p = POINT{coord(), coord()};
                RECT r{coord(), coord(), coord(), coord()};
                switch (round % 6) {
                    case 0: Polyline(c.dc(), points, 2 + static_cast<int>(random() % 4)); break;
                    case 1: Polygon(c.dc(), points, 3 + static_cast<int>(random() % 3)); break;
                    case 2: FillRect(c.dc(), &r, brush); Rectangle(c.dc(), r.left, r.top, r.right, r.bottom); break;
                    case 3: SetBkMode(c.dc(), OPAQUE); DrawTextW(c.dc(), u"Wg&j \u4e2d", -1, &r, static_cast<UINT>(random() % 64)); break;
                    case 4:
                        TransparentImage(c.dc(), r.left, r.top, r.right, r.bottom, source.bitmap, 0, 0, 7, 5, 0);
                        StretchBlt(c.dc(), r.left, r.top, r.right, r.bottom, source.dc, points[0].x, points[0].y, 3, 3, SRCCOPY);
                        break;
                    default:
                        SetPixel(c.dc(), points[0].x, points[0].y, 0);
                        MoveToEx(c.dc(), points[1].x, points[1].y, nullptr);
                        LineTo(c.dc(), points[2].x, points[2].y);
                        break;
                }
                SelectObject(c.dc(), oldPen);
                SelectObject(c.dc(), oldBrush);
                DeleteObject(pen);
                DeleteObject(brush);
                const std::string outside = c.FirstWriteOutside();
                EXPECT_EQ(outside, "") << bpp << " bits, size " << size << ", round " << round;
                if (!outside.empty()) break;
            }
            SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
        }
    DeleteObject(font);
}

}  // namespace
