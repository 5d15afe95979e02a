// Shrinking RGBA a row at a time: each target pixel is the average of the
// block of source pixels it covers, weighted by alpha so that transparent
// pixels lend no colour. A reader hands it its rows as it decodes them, so a
// picture shown small never holds its full size in memory; the whole-picture
// resampler shrinks through it too, and the two give the same pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace hs {

class RgbaShrinker {
public:
    // Target sizes from 1 up to the source's own in each direction.
    RgbaShrinker(uint32_t width, uint32_t height, uint32_t outWidth, uint32_t outHeight);

    static bool Shrinks(uint32_t width, uint32_t height, uint32_t outWidth, uint32_t outHeight) {
        return outWidth >= 1 && outHeight >= 1 && outWidth <= width && outHeight <= height &&
               (outWidth < width || outHeight < height);
    }

    // The next source row, top first: `width` pixels of four bytes. Rows past
    // the source's height are not taken.
    void AddRow(const uint8_t* row);
    uint32_t RowsTaken() const { return m_row; }
    uint32_t OutWidth() const { return m_outWidth; }
    uint32_t OutHeight() const { return m_outHeight; }
    // The target pixels, top row first; complete once every source row came.
    std::vector<uint8_t> Take() { return std::move(m_out); }

private:
    void EmitRow();

    uint32_t m_width, m_height, m_outWidth, m_outHeight;
    uint32_t m_row = 0;                // source rows taken
    uint32_t m_outRow = 0;             // target rows finished
    uint32_t m_rowsInBlock = 0;        // source rows summed into the current target row
    std::vector<uint32_t> m_columnOf;  // target column of each source column
    std::vector<uint64_t> m_sums;      // red, green, blue (times alpha) and alpha of each target pixel
    std::vector<uint8_t> m_out;
};

}  // namespace hs
