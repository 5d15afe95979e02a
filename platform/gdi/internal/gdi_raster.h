// Scan conversion shared by the shape, text and blit units.
#pragma once

#include <vector>

#include "platform/gdi/internal/gdi_internal.h"

namespace hs::gdi {

// A pixel rectangle that lies inside the surface (possibly empty).
struct Clip {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
};
Clip SurfaceClip(const Surface& s);
Clip Intersect(const Clip& a, const RECT& r);

// The bits of a native value that carry colour: raster operations and
// colour comparisons look at these only.
inline uint32_t RopMask(const Surface& s) {
    return s.bpp >= 16 ? (s.masks[0] | s.masks[1] | s.masks[2]) : s.NativeMask();
}

// Pixels [x0, x1) of row y, clipped, combined with `native` by the pen
// raster operation.
void FillSpan(Surface& s, const Clip& clip, int y, int x0, int x1, uint32_t native, int rop2);
// Every pixel of the box (already clipped to the surface) set to `native`.
void FillBox(Surface& s, const Clip& box, uint32_t native);

// A polygon in 24.8 fixed point. Pixel (x, y) is inside when the point
// (x, y) is, with left and top edges in and right and bottom edges out.
struct FixedPoint {
    int64_t x, y;
};
inline constexpr int64_t kFixedOne = 256;
// Calls span(y, x0, x1) for every covered run of every row inside `clip`.
template <class SpanFn>
void ScanPolygon(const std::vector<FixedPoint>& points, bool winding, const Clip& clip, SpanFn span);

// Marks the pixels of a polygon in a coverage mask over `clip`.
class CoverageMask {
public:
    explicit CoverageMask(const Clip& area);
    void AddPolygon(const std::vector<FixedPoint>& points);
    void AddDisc(double cx, double cy, double radius);
    // Applies `native` by the raster operation to every covered pixel.
    void Paint(Surface& s, uint32_t native, int rop2) const;

private:
    Clip m_area;
    int m_width = 0;
    std::vector<uint8_t> m_bits;
};

// The pixels of a one-pixel line from a to b, leaving out b, inside clip.
void DrawThinLine(Surface& s, const Clip& clip, POINT a, POINT b, uint32_t native, int rop2);
// A wide pen's outline of a path (segments with round joins and caps).
void DrawWidePath(Surface& s, const Clip& clip, const POINT* points, int count, bool closed, int width,
                  uint32_t native, int rop2);

// ---------------------------------------------------------------------------

namespace detail {
struct Crossing {
    int64_t x;  // first pixel column at or right of the crossing
    int dir;
};
int64_t CeilDiv(__int128 num, __int128 den);
}  // namespace detail

template <class SpanFn>
void ScanPolygon(const std::vector<FixedPoint>& points, bool winding, const Clip& clip, SpanFn span) {
    size_t n = points.size();
    if (n < 3 || clip.Empty()) return;
    int64_t minY = points[0].y, maxY = points[0].y;
    for (const FixedPoint& p : points) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    int64_t firstRow = std::max<int64_t>(clip.top, detail::CeilDiv(minY, kFixedOne));
    int64_t endRow = std::min<int64_t>(clip.bottom, detail::CeilDiv(maxY, kFixedOne));
    std::vector<detail::Crossing> crossings;
    for (int64_t row = firstRow; row < endRow; ++row) {
        int64_t Y = row * kFixedOne;
        crossings.clear();
        for (size_t i = 0; i < n; ++i) {
            const FixedPoint& a = points[i];
            const FixedPoint& b = points[(i + 1) % n];
            if (a.y == b.y) continue;
            const FixedPoint& lo = a.y < b.y ? a : b;
            const FixedPoint& hi = a.y < b.y ? b : a;
            // Top end in, bottom end out.
            if (Y < lo.y || Y >= hi.y) continue;
            __int128 num = static_cast<__int128>(lo.x) * (hi.y - lo.y) + static_cast<__int128>(Y - lo.y) * (hi.x - lo.x);
            __int128 den = static_cast<__int128>(hi.y - lo.y) * kFixedOne;
            crossings.push_back({detail::CeilDiv(num, den), a.y < b.y ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const detail::Crossing& l, const detail::Crossing& r) { return l.x < r.x; });
        int count = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            count += winding ? crossings[i].dir : 1;
            bool inside = winding ? count != 0 : (count & 1) != 0;
            if (!inside) continue;
            int64_t x0 = std::max<int64_t>(crossings[i].x, clip.left);
            int64_t x1 = std::min<int64_t>(crossings[i + 1].x, clip.right);
            if (x0 < x1) span(static_cast<int>(row), static_cast<int>(x0), static_cast<int>(x1));
        }
    }
}

}  // namespace hs::gdi
