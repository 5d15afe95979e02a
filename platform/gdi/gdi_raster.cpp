// Scan conversion: spans, polygons, coverage masks, thin and wide lines.
#include "platform/gdi/internal/gdi_raster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// Pixels are stored little-endian (B, G, R, 0 for 32 bits), as DIBs are.
static_assert(std::endian::native == std::endian::little);

namespace hs::gdi {

namespace detail {
int64_t CeilDiv(__int128 num, __int128 den) {
    if (den < 0) {
        num = -num;
        den = -den;
    }
    __int128 q = num / den;
    if (num % den != 0 && num > 0) ++q;
    // Results far outside any surface are clamped; callers clip them anyway.
    const __int128 limit = static_cast<__int128>(1) << 40;
    if (q > limit) q = limit;
    if (q < -limit) q = -limit;
    return static_cast<int64_t>(q);
}
}  // namespace detail

namespace {
int64_t FloorDiv(__int128 num, __int128 den) {
    if (den < 0) {
        num = -num;
        den = -den;
    }
    __int128 q = num / den;
    if (num % den != 0 && num < 0) --q;
    return static_cast<int64_t>(q);
}
}  // namespace

Clip SurfaceClip(const Surface& s) { return Clip{0, 0, s.width, s.height}; }

Clip Intersect(const Clip& a, const RECT& r) {
    Clip c{std::max(a.left, static_cast<int>(r.left)), std::max(a.top, static_cast<int>(r.top)),
           std::min(a.right, static_cast<int>(r.right)), std::min(a.bottom, static_cast<int>(r.bottom))};
    if (c.Empty()) c = Clip{};
    return c;
}

void FillSpan(Surface& s, const Clip& clip, int y, int x0, int x1, uint32_t native, int rop2) {
    if (y < clip.top || y >= clip.bottom) return;
    x0 = std::max(x0, clip.left);
    x1 = std::min(x1, clip.right);
    if (x0 >= x1) return;
    if (rop2 == R2_COPYPEN) {
        uint8_t* row = s.Row(y);
        switch (s.bpp) {
            case 32: {
                uint32_t v = native;  // colour bits only: the unused byte stays 0
                uint8_t* p = row + 4 * static_cast<size_t>(x0);
                for (int x = x0; x < x1; ++x, p += 4) std::memcpy(p, &v, 4);
                return;
            }
            case 16: {
                uint16_t v = static_cast<uint16_t>(native);
                uint8_t* p = row + 2 * static_cast<size_t>(x0);
                for (int x = x0; x < x1; ++x, p += 2) std::memcpy(p, &v, 2);
                return;
            }
            case 8: std::fill(row + x0, row + x1, static_cast<uint8_t>(native)); return;
            default:
                for (int x = x0; x < x1; ++x) s.PutNative(x, y, native);
                return;
        }
    }
    uint32_t mask = RopMask(s);
    for (int x = x0; x < x1; ++x) s.PutNative(x, y, ApplyRop2(rop2, native, s.GetNative(x, y), mask));
}

void FillBox(Surface& s, const Clip& box, uint32_t native) {
    for (int y = box.top; y < box.bottom; ++y) FillSpan(s, box, y, box.left, box.right, native, R2_COPYPEN);
}

CoverageMask::CoverageMask(const Clip& area) : m_area(area) {
    if (m_area.Empty()) return;
    m_width = m_area.right - m_area.left;
    m_bits.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_area.bottom - m_area.top), 0);
}

void CoverageMask::AddPolygon(const std::vector<FixedPoint>& points) {
    if (m_bits.empty()) return;
    ScanPolygon(points, true, m_area, [this](int y, int x0, int x1) {
        uint8_t* row = m_bits.data() + static_cast<size_t>(y - m_area.top) * m_width;
        std::fill(row + (x0 - m_area.left), row + (x1 - m_area.left), 1);
    });
}

void CoverageMask::AddDisc(double cx, double cy, double radius) {
    if (m_bits.empty() || radius <= 0) return;
    int y0 = std::max(m_area.top, static_cast<int>(std::ceil(cy - radius)));
    int y1 = std::min(m_area.bottom - 1, static_cast<int>(std::floor(cy + radius)));
    for (int y = y0; y <= y1; ++y) {
        double dy = y - cy;
        double h2 = radius * radius - dy * dy;
        if (h2 < 0) continue;
        double half = std::sqrt(h2) + 1e-9;
        int x0 = std::max(m_area.left, static_cast<int>(std::ceil(cx - half)));
        int x1 = std::min(m_area.right - 1, static_cast<int>(std::floor(cx + half)));
        if (x0 > x1) continue;
        uint8_t* row = m_bits.data() + static_cast<size_t>(y - m_area.top) * m_width;
        std::fill(row + (x0 - m_area.left), row + (x1 - m_area.left) + 1, 1);
    }
}

void CoverageMask::Paint(Surface& s, uint32_t native, int rop2) const {
    if (m_bits.empty()) return;
    for (int y = m_area.top; y < m_area.bottom; ++y) {
        const uint8_t* row = m_bits.data() + static_cast<size_t>(y - m_area.top) * m_width;
        int x = 0;
        while (x < m_width) {
            if (!row[x]) {
                ++x;
                continue;
            }
            int start = x;
            while (x < m_width && row[x]) ++x;
            FillSpan(s, m_area, y, m_area.left + start, m_area.left + x, native, rop2);
        }
    }
}

