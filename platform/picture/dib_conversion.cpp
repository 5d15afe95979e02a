#include "platform/picture/dib_conversion.h"

#include <cstring>

#include "platform/gdi/dib_row.h"
#include "platform/picture/rgba_shrinker.h"

namespace hs {
namespace {

// Rows are padded to whole 32-bit units: 5 pixels at 24 bits are 120 bits, which gives 16 bytes.
// Widening before the multiplication keeps large widths from wrapping in 32 bits.
size_t Stride(uint32_t width, int bits) { return (size_t(width) * bits + 31) / 32 * 4; }

void FillHeader(BITMAPINFOHEADER& h, uint32_t width, uint32_t height, int bits, uint32_t compression, uint32_t colors,
                size_t imageSize) {
    h = BITMAPINFOHEADER{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = LONG(width);
    h.biHeight = LONG(height);
    h.biPlanes = 1;
    h.biBitCount = WORD(bits);
    h.biCompression = compression;
    h.biSizeImage = DWORD(imageSize);
    h.biXPelsPerMeter = 3780;
    h.biYPelsPerMeter = 3780;
    h.biClrUsed = colors;
}

}  // namespace

std::vector<uint8_t> DibBuffer::InfoBytes() const {
    std::vector<uint8_t> info(sizeof header);
    std::memcpy(info.data(), &header, sizeof header);
    // Masks and palette occupy the same place after the header, so only one of them is written.
    if (header.biCompression == BI_BITFIELDS) {
        info.resize(info.size() + sizeof masks);
        std::memcpy(info.data() + sizeof header, masks, sizeof masks);
    } else if (!palette.empty()) {
        info.resize(info.size() + palette.size() * sizeof(RGBQUAD));
        std::memcpy(info.data() + sizeof header, palette.data(), palette.size() * sizeof(RGBQUAD));
    }
    return info;
}

void TargetSize(uint32_t width, uint32_t height, int percent, int maxWidth, int maxHeight, uint32_t& outWidth,
                uint32_t& outHeight) {
    if (percent < 1) percent = 100;
    double w = double(width) * percent / 100.0, h = double(height) * percent / 100.0;
    double fit = 1.0;
    if (maxWidth > 0 && w > maxWidth) fit = double(maxWidth) / w;
    // The height is tested after the width's scale, and a new factor here is always smaller, so
    // both limits hold. For 4000x3000 into 1000x500, 0.25 still leaves 750 rows, so the factor
    // becomes 1/6 and the result 667x500.
    if (maxHeight > 0 && h * fit > maxHeight) fit = double(maxHeight) / h;
    w *= fit;
    h *= fit;
    // Never more than the caps the readers enforce, so the result can be allocated.
    if (w > kMaxPictureSide) w = kMaxPictureSide;
    if (h > kMaxPictureSide) h = kMaxPictureSide;
    outWidth = w < 1 ? 1 : uint32_t(w + 0.5);
    outHeight = h < 1 ? 1 : uint32_t(h + 0.5);
    if (maxWidth > 0 && outWidth > uint32_t(maxWidth)) outWidth = uint32_t(maxWidth);
    if (maxHeight > 0 && outHeight > uint32_t(maxHeight)) outHeight = uint32_t(maxHeight);
    // Halving both sides roughly keeps the proportions; a side that reaches 1 stays there while
    // the other goes on shrinking.
    while (uint64_t(outWidth) * outHeight > kMaxPicturePixels) {
        outWidth = outWidth > 1 ? outWidth / 2 : 1;
        outHeight = outHeight > 1 ? outHeight / 2 : 1;
    }
}

std::vector<uint8_t> ResampleRgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, uint32_t outWidth,
                                  uint32_t outHeight) {
    if (outWidth == width && outHeight == height) return rgba;
    if (RgbaShrinker::Shrinks(width, height, outWidth, outHeight)) {
        RgbaShrinker shrinker(width, height, outWidth, outHeight);
        for (uint32_t y = 0; y < height; ++y) shrinker.AddRow(&rgba[size_t(y) * width * 4]);
        return shrinker.Take();
    }
    std::vector<uint8_t> out(size_t(outWidth) * outHeight * 4);
    for (uint32_t oy = 0; oy < outHeight; ++oy) {
        uint32_t y0 = uint32_t(uint64_t(oy) * height / outHeight);
        uint32_t y1 = uint32_t(uint64_t(oy + 1) * height / outHeight);
        if (y1 <= y0) y1 = y0 + 1;
        for (uint32_t ox = 0; ox < outWidth; ++ox) {
            uint32_t x0 = uint32_t(uint64_t(ox) * width / outWidth);
            uint32_t x1 = uint32_t(uint64_t(ox + 1) * width / outWidth);
            if (x1 <= x0) x1 = x0 + 1;
            uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
            for (uint32_t y = y0; y < y1; ++y)
                for (uint32_t x = x0; x < x1; ++x) {
                    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
                    r += uint64_t(p[0]) * p[3];
                    g += uint64_t(p[1]) * p[3];
                    b += uint64_t(p[2]) * p[3];
                    a += p[3];
                    ++n;
                }
            uint8_t* d = &out[(size_t(oy) * outWidth + ox) * 4];
            if (a) {
                d[0] = uint8_t((r + a / 2) / a);
                d[1] = uint8_t((g + a / 2) / a);
                d[2] = uint8_t((b + a / 2) / a);
            } else {
                d[0] = d[1] = d[2] = 0;
            }
            d[3] = uint8_t((a + n / 2) / n);
        }
    }
    return out;
}

void PackRgbaDib(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, int depth,
                 COLORREF transparentColor, DibBuffer& out) {
    if (depth != 16 && depth != 24) depth = 32;
    const bool keepAlpha = depth == 32 && transparentColor == kKeepAlpha;
    size_t stride = Stride(width, depth);
    FillHeader(out.header, width, height, depth, depth == 16 ? BI_BITFIELDS : BI_RGB, 0, stride * height);
    if (depth == 16) {
        // Set for 16 bits only; InfoBytes reads the masks only under BI_BITFIELDS.
        out.masks[0] = 0xF800;
        out.masks[1] = 0x07E0;
        out.masks[2] = 0x001F;
    }
    out.palette.clear();
    out.bits.assign(stride * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = out.bits.data() + DibRow(y, height, true) * stride;
        const uint8_t* src = rgba.data() + size_t(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x, src += 4) {
            uint32_t r = src[0], g = src[1], b = src[2], a = src[3];
            if (keepAlpha) {
                if (a == 0) r = g = b = 0;
            } else if (a < 128 && transparentColor != 0xFFFFFFFFu) {
                r = GetRValue(transparentColor);
                g = GetGValue(transparentColor);
                b = GetBValue(transparentColor);
            } else if (a < 255) {
                // Without kept alpha, partly transparent pixels are blended over white, with 127
                // added for rounding: black at alpha 128 becomes 127.
                r = (r * a + 255 * (255 - a) + 127) / 255;
                g = (g * a + 255 * (255 - a) + 127) / 255;
                b = (b * a + 255 * (255 - a) + 127) / 255;
            }
            if (depth == 16) {
                // The shifts must match the masks above: 255, 128, 0 packs to 0xFC00, stored low
                // byte first.
                uint16_t v = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
                row[x * 2] = uint8_t(v);
                row[x * 2 + 1] = uint8_t(v >> 8);
            } else {
                size_t bpp = depth / 8;
                row[x * bpp] = uint8_t(b);
                row[x * bpp + 1] = uint8_t(g);
                row[x * bpp + 2] = uint8_t(r);
                if (bpp == 4) row[x * bpp + 3] = keepAlpha ? uint8_t(a) : 0;
            }
        }
    }
}

// Fills in header and palette only and leaves the bits empty. The palette always gets the full
// count for the depth, so 10 colours at 4 bits are followed by 6 black entries.
void DescribeUncompressedDib(uint32_t width, uint32_t height, int depth, const std::vector<RGBQUAD>& palette,
                             DibBuffer& out) {
    size_t stride = Stride(width, depth);
    uint32_t colors = depth <= 8 ? 1u << depth : 0;
    FillHeader(out.header, width, height, depth, BI_RGB, colors, stride * height);
    out.palette.assign(colors, RGBQUAD{0, 0, 0, 0});
    for (size_t i = 0; i < palette.size() && i < colors; ++i) out.palette[i] = palette[i];
    out.bits.clear();
}

void PackIndexedDib(const Picture& picture, DibBuffer& out) {
    int bits = picture.bitsPerPixel;
    size_t stride = Stride(picture.width, bits);
    uint32_t colors = 1u << bits;
    DescribeUncompressedDib(picture.width, picture.height, bits, picture.palette, out);
    // Must come after DescribeUncompressedDib, which clears the bits. The zero fill matters too,
    // since pixels are ORed into their bytes.
    out.bits.assign(stride * picture.height, 0);
    for (uint32_t y = 0; y < picture.height; ++y) {
        uint8_t* row = out.bits.data() + DibRow(y, picture.height, true) * stride;
        const uint8_t* src = picture.indices.data() + size_t(y) * picture.width;
        for (uint32_t x = 0; x < picture.width; ++x) {
            uint32_t bit = x * bits;
            // The leftmost pixel takes the highest bits: at 4 bits, pixel 2 goes to the upper half
            // of byte 1 and pixel 3 to the lower. Masking the index keeps it out of its
            // neighbours' bits.
            row[bit / 8] |= uint8_t((src[x] & (colors - 1)) << (8 - bits - bit % 8));
        }
    }
}

}  // namespace hs
