// Single pixels and palette entries over the four layouts the image keeps:
// 1, 4 and 8 bits per pixel with a palette, 24 bits (blue, green, red) without.
#include <cstring>

#include "image/packed_rows.h"
#include "image/px_image.h"

namespace {

// Larger than any distance between two colours (3 * 255^2).
constexpr long kNoDistance = 200000;

int Square(int v) { return v * v; }

}  // namespace

// The index wraps to its low byte before the range check, so 300 reads entry 44. With no palette,
// or an entry at or past biClrUsed, the answer is black.
RGBQUAD PxImage::GetPaletteColor(DWORD index) const {
    RGBQUAD none = {0, 0, 0, 0};
    const RGBQUAD* palette = GetPalette();
    index &= 0xFF;
    if (!palette || index >= m_header.biClrUsed) return none;
    return palette[index];
}

BYTE PxImage::GetPixelIndex(LONG x, LONG y) const {
    if (!m_dib || m_header.biClrUsed == 0) return 0;
    if (!IsInside(x, y)) {
        if (m_info.transIndex != -1) return static_cast<BYTE>(m_info.transIndex);
        // An image of no pixels has no first byte to offer.
        return m_header.biSizeImage ? m_pixels[0] : 0;
    }
    // IsInside has already ruled out negative coordinates, so the casts to DWORD keep their
    // values.
    return IndexInRow(GetBits(static_cast<DWORD>(y)), static_cast<DWORD>(x), m_header.biBitCount);
}

// Outside the image the answer is the transparent colour if one is set, then the colour of pixel
// (0, 0), then transColor as stored. A pixel inside that has neither a palette nor 24 bits reads
// as black.
RGBQUAD PxImage::GetPixelColor(LONG x, LONG y) const {
    if (m_dib && IsInside(x, y)) {
        RGBQUAD color = {0, 0, 0, 0};
        if (m_header.biClrUsed) {
            color = GetPaletteColor(GetPixelIndex(x, y));
        } else if (m_header.biBitCount == 24) {
            const BYTE* pixel = GetBits(static_cast<DWORD>(y)) + 3 * static_cast<size_t>(x);
            color.rgbBlue = pixel[0];
            color.rgbGreen = pixel[1];
            color.rgbRed = pixel[2];
        }
        // A palette entry may carry something in its fourth byte; clearing it matters because
        // GetNearestIndex compares all four bytes with its memo.
        color.rgbReserved = 0;
        return color;
    }
    if (m_info.transIndex != -1) {
        if (m_header.biBitCount < 24) return GetPaletteColor(static_cast<DWORD>(m_info.transIndex));
        return m_info.transColor;
    }
    // This recursion is one level deep, since (0, 0) has just been found inside.
    if (m_dib && IsInside(0, 0)) return GetPixelColor(0, 0);
    return m_info.transColor;
}

void PxImage::SetPixelIndex(LONG x, LONG y, BYTE index) {
    if (!m_dib || m_header.biClrUsed == 0 || !IsInside(x, y)) return;
    SetIndexInRow(GetBits(static_cast<DWORD>(y)), static_cast<DWORD>(x), m_header.biBitCount, index);
}

void PxImage::SetPixelColor(LONG x, LONG y, RGBQUAD color) {
    if (!m_dib || !IsInside(x, y)) return;
    if (m_header.biClrUsed) {
        SetPixelIndex(x, y, GetNearestIndex(color));
    } else if (m_header.biBitCount == 24) {
        BYTE* pixel = GetBits(static_cast<DWORD>(y)) + 3 * static_cast<size_t>(x);
        pixel[0] = color.rgbBlue;
        pixel[1] = color.rgbGreen;
        pixel[2] = color.rgbRed;
    }
}

