// Pixel formats of bitmaps: memory layout, native values and colours.
#include <cstring>
#include <new>

#include "platform/gdi/internal/gdi_internal.h"

namespace hs::gdi {

// Size, depth and the byte limit are checked before anything is stored, so a refused request
// leaves the surface as it was.
bool Surface::Allocate(int w, int h, int bitsPerPixel, bool bottomUpRows, size_t minBytes, bool cleared) {
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
    switch (bitsPerPixel) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return false;
    }
    // Rows are padded to 4 bytes, as DIB rows are.
    int64_t rowBytes = ((static_cast<int64_t>(w) * bitsPerPixel + 31) / 32) * 4;
    // Five 24-bit pixels are 120 bits, which round up to a 16-byte row. The product is 64-bit so
    // that it cannot wrap before the limit is tested.
    int64_t total = rowBytes * h;
    if (total > kMaxBytes) return false;
    // A larger `minBytes` only adds room after the last row, as the stride still comes from
    // `rowBytes`. One above kMaxBytes is ignored, not refused.
    if (minBytes > static_cast<size_t>(total) && minBytes <= static_cast<size_t>(kMaxBytes)) total = static_cast<int64_t>(minBytes);
    // A cleared surface comes from calloc: large ones are then fresh pages
    // of the system, zero without being written, so that pixels never drawn
    // on cost no memory.
    const size_t bytes = static_cast<size_t>(total);
    m_pixels.reset(static_cast<uint8_t*>(cleared ? std::calloc(bytes, 1) : std::malloc(bytes)));
    if (!m_pixels) return false;
    width = w;
    height = h;
    bpp = bitsPerPixel;
    bottomUp = bottomUpRows;
    stride = static_cast<int>(rowBytes);
    // SetMasks checks against `bpp`, so the depth has to be stored first.
    if (bpp == 16) SetMasks(0x7C00, 0x03E0, 0x001F);
    if (bpp == 24 || bpp == 32) SetMasks(0x00FF0000, 0x0000FF00, 0x000000FF);
    // SetMasks has just turned this on for the default masks; it is reset so that only a later
    // SetMasks call sets it.
    hasMasks = false;
    return true;
}

// Splits a mask into the position and length of its run of ones: 0x07E0 gives shift 5 and 6 bits.
// Zero has to return early, or the first loop would never end.
Surface::ChannelShape Surface::ShapeOf(DWORD mask) {
    ChannelShape s;
    if (mask == 0) return s;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++s.shift;
    }
    while (mask & 1u) {
        mask >>= 1;
        ++s.bits;
    }
    if (mask != 0) s.bits = 0;  // not one contiguous run
    return s;
}

// All three masks are tested before the first is stored, so a refusal keeps the old masks and
// channel shapes together.
bool Surface::SetMasks(DWORD red, DWORD green, DWORD blue) {
    DWORD all[3] = {red, green, blue};
    ChannelShape shapes[3];
    uint32_t limit = bpp >= 32 ? 0xFFFFFFFFu : ((1u << bpp) - 1u);
    for (int i = 0; i < 3; ++i) {
        shapes[i] = ShapeOf(all[i]);
        // Channels wider than 8 bits are refused because the conversions shift by 8 minus the
        // width, which must not go negative.
        if (shapes[i].bits == 0 || shapes[i].bits > 8 || (all[i] & ~limit) != 0) return false;
    }
    // ToNative joins the channels with OR, so a shared bit would mix two colours.
    if ((red & green) || (red & blue) || (green & blue)) return false;
    for (int i = 0; i < 3; ++i) {
        masks[i] = all[i];
        m_channels[i] = shapes[i];
    }
    hasMasks = true;
    return true;
}

// Coordinates are not checked here; the caller keeps them inside the surface. Below 8 bits the
// leftmost pixel is in the highest bits: at depth 1, x = 10 is bit 5 of byte 1.
uint32_t Surface::GetNative(int x, int y) const {
    const uint8_t* row = Row(y);
    switch (bpp) {
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        case 4: return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
        case 8: return row[x];
        case 16: return static_cast<uint32_t>(row[2 * x]) | (static_cast<uint32_t>(row[2 * x + 1]) << 8);
        case 24: {
            const uint8_t* p = row + 3 * x;
            return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
        }
        default: {
            const uint8_t* p = row + 4 * x;
            return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        }
    }
}

// The counterpart of GetNative, with the same unchecked coordinates. Depths 1 and 4 rewrite a
// shared byte and keep its other pixels; at 32 bits the fourth byte is overwritten too.
void Surface::PutNative(int x, int y, uint32_t v) {
    uint8_t* row = Row(y);
    switch (bpp) {
        case 1: {
            uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
            if (v & 1u) row[x >> 3] |= bit; else row[x >> 3] &= static_cast<uint8_t>(~bit);
            break;
        }
        case 4: {
            uint8_t& b = row[x >> 1];
            if (x & 1) b = static_cast<uint8_t>((b & 0xF0u) | (v & 0x0Fu));
            else b = static_cast<uint8_t>((b & 0x0Fu) | ((v & 0x0Fu) << 4));
            break;
        }
        case 8: row[x] = static_cast<uint8_t>(v); break;
        case 16:
            row[2 * x] = static_cast<uint8_t>(v);
            row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            break;
        case 24: {
            uint8_t* p = row + 3 * x;
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            p[2] = static_cast<uint8_t>(v >> 16);
            break;
        }
        default: {
            uint8_t* p = row + 4 * x;
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            p[2] = static_cast<uint8_t>(v >> 16);
            p[3] = static_cast<uint8_t>(v >> 24);
            break;
        }
    }
}

