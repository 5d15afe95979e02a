#include "platform/gdi/internal/gdi_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace hs::gdi {

static_assert(std::endian::native == std::endian::little);

namespace {

int LowestBit(DWORD mask) { return mask ? __builtin_ctz(mask) : 0; }
int BitCount(DWORD mask) { return __builtin_popcount(mask); }

// One loop per source depth, so the depth is not asked per pixel.
template <class Get>
void ReadColumns(const uint8_t* row, int width, const int64_t* columns, size_t count, uint32_t* out, Get get) {
    for (size_t i = 0; i < count; ++i) {
        const int64_t x = columns[i];
        out[i] = x >= 0 && x < width ? get(row, static_cast<size_t>(x)) : 0;
    }
}

// Channels widened by repeating their top bits, as NativeToRgb8 does.
uint8_t Widen(uint32_t value, int bits) {
    uint32_t wide = value << (8 - bits);
    for (int have = bits; have < 8; have += bits) wide |= wide >> bits;
    return static_cast<uint8_t>(wide);
}

}  // namespace

void ReadRowNative(const Surface& s, int y, const int64_t* columns, size_t count, uint32_t* out) {
    const uint8_t* row = s.Row(y);
    switch (s.bpp) {
        case 1:
            ReadColumns(row, s.width, columns, count, out,
                        [](const uint8_t* r, size_t x) { return uint32_t(r[x >> 3] >> (7 - (x & 7))) & 1u; });
            return;
        case 4:
            ReadColumns(row, s.width, columns, count, out, [](const uint8_t* r, size_t x) {
                return (x & 1) ? uint32_t(r[x >> 1] & 0x0Fu) : uint32_t(r[x >> 1] >> 4);
            });
            return;
        case 8:
            ReadColumns(row, s.width, columns, count, out, [](const uint8_t* r, size_t x) { return uint32_t(r[x]); });
            return;
        case 16:
            ReadColumns(row, s.width, columns, count, out,
                        [](const uint8_t* r, size_t x) { return uint32_t(r[2 * x]) | (uint32_t(r[2 * x + 1]) << 8); });
            return;
        case 24:
            ReadColumns(row, s.width, columns, count, out, [](const uint8_t* r, size_t x) {
                const uint8_t* p = r + 3 * x;
                return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
            });
            return;
        case 32:
            ReadColumns(row, s.width, columns, count, out, [](const uint8_t* r, size_t x) {
                uint32_t v;  // stored little-endian, as on every machine we build for
                std::memcpy(&v, r + 4 * x, 4);
                return v;
            });
            return;
        default:
            for (size_t i = 0; i < count; ++i) {
                const int64_t x = columns[i];
                out[i] = x >= 0 && x < s.width ? s.GetNative(static_cast<int>(x), y) : 0;
            }
    }
}

void RowToRgb8(const Surface& s, int y, uint8_t* out) {
    const uint8_t* row = s.Row(y);
    const bool bgr = s.masks[0] == 0x00FF0000u && s.masks[1] == 0x0000FF00u && s.masks[2] == 0x000000FFu;
    if ((s.bpp == 24 || s.bpp == 32) && bgr) {
        const size_t step = s.bpp / 8;
        for (int x = 0; x < s.width; ++x, out += 3) {
            const uint8_t* p = row + step * static_cast<size_t>(x);
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
        return;
    }
    if (s.bpp == 16) {
        const int shift[3] = {LowestBit(s.masks[0]), LowestBit(s.masks[1]), LowestBit(s.masks[2])};
        const int bits[3] = {BitCount(s.masks[0]), BitCount(s.masks[1]), BitCount(s.masks[2])};
        // Every channel value's 8-bit form, once per row instead of once per pixel.
        uint8_t wide[3][256];
        for (int c = 0; c < 3; ++c)
            for (uint32_t v = 0; v < (1u << bits[c]); ++v) wide[c][v] = Widen(v, bits[c]);
        for (int x = 0; x < s.width; ++x, out += 3) {
            const uint32_t v = uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8);
            for (int c = 0; c < 3; ++c) out[c] = wide[c][(v >> shift[c]) & ((1u << bits[c]) - 1u)];
        }
        return;
    }
    if (s.bpp <= 8) {
        // The palette's colours by index; an index beyond it is black, as FromNative has it.
        uint8_t rgb[256][3] = {};
        for (size_t i = 0; i < s.palette.size() && i < 256; ++i) {
            rgb[i][0] = s.palette[i].rgbRed;
            rgb[i][1] = s.palette[i].rgbGreen;
            rgb[i][2] = s.palette[i].rgbBlue;
        }
        for (int x = 0; x < s.width; ++x, out += 3) std::memcpy(out, rgb[s.GetNative(x, y) & 0xFF], 3);
        return;
    }
    for (int x = 0; x < s.width; ++x, out += 3) s.NativeToRgb8(s.GetNative(x, y), out);
}

NativeConverter::NativeConverter(const Surface& from, const Surface& to) : m_from(from), m_to(to) {
    if (from.bpp <= 8) {
        // Every value the source can hold, up front: the loop then only looks up.
        // Values beyond the palette are black (FromNative), converted once.
        m_kind = Kind::kTable;
        const uint32_t values = 1u << from.bpp;
        const uint32_t listed = static_cast<uint32_t>(std::min<size_t>(values, from.palette.size()));
        for (uint32_t v = 0; v < listed; ++v) m_table[v] = to.ToNative(from.FromNative(v));
        if (listed < values) std::fill(m_table.begin() + listed, m_table.begin() + values, to.ToNative(RGB(0, 0, 0)));
        return;
    }
    if (to.bpp <= 8) return;  // the nearest palette entry: ToNative's own cache
    bool same = from.bpp == to.bpp;
    for (int c = 0; c < 3; ++c) {
        const int fromBits = BitCount(from.masks[c]), toBits = BitCount(to.masks[c]);
        if (fromBits == 0 || fromBits > 8 || toBits == 0 || toBits > 8) return;
        Move& m = m_moves[c];
        m.fromShift = LowestBit(from.masks[c]);
        m.fromMask = (1u << fromBits) - 1u;
        // FromNative puts the channel at the top of 8 bits, ToNative keeps the
        // target's top bits: together a shift right by the bits lost, or left
        // by the bits gained.
        if (fromBits >= toBits) {
            m.drop = fromBits - toBits;
            m.toShift = LowestBit(to.masks[c]);
        } else {
            m.drop = 0;
            m.toShift = LowestBit(to.masks[c]) + (toBits - fromBits);
        }
        same = same && from.masks[c] == to.masks[c];
    }
    m_kind = same ? Kind::kSame : Kind::kChannels;
    const bool fromBgr = from.masks[0] == 0x00FF0000u && from.masks[1] == 0x0000FF00u && from.masks[2] == 0x000000FFu;
    const bool to565 = to.bpp == 16 && to.masks[0] == 0xF800u && to.masks[1] == 0x07E0u && to.masks[2] == 0x001Fu;
    if (fromBgr && to565) m_kind = Kind::kBgrTo565;
}

}  // namespace hs::gdi
