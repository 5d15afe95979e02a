// From decoded pixels to the bottom-up rows of a device-independent bitmap:
// resampling to a target size and packing at 1, 4, 8 (paletted), 16 (5-6-5),
// 24 or 32 bits per pixel.
#pragma once

#include <vector>

#include "platform/picture/picture_readers.h"

namespace hs {

struct DibBuffer {
    BITMAPINFOHEADER header{};
    uint32_t masks[3] = {0, 0, 0};  // BI_BITFIELDS only
    std::vector<RGBQUAD> palette;   // paletted depths only
    std::vector<uint8_t> bits;      // bottom row first, rows padded to 4 bytes

    // The header, then the masks or the palette, as CreateDIBSection takes them.
    std::vector<uint8_t> InfoBytes() const;
};

// The size a picture gets when scaled by `percent` (values below 1 count as
// 100) and then shrunk, keeping its proportions, to fit `maxWidth` x
// `maxHeight` (0 or less: no limit). Never below 1 x 1.
void TargetSize(uint32_t width, uint32_t height, int percent, int maxWidth, int maxHeight,
                          uint32_t& outWidth, uint32_t& outHeight);

// RGBA resampled to the given size: shrinking averages the pixels each target
// pixel covers (weighted by alpha, so transparent pixels lend no colour),
// enlarging repeats them.
std::vector<uint8_t> ResampleRgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                                            uint32_t outWidth, uint32_t outHeight);

// Packs RGBA as a true-colour DIB of 16 (5-6-5 bit fields), 24 or 32 bits.
// Pixels at least half transparent become `transparentColor` when it is not
// 0xFFFFFFFF; other partly transparent pixels are blended over white. At 32
// bits, `transparentColor` kKeepAlpha keeps the alpha in the fourth byte
// instead (fully transparent pixels all 0).
inline constexpr COLORREF kKeepAlpha = 0xFF000000u;
void PackRgbaDib(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, int depth,
                           COLORREF transparentColor, DibBuffer& out);

// The header (and for 1, 4 or 8 bits the palette, padded with black to 2^bits
// entries) of an uncompressed DIB, as the packers below fill it; `bits` is
// left empty for the caller to fill the section's rows itself.
void DescribeUncompressedDib(uint32_t width, uint32_t height, int depth,
                                       const std::vector<RGBQUAD>& palette, DibBuffer& out);

// Packs a paletted picture at its own depth (1, 4 or 8 bits).
void PackIndexedDib(const Picture& picture, DibBuffer& out);

// A DIB section (CreateDIBSection on `dc`, 0 for the screen) holding the rows; 0 when refused.
HBITMAP SectionFromDib(HDC dc, const DibBuffer& dib);
// A DIB section of the described layout whose rows the caller fills through
// `bits` (stride-aligned, bottom row first); 0 when refused.
HBITMAP EmptySectionForDib(HDC dc, const DibBuffer& dib, uint8_t*& bits);

// SHLoadDIBitmap's work on the bytes of a BMP file. Files whose rows already
// have the section's layout are copied row by row unless `copyRows` is false,
// which sends every file through the general decoder (tests compare the two).
HS_EXPORT HBITMAP SectionFromBmpBytes(const uint8_t* data, size_t size, bool copyRows);

}  // namespace hs