void DrawThinLine(Surface& s, const Clip& clip, POINT a, POINT b, uint32_t native, int rop2) {
    if (clip.Empty()) return;
    int64_t dx = static_cast<int64_t>(b.x) - a.x;
    int64_t dy = static_cast<int64_t>(b.y) - a.y;
    if (dx == 0 && dy == 0) return;
    if (dy == 0) {
        // The walk below gives a horizontal line the pixels from a up to b
        // (b left out) in a's row: one span, filled a row at a time.
        const int64_t from = dx > 0 ? a.x : int64_t(b.x) + 1;
        const int64_t to = dx > 0 ? b.x : int64_t(a.x) + 1;
        const int x0 = static_cast<int>(std::clamp<int64_t>(from, clip.left, clip.right));
        const int x1 = static_cast<int>(std::clamp<int64_t>(to, clip.left, clip.right));
        FillSpan(s, clip, a.y, x0, x1, native, rop2);
        return;
    }
    bool xMajor = std::llabs(dx) >= std::llabs(dy);
    // Walk the major axis one pixel at a time from a, leaving out b; the minor
    // coordinate is the line's value rounded, halves rounding down-right.
    int64_t major0 = xMajor ? a.x : a.y;
    int64_t minor0 = xMajor ? a.y : a.x;
    int64_t len = xMajor ? std::llabs(dx) : std::llabs(dy);
    int64_t step = (xMajor ? dx : dy) > 0 ? 1 : -1;
    int64_t slopeNum = xMajor ? dy : dx;
    int64_t lo = xMajor ? clip.left : clip.top;
    int64_t hi = xMajor ? clip.right : clip.bottom;  // exclusive
    // k in [0, len) with major0 + step * k in [lo, hi).
    int64_t kFirst, kEnd;
    if (step > 0) {
        kFirst = lo - major0;
        kEnd = hi - major0;
    } else {
        kFirst = major0 - hi + 1;
        kEnd = major0 - lo + 1;
    }
    kFirst = std::max<int64_t>(kFirst, 0);
    kEnd = std::min<int64_t>(kEnd, len);
    uint32_t mask = RopMask(s);
    if (kFirst >= kEnd) return;
    // The minor offset floor((2 k slope + len) / (2 len)) carried from pixel to
    // pixel as a quotient and a remainder in [0, 2 len): the step moves the
    // remainder by at most 2 len, so one correction keeps it in range.
    const int64_t den = 2 * len;
    const __int128 start = static_cast<__int128>(2) * kFirst * slopeNum + len;
    int64_t quotient = FloorDiv(start, den);
    int64_t remainder = static_cast<int64_t>(start - static_cast<__int128>(quotient) * den);
    for (int64_t k = kFirst; k < kEnd; ++k) {
        if (k > kFirst) {
            remainder += 2 * slopeNum;
            if (remainder >= den) {
                remainder -= den;
                ++quotient;
            } else if (remainder < 0) {
                remainder += den;
                --quotient;
            }
        }
        int64_t major = major0 + step * k;
        int64_t minor = minor0 + quotient;
        int64_t x = xMajor ? major : minor;
        int64_t y = xMajor ? minor : major;
        if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) continue;
        int xi = static_cast<int>(x), yi = static_cast<int>(y);
        s.PutNative(xi, yi, rop2 == R2_COPYPEN ? native : ApplyRop2(rop2, native, s.GetNative(xi, yi), mask));
    }
}

namespace {
FixedPoint ToFixed(double x, double y) {
    return FixedPoint{static_cast<int64_t>(std::llround(x * kFixedOne)), static_cast<int64_t>(std::llround(y * kFixedOne))};
}
}  // namespace

void DrawWidePath(Surface& s, const Clip& clip, const POINT* points, int count, bool closed, int width,
                  uint32_t native, int rop2) {
    if (count < 1 || clip.Empty()) return;
    int64_t minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (int i = 1; i < count; ++i) {
        minX = std::min<int64_t>(minX, points[i].x);
        maxX = std::max<int64_t>(maxX, points[i].x);
        minY = std::min<int64_t>(minY, points[i].y);
        maxY = std::max<int64_t>(maxY, points[i].y);
    }
    RECT box{static_cast<LONG>(std::max<int64_t>(minX - width, INT32_MIN)),
             static_cast<LONG>(std::max<int64_t>(minY - width, INT32_MIN)),
             static_cast<LONG>(std::min<int64_t>(maxX + width + 1, INT32_MAX)),
             static_cast<LONG>(std::min<int64_t>(maxY + width + 1, INT32_MAX))};
    Clip area = Intersect(clip, box);
    if (area.Empty()) return;
    CoverageMask mask(area);
    // An even width has no middle pixel: the pen is centred half a pixel up
    // and left, so a 2-pixel line along y = 9 covers rows 8 and 9.
    double offset = (width % 2 == 0) ? -0.5 : 0.0;
    double half = width / 2.0;
    int segments = closed ? count : count - 1;
    for (int i = 0; i < segments; ++i) {
        POINT a = points[i];
        POINT b = points[(i + 1) % count];
        double dx = static_cast<double>(b.x) - a.x;
        double dy = static_cast<double>(b.y) - a.y;
        double len = std::hypot(dx, dy);
        if (len == 0) continue;
        double nx = -dy / len * half, ny = dx / len * half;
        double ax = a.x + offset, ay = a.y + offset, bx = b.x + offset, by = b.y + offset;
        mask.AddPolygon({ToFixed(ax + nx, ay + ny), ToFixed(bx + nx, by + ny), ToFixed(bx - nx, by - ny),
                         ToFixed(ax - nx, ay - ny)});
    }
    // Round joins and caps.
    for (int i = 0; i < count; ++i) mask.AddDisc(points[i].x + offset, points[i].y + offset, half);
    mask.Paint(s, native, rop2);
}

}  // namespace hs::gdi
