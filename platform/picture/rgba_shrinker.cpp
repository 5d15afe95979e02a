/*
 * Adds each source row into one row of running sums through a column map fixed at construction,
 * and when a block's last row arrives turns the sums into a target row and zeroes them for the
 * next block.
 */
#include "platform/picture/rgba_shrinker.h"

namespace hs {

namespace {

// The first source line of target line `out` of `outCount` over `count`.
uint32_t BlockStart(uint32_t out, uint32_t count, uint32_t outCount) {
    // Multiplied in 64 bits so the product cannot wrap; 5 lines to 2 give starts 0 and 2 and end
    // 5, so blocks of 2 and 3.
    return uint32_t(uint64_t(out) * count / outCount);
}

}  // namespace

RgbaShrinker::RgbaShrinker(uint32_t width, uint32_t height, uint32_t outWidth, uint32_t outHeight)
    : m_width(width), m_height(height), m_outWidth(outWidth), m_outHeight(outHeight) {
    m_columnOf.resize(width);
    // With no more target columns than source ones, the blocks partition the
    // source's columns, every block at least one wide.
    for (uint32_t ox = 0; ox < outWidth; ++ox) {
        const uint32_t end = BlockStart(ox + 1, width, outWidth);
        for (uint32_t x = BlockStart(ox, width, outWidth); x < end; ++x) m_columnOf[x] = ox;
    }
    m_sums.assign(size_t(outWidth) * 4, 0);
    m_out.resize(size_t(outWidth) * outHeight * 4);
}

void RgbaShrinker::AddRow(const uint8_t* row) {
    if (m_row >= m_height) return;
    for (uint32_t x = 0; x < m_width; ++x, row += 4) {
        uint64_t* sum = &m_sums[size_t(m_columnOf[x]) * 4];
        // One pixel adds up to 255 * 255, so a large block would overflow 32 bits.
        sum[0] += uint64_t(row[0]) * row[3];
        sum[1] += uint64_t(row[1]) * row[3];
        sum[2] += uint64_t(row[2]) * row[3];
        sum[3] += row[3];
    }
    ++m_row;
    ++m_rowsInBlock;
    // Blocks are at least one row high, so a source row completes at most one target row.
    if (m_row == BlockStart(m_outRow + 1, m_height, m_outHeight)) EmitRow();
}

void RgbaShrinker::EmitRow() {
    uint8_t* d = &m_out[size_t(m_outRow) * m_outWidth * 4];
    for (uint32_t ox = 0; ox < m_outWidth; ++ox, d += 4) {
        uint64_t* sum = &m_sums[size_t(ox) * 4];
        const uint64_t columns = BlockStart(ox + 1, m_width, m_outWidth) - BlockStart(ox, m_width, m_outWidth);
        const uint64_t n = columns * m_rowsInBlock, a = sum[3];
        // Red 200 opaque beside a fully transparent pixel gives (51000 + 127) / 255 = 200; a
        // wholly transparent block must not divide by zero.
        if (a) {
            d[0] = uint8_t((sum[0] + a / 2) / a);
            d[1] = uint8_t((sum[1] + a / 2) / a);
            d[2] = uint8_t((sum[2] + a / 2) / a);
        } else {
            d[0] = d[1] = d[2] = 0;
        }
        // Transparent pixels count here: that pair gives (255 + 1) / 2 = 128.
        d[3] = uint8_t((a + n / 2) / n);
        sum[0] = sum[1] = sum[2] = sum[3] = 0;
    }
    ++m_outRow;
    m_rowsInBlock = 0;
}

}  // namespace hs
