// Blits between bitmaps: TransparentImage, BitBlt, StretchBlt.
#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <string>

#include "platform/gdi/internal/gdi_blit.h"
#include "platform/gdi/internal/gdi_raster.h"
#include "platform/gdi/internal/gdi_rows.h"
#include "platform/gdi/internal/gdi_scale.h"

namespace hs::gdi {

std::shared_ptr<Surface> SourceSurface(HANDLE source) {
    hs::HandleKind kind = hs::HandleKind::Any;
    std::shared_ptr<HandleObject> found = hs::LookupHandleAndKind(source, &kind);
    switch (kind) {
        case hs::HandleKind::DeviceContext: {
            auto dc = AsGdiObject<DeviceContext>(std::move(found));
            return dc ? dc->bitmap : nullptr;
        }
        case hs::HandleKind::Bitmap: return AsGdiObject<Surface>(std::move(found));
        default: return nullptr;
    }
}

int SourceScale(HANDLE source) {
    if (hs::KindOfHandle(source) != hs::HandleKind::DeviceContext) return 1;
    auto dc = LookupDC(source);
    return dc ? dc->scale : 1;
}

bool SameFormat(const Surface& a, const Surface& b) {
    if (a.bpp != b.bpp) return false;
    if (a.bpp <= 8) {
        if (a.palette.size() != b.palette.size()) return false;
        for (size_t i = 0; i < a.palette.size(); ++i) {
            const RGBQUAD &p = a.palette[i], &q = b.palette[i];
            if (p.rgbRed != q.rgbRed || p.rgbGreen != q.rgbGreen || p.rgbBlue != q.rgbBlue) return false;
        }
        return true;
    }
    return a.masks[0] == b.masks[0] && a.masks[1] == b.masks[1] && a.masks[2] == b.masks[2];
}

int64_t NearestSource(int64_t destOffset, int64_t destSize, int64_t srcSize) {
    // Unscaled (an icon at its own size, the usual case), the source pixel is
    // the destination's own, which the division below gives too but slowly.
    if (destSize == srcSize && destOffset >= 0) return destOffset;
    // The source pixel under the centre of the destination pixel.
    return ((2 * destOffset + 1) * srcSize) / (2 * destSize);
}

bool SourceRectInside(const Surface& s, int x, int y, int cx, int cy) {
    return x >= 0 && y >= 0 && cx > 0 && cy > 0 && static_cast<int64_t>(x) + cx <= s.width &&
           static_cast<int64_t>(y) + cy <= s.height;
}

}  // namespace hs::gdi

using namespace hs::gdi;