// Remembers the last colour searched, under a lock because const callers write the cache. The key
// is the colour alone, so a palette changed since then is not noticed here.
uint8_t Surface::NearestPaletteIndex(COLORREF color) const {
    std::lock_guard<std::mutex> guard(m_paletteCacheLock);
    if (color == m_cachedColor) return m_cachedIndex;
    int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    size_t count = palette.size();
    size_t limit = static_cast<size_t>(1) << bpp;
    // An index must fit the pixel: at depth 4 only the first 16 entries compete. An empty palette
    // gives index 0.
    if (count > limit) count = limit;
    uint8_t best = 0;
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < count; ++i) {
        const RGBQUAD& q = palette[i];
        int dr = q.rgbRed - r, dg = q.rgbGreen - g, db = q.rgbBlue - b;
        int d = dr * dr + dg * dg + db * db;
        // Strictly less, so the first of equally near entries wins.
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<uint8_t>(i);
            if (d == 0) break;
        }
    }
    m_cachedColor = color;
    m_cachedIndex = best;
    return best;
}

uint32_t Surface::ToNative(COLORREF color) const {
    // The top byte is no part of the colour and must not make equal colours miss the palette
    // cache.
    color &= 0x00FFFFFFu;
    if (bpp <= 8) return NearestPaletteIndex(color);
    uint32_t comps[3] = {GetRValue(color), GetGValue(color), GetBValue(color)};
    uint32_t v = 0;
    for (int i = 0; i < 3; ++i) {
        const ChannelShape& s = m_channels[i];
        // Low bits are cut off, not rounded: red 200 in the default 16-bit masks is 200 >> 3 = 25,
        // stored as 25 << 10 = 0x6400.
        v |= (comps[i] >> (8 - s.bits)) << s.shift;
    }
    return v;
}

// Leaves the low bits zero, so 25 of 5 bits returns as 200 and a full 31 as 248. ToNative turns
// such a value back into the same channel bits.
uint32_t Surface::Channel8(uint32_t value, const ChannelShape& shape) {
    return ((value >> shape.shift) & ((1u << shape.bits) - 1u)) << (8 - shape.bits);
}

COLORREF Surface::FromNative(uint32_t v) const {
    if (bpp <= 8) {
        if (v >= palette.size()) return 0;
        const RGBQUAD& q = palette[v];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    return RGB(Channel8(v, m_channels[0]), Channel8(v, m_channels[1]), Channel8(v, m_channels[2]));
}

void Surface::NativeToRgb8(uint32_t v, uint8_t rgb[3]) const {
    if (bpp <= 8) {
        COLORREF c = FromNative(v);
        rgb[0] = GetRValue(c);
        rgb[1] = GetGValue(c);
        rgb[2] = GetBValue(c);
        return;
    }
    // With 5 bits, 25 becomes 200, then 200 | (200 >> 5) = 206. The widening loop ends only
    // because SetMasks admits no channel of zero bits.
    for (int i = 0; i < 3; ++i) {
        const ChannelShape& s = m_channels[i];
        uint32_t wide = Channel8(v, s);
        // Repeat the top bits into the low ones, so a full channel is 255.
        for (int have = s.bits; have < 8; have += s.bits) wide |= wide >> s.bits;
        rgb[i] = static_cast<uint8_t>(wide);
    }
}

std::shared_ptr<Surface> CopySurface(const Surface& source) {
    auto copy = std::make_shared<Surface>();
    if (!copy->Allocate(source.width, source.height, source.bpp, source.bottomUp)) return nullptr;
    copy->palette = source.palette;
    // Allocate has put in the default masks; going through SetMasks also renews the channel shapes
    // that the conversions use.
    if (source.bpp >= 16) copy->SetMasks(source.masks[0], source.masks[1], source.masks[2]);
    // Has to follow SetMasks, which sets the flag whatever the source had.
    copy->hasMasks = source.hasMasks;
    copy->header = source.header;
    copy->isDibSection = source.isDibSection;
    std::memcpy(copy->Bits(), source.Bits(), source.ByteSize());
    return copy;
}

// Works on native values, so on a palette surface it combines indices, not colours. An unknown
// code acts as a plain copy of the pen.
uint32_t ApplyRop2(int rop2, uint32_t pen, uint32_t dest, uint32_t mask) {
    uint32_t r;
    switch (rop2) {
        case R2_BLACK: r = 0; break;
        case R2_NOTMERGEPEN: r = ~(pen | dest); break;
        case R2_MASKNOTPEN: r = ~pen & dest; break;
        case R2_NOTCOPYPEN: r = ~pen; break;
        case R2_MASKPENNOT: r = pen & ~dest; break;
        case R2_NOT: r = ~dest; break;
        case R2_XORPEN: r = pen ^ dest; break;
        case R2_NOTMASKPEN: r = ~(pen & dest); break;
        case R2_MASKPEN: r = pen & dest; break;
        case R2_NOTXORPEN: r = ~(pen ^ dest); break;
        case R2_NOP: r = dest; break;
        case R2_MERGENOTPEN: r = ~pen | dest; break;
        case R2_MERGEPEN: r = pen | dest; break;
        case R2_MERGEPENNOT: r = pen | ~dest; break;
        case R2_WHITE: r = 0xFFFFFFFFu; break;
        default: r = pen; break;  // R2_COPYPEN
    }
    // The inverting codes set bits above the pixel's depth: R2_NOT of 5 under mask 0xF is
    // 0xFFFFFFFA, cut to 0xA.
    return r & mask;
}

}  // namespace hs::gdi