// Remembers the last colour asked for, so runs of one colour cost a single search. Whatever
// changes the palette must call ClearMemo, or the old index is returned for the new colours.
BYTE PxImage::GetNearestIndex(RGBQUAD color) {
    const RGBQUAD* palette = GetPalette();
    if (!palette) return 0;
    if (m_info.memoValid && memcmp(&m_info.memoColor, &color, sizeof color) == 0) {
        return m_info.memoIndex;
    }
    m_info.memoColor = color;
    m_info.memoValid = true;

    // Colours important narrows the search, but never past the palette itself.
    DWORD n = m_header.biClrImportant ? m_header.biClrImportant : m_header.biClrUsed;
    if (n > m_header.biClrUsed) n = m_header.biClrUsed;
    // The largest real distance is 195075, so the first entry examined always replaces this start
    // value. With no entries to search, the result is index 0.
    long best = kNoDistance;
    DWORD found = 0;
    for (DWORD i = 0; i < n; ++i) {
        long distance = Square(palette[i].rgbBlue - color.rgbBlue) + Square(palette[i].rgbGreen - color.rgbGreen) +
                        Square(palette[i].rgbRed - color.rgbRed);
        if (distance == 0) {
            found = i;
            break;
        }
        // Strictly less, so a tie keeps the lower index: for (10, 10, 10), black at 0 and (20, 20,
        // 20) at 1 are both 300 away, and 0 wins.
        if (distance < best) {
            best = distance;
            found = i;
        }
    }
    m_info.memoIndex = static_cast<BYTE>(found);
    return m_info.memoIndex;
}

void PxImage::SetPalette(DWORD count, const BYTE* red, const BYTE* green, const BYTE* blue) {
    RGBQUAD* palette = GetPalette();
    if (!red || !palette) return;
    // A missing green repeats red and a missing blue repeats green, so red alone makes a palette
    // of greys.
    if (!green) green = red;
    if (!blue) blue = green;
    DWORD n = count < m_header.biClrUsed ? count : m_header.biClrUsed;
    for (DWORD i = 0; i < n; ++i) {
        palette[i].rgbRed = red[i];
        palette[i].rgbGreen = green[i];
        palette[i].rgbBlue = blue[i];
    }
    ClearMemo();
}

void PxImage::SetPalette(const RGBQUAD* colors, DWORD count) {
    RGBQUAD* palette = GetPalette();
    if (!colors || !palette) return;
    // Multiplied in 64 bits: a count of 0x40000000 would wrap to 0 bytes in 32. The result is then
    // cut to the palette's own size.
    uint64_t bytes = static_cast<uint64_t>(count) * sizeof(RGBQUAD);
    if (bytes > GetPaletteSize()) bytes = GetPaletteSize();
    memcpy(palette, colors, static_cast<size_t>(bytes));
    ClearMemo();
}

// True only when each entry i is exactly (i, i, i). Sixteen greys in steps of 17 fail at entry 1,
// which holds 17.
bool PxImage::IsGrayScale() const {
    const RGBQUAD* palette = GetPalette();
    if (!palette) return false;
    for (DWORD i = 0; i < m_header.biClrUsed; ++i) {
        if (palette[i].rgbBlue != i || palette[i].rgbGreen != i || palette[i].rgbRed != i) {
            return false;
        }
    }
    return true;
}

// Inverts whichever part carries the colour: the bytes of a picture above 8 bits, the palette of a
// coloured one, or the indices when the palette is a grey ramp.
bool PxImage::Negative() {
    if (!m_dib) return false;
    if (m_header.biBitCount > 8) {
        for (DWORD i = 0; i < m_header.biSizeImage; ++i) m_pixels[i] = static_cast<BYTE>(255 - m_pixels[i]);
        // The transparent colour is inverted along with the pixels, so it still matches the same
        // ones: 200 becomes 55 in both.
        m_info.transColor.rgbBlue = static_cast<BYTE>(255 - m_info.transColor.rgbBlue);
        m_info.transColor.rgbGreen = static_cast<BYTE>(255 - m_info.transColor.rgbGreen);
        m_info.transColor.rgbRed = static_cast<BYTE>(255 - m_info.transColor.rgbRed);
    } else if (!IsGrayScale()) {
        RGBQUAD* palette = GetPalette();
        // Pixels keep their indices here, so a transparent index still names the same pixels.
        for (DWORD i = 0; palette && i < m_header.biClrUsed; ++i) {
            palette[i].rgbBlue = static_cast<BYTE>(255 - palette[i].rgbBlue);
            palette[i].rgbGreen = static_cast<BYTE>(255 - palette[i].rgbGreen);
            palette[i].rgbRed = static_cast<BYTE>(255 - palette[i].rgbRed);
        }
        ClearMemo();
    } else {
        const LONG width = m_header.biWidth, height = m_header.biHeight;
        for (LONG y = 0; y < height; ++y) {
            for (LONG x = 0; x < width; ++x) {
                // The ramp stays in place and the index moves, 10 becoming 245 at 8 bits; the
                // palette is unchanged, so the memo stays valid.
                SetPixelIndex(x, y, static_cast<BYTE>(255 - GetPixelIndex(x, y)));
            }
        }
    }
    return true;
}