namespace {

bool RopUsesSource(DWORD rop) { return rop != BLACKNESS && rop != WHITENESS && rop != PATCOPY && rop != DSTINVERT; }

bool KnownRop(DWORD rop) {
    switch (rop) {
        case SRCCOPY: case SRCPAINT: case SRCAND: case SRCINVERT: case NOTSRCCOPY: case DSTINVERT:
        case PATCOPY: case BLACKNESS: case WHITENESS: return true;
        default: return false;
    }
}

uint32_t ApplyRop3(DWORD rop, uint32_t s, uint32_t d, uint32_t p, uint32_t mask) {
    uint32_t r;
    switch (rop) {
        case SRCPAINT: r = s | d; break;
        case SRCAND: r = s & d; break;
        case SRCINVERT: r = s ^ d; break;
        case NOTSRCCOPY: r = ~s; break;
        case DSTINVERT: r = ~d; break;
        case PATCOPY: r = p; break;
        case BLACKNESS: r = 0; break;
        case WHITENESS: r = 0xFFFFFFFFu; break;
        default: r = s; break;
    }
    return r & mask;
}

// A 32-bit pixel as GetNative / PutNative see it, read and written in place:
// the common 32-bit to 32-bit copy then needs no call per pixel.
inline uint32_t Load32(const uint8_t* row, int64_t x) {
    const uint8_t* p = row + 4 * x;
    return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void Store32(uint8_t* row, int64_t x, uint32_t v) {
    uint8_t* p = row + 4 * x;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Writes one destination row from `values` (the source pixels of its
// columns): `put(value, under, &out)` gives the pixel, or false to leave it.
// Columns whose source lies outside the source's `width` are left alone. The
// destination's depth is asked once per row, not per pixel.
template <class Put>
void WriteRow(Surface& dest, int y, int left, const std::vector<int64_t>& columns, const std::vector<uint32_t>& values,
              int width, Put put) {
    uint8_t* row = dest.Row(y);
    const size_t count = columns.size();
    uint32_t out = 0;
    if (dest.bpp == 16) {
        for (size_t i = 0; i < count; ++i) {
            if (columns[i] < 0 || columns[i] >= width) continue;
            uint8_t* p = row + 2 * (static_cast<size_t>(left) + i);
            if (!put(values[i], uint32_t(p[0]) | (uint32_t(p[1]) << 8), &out)) continue;
            p[0] = static_cast<uint8_t>(out);
            p[1] = static_cast<uint8_t>(out >> 8);
        }
        return;
    }
    if (dest.bpp == 32) {
        for (size_t i = 0; i < count; ++i) {
            if (columns[i] < 0 || columns[i] >= width) continue;
            const int64_t x = left + static_cast<int64_t>(i);
            if (put(values[i], Load32(row, x), &out)) Store32(row, x, out);
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        if (columns[i] < 0 || columns[i] >= width) continue;
        const int x = left + static_cast<int>(i);
        if (put(values[i], dest.GetNative(x, y), &out)) dest.PutNative(x, y, out);
    }
}

// A paletted pixel read in place, at a depth fixed for the whole row.
template <int Bits>
uint32_t IndexAt(const uint8_t* row, size_t x) {
    if constexpr (Bits == 1) return uint32_t(row[x >> 3] >> (7 - (x & 7))) & 1u;
    if constexpr (Bits == 4) return (x & 1) ? uint32_t(row[x >> 1] & 0x0Fu) : uint32_t(row[x >> 1] >> 4);
    return row[x];
}

// What each value of a paletted source becomes on the destination, and
// whether it is left out: asked once per blit for the few values the depth
// holds, not per pixel. Kept in the blit's own frame, so that the row loop's
// byte stores cannot be taken to change them.
struct IndexedValues {
    std::array<uint32_t, 256> native;
    std::array<bool, 256> leftOut;

    // Every value beyond the `listed` entries of the palette reads as the
    // same black, so it is asked once for all of them.
    template <class Skip>
    void Resolve(int bits, size_t listed, NativeConverter& convert, Skip& skip) {
        const uint32_t count = bits >= 8 ? 256u : 1u << bits;
        const uint32_t asked = static_cast<uint32_t>(std::min<size_t>(count, listed + 1));
        for (uint32_t v = 0; v < asked; ++v) {
            leftOut[v] = skip(v);
            native[v] = convert(v);
        }
        for (uint32_t v = asked; v < count; ++v) {
            leftOut[v] = leftOut[asked - 1];
            native[v] = native[asked - 1];
        }
    }
};

// A 16-bit pixel read and written in place, as WriteRow does.
inline uint32_t Load16(const uint8_t* row, int64_t x) {
    const uint8_t* p = row + 2 * x;
    return p[0] | (uint32_t(p[1]) << 8);
}

inline void Store16(uint8_t* row, int64_t x, uint32_t v) {
    uint8_t* p = row + 2 * x;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// One pixel of a paletted source's value v. A left-out pixel is written back
// as it was rather than skipped: a picture's transparent pixels come and go
// too irregularly for a branch.
template <int DestBits, class Combine>
void PutIndexed(uint8_t* destRow, int64_t x, uint32_t v, const IndexedValues& values, Combine& combine) {
    if constexpr (DestBits == 16) {
        const uint32_t under = Load16(destRow, x);
        const uint32_t out = combine(values.native[v], under);
        Store16(destRow, x, values.leftOut[v] ? under : out);
    } else {
        const uint32_t under = Load32(destRow, x);
        const uint32_t out = combine(values.native[v], under);
        Store32(destRow, x, values.leftOut[v] ? under : out);
    }
}

// One destination row of a paletted source onto a 16- or 32-bit destination
// (icons on the screen), without the row of native values in between: the
// same pixels as ReadRowNative and WriteRow give, in one loop.
template <int Bits, int DestBits, class Combine>
void IndexedRow(uint8_t* destRow, int left, const uint8_t* srcRow, int srcWidth, const int64_t* columns, size_t count,
                const IndexedValues& values, Combine& combine) {
    for (size_t i = 0; i < count; ++i) {
        const int64_t sx = columns[i];
        if (sx < 0 || sx >= srcWidth) continue;
        const uint32_t v = IndexAt<Bits>(srcRow, static_cast<size_t>(sx));
        PutIndexed<DestBits>(destRow, left + static_cast<int64_t>(i), v, values, combine);
    }
}

// IndexedRow for an unscaled row, whose source columns run on one by one
// from `sx`, all inside the source: no column to look up or check per pixel.
template <int Bits, int DestBits, class Combine>
void IndexedRun(uint8_t* destRow, int64_t x, const uint8_t* srcRow, int64_t sx, size_t count,
                const IndexedValues& values, Combine& combine) {
    for (size_t i = 0; i < count; ++i, ++x) {
        const uint32_t v = IndexAt<Bits>(srcRow, static_cast<size_t>(sx) + i);
        PutIndexed<DestBits>(destRow, x, v, values, combine);
    }
}

template <int DestBits, class Combine>
void IndexedRowOfDepth(int bits, uint8_t* destRow, int left, const uint8_t* srcRow, int srcWidth,
                       const std::vector<int64_t>& columns, bool unscaled, const IndexedValues& values,
                       Combine& combine) {
    const int64_t* cols = columns.data();
    const size_t count = columns.size();
    if (unscaled && count > 0) {
        // The destination columns whose source lies inside the source's width.
        const int64_t skipped = std::clamp<int64_t>(-cols[0], 0, static_cast<int64_t>(count));
        const int64_t end = std::clamp<int64_t>(srcWidth - cols[0], skipped, static_cast<int64_t>(count));
        const int64_t x = left + skipped, sx = cols[0] + skipped;
        const size_t n = static_cast<size_t>(end - skipped);
        if (bits == 1) IndexedRun<1, DestBits>(destRow, x, srcRow, sx, n, values, combine);
        if (bits == 4) IndexedRun<4, DestBits>(destRow, x, srcRow, sx, n, values, combine);
        if (bits == 8) IndexedRun<8, DestBits>(destRow, x, srcRow, sx, n, values, combine);
        return;
    }
    if (bits == 1) IndexedRow<1, DestBits>(destRow, left, srcRow, srcWidth, cols, count, values, combine);
    if (bits == 4) IndexedRow<4, DestBits>(destRow, left, srcRow, srcWidth, cols, count, values, combine);
    if (bits == 8) IndexedRow<8, DestBits>(destRow, left, srcRow, srcWidth, cols, count, values, combine);
}

// Stretches the source rectangle onto the destination rectangle, nearest
// pixel, clipped to the destination surface; `skip` leaves source pixels out.
template <class Skip, class Combine>
void StretchPixels(Surface& dest, int xd, int yd, int cxd, int cyd, const Surface& src, int xs, int ys, int cxs,
                   int cys, Skip skip, Combine combine) {
    Clip clip = Intersect(SurfaceClip(dest), BoxRect(xd, yd, cxd, cyd));
    if (clip.Empty()) return;
    bool same = SameFormat(dest, src);
    bool direct = src.bpp == 32 && dest.bpp == 32;
    // Paletted sources onto 16 and 32 bits (icons on the screen) in one loop per row.
    const bool indexedRows = (src.bpp == 1 || src.bpp == 4 || src.bpp == 8) && (dest.bpp == 16 || dest.bpp == 32);
    std::vector<int64_t> columns(static_cast<size_t>(clip.right - clip.left));
    std::vector<uint32_t> values(direct || indexedRows ? 0 : columns.size());
    NativeConverter convert(src, dest);
    IndexedValues indexed;  // only for the rows of a paletted source
    if (indexedRows) indexed.Resolve(src.bpp, src.palette.size(), convert, skip);
    // Unscaled across, each column's source is the one before it plus one.
    const bool unscaledX = cxd == cxs;
    for (int x = clip.left; x < clip.right; ++x)
        columns[x - clip.left] = xs + NearestSource(x - static_cast<int64_t>(xd), cxd, cxs);
    for (int y = clip.top; y < clip.bottom; ++y) {
        int64_t sy = ys + NearestSource(y - static_cast<int64_t>(yd), cyd, cys);
        if (sy < 0 || sy >= src.height) continue;
        if (direct) {
            const uint8_t* srcRow = src.Row(static_cast<int>(sy));
            uint8_t* destRow = dest.Row(y);
            for (int x = clip.left; x < clip.right; ++x) {
                int64_t sx = columns[x - clip.left];
                if (sx < 0 || sx >= src.width) continue;
                uint32_t v = Load32(srcRow, sx);
                if (skip(v)) continue;
                uint32_t native = same ? v : dest.ToNative(src.FromNative(v));
                Store32(destRow, x, combine(native, Load32(destRow, x)));
            }
            continue;
        }
        if (indexedRows) {
            const uint8_t* srcRow = src.Row(static_cast<int>(sy));
            uint8_t* destRow = dest.Row(y);
            if (dest.bpp == 16)
                IndexedRowOfDepth<16>(src.bpp, destRow, clip.left, srcRow, src.width, columns, unscaledX, indexed, combine);
            else
                IndexedRowOfDepth<32>(src.bpp, destRow, clip.left, srcRow, src.width, columns, unscaledX, indexed, combine);
            continue;
        }
        ReadRowNative(src, static_cast<int>(sy), columns.data(), columns.size(), values.data());
        WriteRow(dest, y, clip.left, columns, values, src.width, [&](uint32_t v, uint32_t under, uint32_t* out) {
            if (skip(v)) return false;
            *out = combine(same ? v : convert(v), under);
            return true;
        });
    }
}

// Pictures of at most this many pixels a side are icons and pixel art: on a
// scaled device context they are enlarged pixel by pixel, larger pictures
// (photographs, the clock face) smoothly.
constexpr int kLargestBlockyPicture = 32;

bool DrawsSmoothly(const DeviceContext& dc, int cxs, int cys) {
    return dc.scale > 1 && std::max(cxs, cys) > kLargestBlockyPicture;
}

// Stretches the source rectangle onto the destination rectangle by bilinear
// interpolation between the four source pixels around each destination
// pixel's centre (inside the source rectangle). Source pixels that `skip`
// leaves out lend no colour; a destination pixel whose neighbours are mostly
// left out is left out too, so a transparent colour keeps its outline and
// never bleeds into the picture's edge.
template <class Skip>
void SmoothPixels(Surface& dest, int xd, int yd, int cxd, int cyd, const Surface& src, int xs, int ys, int cxs,
                  int cys, Skip skip) {
    Clip clip = Intersect(SurfaceClip(dest), BoxRect(xd, yd, cxd, cyd));
    if (clip.Empty() || cxs <= 0 || cys <= 0) return;
    // The source position (in source pixels, from the rectangle's corner) of a
    // destination pixel's centre, and its two neighbours and the weight of the
    // second, along one axis.
    struct Tap {
        int first, second;
        double weight;
    };
    auto taps = [](int64_t offset, int64_t destSize, int srcSize) {
        double at = (static_cast<double>(offset) + 0.5) * srcSize / static_cast<double>(destSize) - 0.5;
        at = std::clamp(at, 0.0, static_cast<double>(srcSize - 1));
        int first = static_cast<int>(at);
        int second = std::min(first + 1, srcSize - 1);
        return Tap{first, second, at - first};
    };
    std::vector<Tap> columns(static_cast<size_t>(clip.right - clip.left));
    for (int x = clip.left; x < clip.right; ++x) columns[x - clip.left] = taps(x - static_cast<int64_t>(xd), cxd, cxs);
    for (int y = clip.top; y < clip.bottom; ++y) {
        Tap row = taps(y - static_cast<int64_t>(yd), cyd, cys);
        for (int x = clip.left; x < clip.right; ++x) {
            const Tap& col = columns[x - clip.left];
            const int64_t sx[2] = {int64_t(xs) + col.first, int64_t(xs) + col.second};
            const int64_t sy[2] = {int64_t(ys) + row.first, int64_t(ys) + row.second};
            const double wx[2] = {1 - col.weight, col.weight};
            const double wy[2] = {1 - row.weight, row.weight};
            double r = 0, g = 0, b = 0, kept = 0;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    double w = wx[i] * wy[j];
                    // A blit's source rectangle may reach past its bitmap.
                    if (w == 0 || sx[i] < 0 || sy[j] < 0 || sx[i] >= src.width || sy[j] >= src.height) continue;
                    uint32_t v = src.GetNative(static_cast<int>(sx[i]), static_cast<int>(sy[j]));
                    if (skip(v)) continue;
                    COLORREF c = src.FromNative(v);
                    r += w * GetRValue(c);
                    g += w * GetGValue(c);
                    b += w * GetBValue(c);
                    kept += w;
                }
            if (kept < 0.5) continue;
            auto channel = [kept](double sum) { return static_cast<uint8_t>(std::clamp(std::lround(sum / kept), 0L, 255L)); };
            dest.PutNative(x, y, dest.ToNative(RGB(channel(r), channel(g), channel(b))));
        }
    }
}

BOOL Blit(HDC hdc, int x, int y, int cx, int cy, HDC source, int xs, int ys, int cxs, int cys, DWORD rop,
          const char* op) {
    auto dc = LookupDC(hdc);
    if (!dc) return FALSE;
    std::shared_ptr<Surface> src = RopUsesSource(rop) ? SourceSurface(source) : nullptr;
    bool ok = KnownRop(rop) && cx > 0 && cy > 0 && cxs > 0 && cys > 0 && dc->bitmap &&
              (!RopUsesSource(rop) || (src && hs::KindOfHandle(source) == hs::HandleKind::DeviceContext));
    if (ok) {
        Surface& dest = *dc->bitmap;
        const DeviceBox to = ToDeviceBox(*dc, x, y, cx, cy);
        // A scaled source context takes layout pixels too: a copy within a
        // scaled screen moves whole layout pixels.
        const DeviceBox at = ToDeviceBox(SourceScale(source), xs, ys, cxs, cys);
        // Reading from the surface being written needs a copy first.
        std::shared_ptr<Surface> from = src;
        if (src && src.get() == &dest) from = CopySurface(*src);
        uint32_t mask = RopMask(dest);
        uint32_t pattern = dest.ToNative(dc->brush && dc->brush->style != BS_NULL ? dc->brush->color : 0);
        if (!RopUsesSource(rop)) {
            Clip clip = Intersect(SurfaceClip(dest), BoxRect(to.x, to.y, to.cx, to.cy));
            for (int row = clip.top; row < clip.bottom; ++row)
                for (int col = clip.left; col < clip.right; ++col)
                    dest.PutNative(col, row, ApplyRop3(rop, 0, dest.GetNative(col, row), pattern, mask));
        } else if (from && rop == SRCCOPY && DrawsSmoothly(*dc, cxs, cys)) {
            SmoothPixels(dest, to.x, to.y, to.cx, to.cy, *from, at.x, at.y, at.cx, at.cy,
                         [](uint32_t) { return false; });
        } else if (from) {
            StretchPixels(
                dest, to.x, to.y, to.cx, to.cy, *from, at.x, at.y, at.cx, at.cy, [](uint32_t) { return false; },
                [&](uint32_t s, uint32_t d) { return ApplyRop3(rop, s, d, pattern, mask); });
        } else {
            ok = false;
        }
    }
    if (Logging(*dc)) {
        std::string body = "\"dest\":" + JsonInts({x, y, cx, cy}) + ",\"src\":" + JsonInts({xs, ys, cxs, cys}) +
                           ",\"srcSize\":" + (src ? JsonInts({src->width, src->height}) : std::string("null"));
        char ropText[16];
        std::snprintf(ropText, sizeof ropText, "\"0x%08X\"", rop);
        EmitLog(*dc, op, body + ",\"rop\":" + ropText, ok);
    }
    return ok ? TRUE : FALSE;
}

}  // namespace

extern "C" {

BOOL TransparentImage(HDC hdc, int xd, int yd, int cxd, int cyd, HANDLE source, int xs, int ys, int cxs, int cys,
                      COLORREF transparent) {
    auto dc = LookupDC(hdc);
    if (!dc) return FALSE;
    std::shared_ptr<Surface> src = SourceSurface(source);
    const DeviceBox at = ToDeviceBox(SourceScale(source), xs, ys, cxs, cys);
    bool ok = src && dc->bitmap && cxd > 0 && cyd > 0 && SourceRectInside(*src, at.x, at.y, at.cx, at.cy);
    if (ok) {
        Surface& dest = *dc->bitmap;
        std::shared_ptr<Surface> from = src.get() == &dest ? CopySurface(*src) : src;
        if (!from) {
            ok = false;
        } else {
            COLORREF key = transparent & 0x00FFFFFFu;
            // Paletted pixels are compared by the colour of their entry, so
            // every entry of that colour is left out; direct colours at the
            // source's own precision.
            const Surface& s = *from;
            uint32_t keyNative = s.bpp > 8 ? s.ToNative(key) : 0;
            uint32_t sourceMask = RopMask(s);
            std::bitset<256> keyEntries;  // the palette's entries of the key colour
            if (s.bpp <= 8) {
                // Only the values the depth can hold; as FromNative reads
                // them, an index beyond the palette is black.
                const size_t values = size_t(1) << s.bpp, listed = std::min(values, s.palette.size());
                for (size_t i = 0; i < listed; ++i) {
                    const RGBQUAD& q = s.palette[i];
                    keyEntries[i] = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue) == key;
                }
                for (size_t i = listed; key == 0 && i < values; ++i) keyEntries[i] = true;
            }
            auto skip = [&](uint32_t v) {
                return s.bpp <= 8 ? v < 256 && keyEntries[v] : (v & sourceMask) == keyNative;
            };
            const DeviceBox to = ToDeviceBox(*dc, xd, yd, cxd, cyd);
            if (DrawsSmoothly(*dc, cxs, cys))
                SmoothPixels(dest, to.x, to.y, to.cx, to.cy, s, at.x, at.y, at.cx, at.cy, skip);
            else
                StretchPixels(dest, to.x, to.y, to.cx, to.cy, s, at.x, at.y, at.cx, at.cy, skip,
                              [](uint32_t n, uint32_t) { return n; });
        }
    }
    if (Logging(*dc)) {
        std::string body = "\"dest\":" + JsonInts({xd, yd, cxd, cyd}) + ",\"src\":" + JsonInts({xs, ys, cxs, cys}) +
                           ",\"srcSize\":" + (src ? JsonInts({src->width, src->height}) : std::string("null")) +
                           ",\"transparent\":" + JsonColor(transparent);
        EmitLog(*dc, "TransparentImage", body, ok);
    }
    return ok ? TRUE : FALSE;
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC source, int xs, int ys, DWORD rop) {
    return Blit(hdc, x, y, cx, cy, source, xs, ys, cx, cy, rop, "BitBlt");
}

BOOL StretchBlt(HDC hdc, int x, int y, int cx, int cy, HDC source, int xs, int ys, int cxs, int cys, DWORD rop) {
    return Blit(hdc, x, y, cx, cy, source, xs, ys, cxs, cys, rop, "StretchBlt");
}

}  // extern "C"
