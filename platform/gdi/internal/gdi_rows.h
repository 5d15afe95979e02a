// Pixels a row at a time: a row of native values read in one loop per source
// format, and native values of one surface turned into those of another (or
// into 8-bit RGB) without a colour's round trip per pixel. The blits and the
// PNG writer go through these instead of GetNative / PutNative per pixel.
// Internal to the GDI units.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/gdi/internal/gdi_internal.h"

namespace hs::gdi {

// The native values of row `y` of `s` at the given columns; a column outside
// the row gives 0.
void ReadRowNative(const Surface& s, int y, const int64_t* columns, size_t count, uint32_t* out);

// Row `y` of `s` as 8-bit R, G, B triples, as NativeToRgb8 gives them.
void RowToRgb8(const Surface& s, int y, uint8_t* out);

// A native value of `from` as the native value of `to` that
// to.ToNative(from.FromNative(v)) gives: a table for paletted sources, the
// channels moved for direct colours on both sides.
class NativeConverter {
public:
    NativeConverter(const Surface& from, const Surface& to);

    uint32_t operator()(uint32_t v) {
        if (m_kind == Kind::kSame) return v;
        if (m_kind == Kind::kTable && v < m_table.size()) return m_table[v];
        if (m_kind == Kind::kBgrTo565) return ((v >> 8) & 0xF800u) | ((v >> 5) & 0x07E0u) | ((v >> 3) & 0x001Fu);
        if (m_kind == Kind::kChannels) {
            uint32_t out = 0;
            for (const Move& m : m_moves) out |= ((v >> m.fromShift) & m.fromMask) >> m.drop << m.toShift;
            return out;
        }
        return m_to.ToNative(m_from.FromNative(v));
    }

private:
    // kBgrTo565: the screen's most common pair, 8-8-8 onto 5-6-5, by hand.
    enum class Kind { kSame, kTable, kBgrTo565, kChannels, kGeneral };
    // One channel: its bits taken out of the source, cut to the target's
    // width (or widened with zeros), and put at the target's place.
    struct Move {
        int fromShift = 0;
        uint32_t fromMask = 0;
        int drop = 0;  // bits the target does not hold, from the bottom (the rest moves up by toShift)
        int toShift = 0;
    };

    const Surface& m_from;
    const Surface& m_to;
    Kind m_kind = Kind::kGeneral;
    Move m_moves[3];
    std::array<uint32_t, 256> m_table{};
};

}  // namespace hs::gdi
