// BMP and icon DIBs: the Windows bitmap layouts (BITMAPCOREHEADER and the
// BITMAPINFOHEADER family up to version 5) read through a bounded reader.
//
// Policies, where files leave room:
// - An RLE run (encoded or absolute) that reaches past the end of its row is
//   cut at the row's end, and decoding goes on with the next escape. Writers
//   do pad rows this way (ImageMagick's RLE8 output of odd widths runs past
//   the width), and ImageMagick and Pillow both clip such runs; refusing the
//   file would lose a picture every other viewer shows. The pixels of the
//   run's bytes are still consumed, so the stream stays in step. A run that
//   comes after the last row, or a delta outside the picture, still fails.
#include <climits>
#include <cstdio>

#include "platform/base/bounded_reader.h"
#include "platform/gdi/dib_row.h"
#include "platform/picture/picture_readers.h"

namespace hs {
namespace {

struct DibHeader {
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0;  // negative: top row first
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    uint32_t colorsUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    bool hasMasks = false;
    bool core = false;  // 12-byte header: 3-byte palette entries
};

bool Fail(std::string& error, const char* text) {
    error = text;
    return false;
}

bool ReadDibHeader(BoundedReader& r, DibHeader& h, std::string& error) {
    size_t start = r.Position();
    if (!r.U32(h.headerSize)) return Fail(error, "BMP header truncated");
    if (h.headerSize == 12) {
        uint16_t w, hh;
        if (!r.U16(w) || !r.U16(hh) || !r.U16(h.planes) || !r.U16(h.bitCount))
            return Fail(error, "BMP header truncated");
        h.width = w;
        h.height = hh;
        h.core = true;
        return true;
    }
    // 16 to 64 bytes are the OS/2 2.x headers, which share the leading fields.
    bool known = (h.headerSize >= 16 && h.headerSize <= 64 && h.headerSize % 4 == 0) || h.headerSize == 108 ||
                 h.headerSize == 124;
    if (!known) return Fail(error, "BMP header size not supported");
    if (!RangeFits(start, h.headerSize, r.Size())) return Fail(error, "BMP header truncated");
    uint8_t raw[124] = {0};
    if (!r.Seek(start) || !r.Bytes(raw, h.headerSize)) return Fail(error, "BMP header truncated");
    BoundedReader f(raw, sizeof raw);
    uint32_t skip;
    f.U32(skip);
    f.I32(h.width);
    f.I32(h.height);
    f.U16(h.planes);
    f.U16(h.bitCount);
    f.U32(h.compression);
    f.U32(h.sizeImage);
    f.Skip(8);
    f.U32(h.colorsUsed);
    f.Skip(4);
    if (h.headerSize < 40 && h.compression != 0) return Fail(error, "BMP compression not supported");
    if (h.headerSize >= 52) {
        for (int i = 0; i < 3; ++i) f.U32(h.masks[i]);
        h.hasMasks = true;
    }
    if (h.headerSize >= 56) f.U32(h.masks[3]);
    return true;
}

// How one channel sits in a pixel value: contiguous mask bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    bool Init(uint32_t m) {
        mask = m;
        if (m == 0) return true;
        shift = __builtin_ctz(m);
        uint32_t v = m >> shift;
        bits = __builtin_popcount(v);
        return (v & (v + 1)) == 0;  // contiguous
    }
    uint8_t Get(uint32_t px, uint8_t absent) const {
        if (!mask) return absent;
        uint32_t v = (px & mask) >> shift;
        if (bits >= 8) return uint8_t(v >> (bits - 8));
        uint32_t maxv = (1u << bits) - 1;
        return uint8_t((v * 255 + maxv / 2) / maxv);
    }
};

bool DecodeRle(BoundedReader& r, const DibHeader& h, uint32_t width, uint32_t height, Picture& out,
               std::string& error) {
    bool four = h.compression == 2;
    // Pixels a run skips (delta, end of line, end of bitmap) stay index 0.
    out.indices.assign(size_t(width) * height, 0);
    uint32_t x = 0, y = 0;  // y counts from the bottom row
    // Pixels past the row's end are dropped (see the policies above).
    auto put = [&](uint8_t index) -> bool {
        if (y >= height) return false;
        if (x >= width) return true;
        out.indices[DibRow(y, height, true) * width + x] = index;
        ++x;
        return true;
    };
    for (;;) {
        uint8_t count, value;
        if (!r.U8(count) || !r.U8(value)) return Fail(error, "BMP RLE data truncated");
        if (count > 0) {
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t index = four ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value;
                if (!put(index)) return Fail(error, "BMP RLE run beyond the last row");
            }
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
            if (y > height) return Fail(error, "BMP RLE data beyond the last row");
        } else if (value == 1) {  // end of bitmap
            return true;
        } else if (value == 2) {  // delta
            uint8_t dx, dy;
            if (!r.U8(dx) || !r.U8(dy)) return Fail(error, "BMP RLE data truncated");
            x += dx;
            y += dy;
            if (x > width || y > height) return Fail(error, "BMP RLE delta outside the picture");
        } else {  // absolute run of `value` pixels, padded to 16 bits
            size_t bytes = four ? (size_t(value) + 1) / 2 : value;
            const uint8_t* p = r.Span(bytes);
            if (!p) return Fail(error, "BMP RLE data truncated");
            for (uint32_t i = 0; i < value; ++i) {
                uint8_t index = four ? ((i & 1) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4)) : p[i];
                if (!put(index)) return Fail(error, "BMP RLE run beyond the last row");
            }
            if ((bytes & 1) && !r.Skip(1)) return Fail(error, "BMP RLE data truncated");
        }
    }
}

// Decodes the DIB at `headerOffset`. `pixelOffset` 0 means right after the
// palette (icons); `icon` halves the height and applies the AND mask.
bool DecodeDib(const uint8_t* data, size_t size, size_t headerOffset, size_t pixelOffset, bool icon,
               Picture& out, std::string& error) {
    BoundedReader r(data, size);
    if (!r.Seek(headerOffset)) return Fail(error, "BMP header truncated");
    DibHeader h;
    if (!ReadDibHeader(r, h, error)) return false;
    if (h.planes != 1) return Fail(error, "BMP planes not 1");
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return Fail(error, "BMP dimensions invalid");
    bool topDown = h.height < 0;
    uint32_t width = uint32_t(h.width);
    uint32_t height = topDown ? uint32_t(-int64_t(h.height)) : uint32_t(h.height);
    if (icon) {
        if (topDown) return Fail(error, "icon image is top-down");
        height /= 2;
        if (height == 0) return Fail(error, "BMP dimensions invalid");
    }
    if (!PictureSizeAllowed(width, height)) return Fail(error, "BMP dimensions too large");
    uint16_t bpp = h.bitCount;
    uint32_t comp = h.compression;
    bool rle = comp == 1 || comp == 2;
    bool bitfields = comp == 3 || comp == 6;
    if (comp > 3 && comp != 6) return Fail(error, "BMP compression not supported");
    if (rle && (topDown || (comp == 1 && bpp != 8) || (comp == 2 && bpp != 4)))
        return Fail(error, "BMP RLE combination not valid");
    if (bitfields && bpp != 16 && bpp != 32) return Fail(error, "BMP bit fields need 16 or 32 bits");
    if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return Fail(error, "BMP bit count not supported");

    // Bit-field masks follow a 40-byte header; longer headers carry them inside.
    if (bitfields && !h.hasMasks) {
        int n = comp == 6 ? 4 : 3;
        for (int i = 0; i < n; ++i)
            if (!r.U32(h.masks[i])) return Fail(error, "BMP bit-field masks truncated");
    }
    out = Picture();
    out.width = width;
    out.height = height;

    if (bpp <= 8) {
        uint32_t maxColors = 1u << bpp;
        uint64_t count = h.colorsUsed ? h.colorsUsed : maxColors;
        if (h.core) count = maxColors;
        size_t entry = h.core ? 3 : 4;
        // The palette may claim more entries than the depth can index; they
        // must still be in the file, but only the reachable ones are kept.
        if (count > size || count * entry > r.Remaining()) return Fail(error, "BMP palette beyond the file");
        size_t keep = count < maxColors ? size_t(count) : maxColors;
        out.palette.resize(keep);
        for (size_t i = 0; i < count; ++i) {
            uint8_t e[4] = {0, 0, 0, 0};
            r.Bytes(e, entry);
            if (i < keep) out.palette[i] = RGBQUAD{e[0], e[1], e[2], 0};
        }
        out.bitsPerPixel = bpp == 1 ? 1 : bpp == 8 || bpp == 2 ? 8 : 4;
        if (bpp == 2) out.bitsPerPixel = 8;
    }
    if (pixelOffset == 0) pixelOffset = r.Position();
    if (!r.Seek(pixelOffset)) return Fail(error, "BMP pixel data beyond the file");

    if (rle) {
        if (!DecodeRle(r, h, width, height, out, error)) return false;
    } else {
        size_t stride, total;
        if (!CheckedMul(width, bpp, &stride)) return Fail(error, "BMP dimensions too large");
        stride = (stride + 31) / 32 * 4;
        if (!CheckedMul(stride, height, &total) || total > r.Remaining()) return Fail(error, "BMP pixel data truncated");
        const uint8_t* bits = r.Span(total);
        Channel ch[4];
        if (bpp == 16 || bpp == 32) {
            uint32_t m[4];
            if (bitfields) {
                std::copy(h.masks, h.masks + 4, m);
            } else if (bpp == 16) {
                m[0] = 0x7C00; m[1] = 0x03E0; m[2] = 0x001F; m[3] = 0;
            } else {
                m[0] = 0xFF0000; m[1] = 0xFF00; m[2] = 0xFF; m[3] = icon ? 0xFF000000u : 0;
            }
            if (bpp == 16)
                for (auto& v : m) v &= 0xFFFF;
            for (int i = 0; i < 4; ++i)
                if (!ch[i].Init(m[i])) return Fail(error, "BMP bit-field mask not contiguous");
        }
        if (bpp <= 8) out.indices.resize(size_t(width) * height);
        else out.rgba.resize(size_t(width) * height * 4);
        for (uint32_t row = 0; row < height; ++row) {
            const uint8_t* src = bits + DibRow(row, height, !topDown) * stride;
            for (uint32_t x = 0; x < width; ++x) {
                size_t o = size_t(row) * width + x;
                if (bpp <= 8) {
                    uint32_t bit = x * bpp;
                    uint8_t v = uint8_t((src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1));
                    out.indices[o] = v;
                    continue;
                }
                uint8_t* d = &out.rgba[o * 4];
                if (bpp == 24) {
                    d[0] = src[x * 3 + 2]; d[1] = src[x * 3 + 1]; d[2] = src[x * 3]; d[3] = 255;
                    continue;
                }
                uint32_t px = bpp == 16 ? uint32_t(src[x * 2] | (src[x * 2 + 1] << 8))
                                        : uint32_t(src[x * 4]) | (uint32_t(src[x * 4 + 1]) << 8) |
                                              (uint32_t(src[x * 4 + 2]) << 16) | (uint32_t(src[x * 4 + 3]) << 24);
                d[0] = ch[0].Get(px, 0); d[1] = ch[1].Get(px, 0); d[2] = ch[2].Get(px, 0); d[3] = ch[3].Get(px, 255);
            }
        }
    }
    if (out.IsIndexed()) {
        for (uint8_t v : out.indices)
            if (v >= out.palette.size()) return Fail(error, "BMP pixel index outside the palette");
    }
    if (!icon) {
        if (out.rgba.size()) {
            for (size_t i = 3; i < out.rgba.size(); i += 4)
                if (out.rgba[i] != 255) { out.hasAlpha = true; break; }
        }
        return true;
    }

    // Icon: everything becomes RGBA; the AND mask follows the XOR bitmap.
    if (out.IsIndexed()) {
        out.rgba = out.ToRgba();
        out.indices.clear();
        out.palette.clear();
        out.bitsPerPixel = 32;
    }
    bool alphaUsed = false;
    if (bpp == 32)
        for (size_t i = 3; i < out.rgba.size(); i += 4)
            if (out.rgba[i]) { alphaUsed = true; break; }
    size_t maskStride = (size_t(width) + 31) / 32 * 4, maskTotal;
    const uint8_t* mask = nullptr;
    if (CheckedMul(maskStride, height, &maskTotal)) mask = r.Span(maskTotal);
    if (!alphaUsed) {
        for (uint32_t row = 0; row < height; ++row) {
            const uint8_t* m = mask ? mask + DibRow(row, height, true) * maskStride : nullptr;
            for (uint32_t x = 0; x < width; ++x) {
                bool transparent = m && (m[x / 8] >> (7 - x % 8)) & 1;
                out.rgba[(size_t(row) * width + x) * 4 + 3] = transparent ? 0 : 255;
            }
        }
    }
    out.hasAlpha = true;
    return true;
}

}  // namespace

bool DecodeBmpFile(const uint8_t* data, size_t size, Picture& out, std::string& error) {
    BoundedReader r(data, size);
    uint16_t magic;
    uint32_t fileSize, reserved, offBits;
    if (!r.U16(magic) || !r.U32(fileSize) || !r.U32(reserved) || !r.U32(offBits))
        return Fail(error, "BMP file header truncated");
    if (magic != 0x4D42) return Fail(error, "not a BMP file");
    // The file size field is often wrong and is not needed: the reader is bounded by the real size.
    if (offBits < 14 || offBits > size) return Fail(error, "BMP pixel data beyond the file");
    return DecodeDib(data, size, 14, offBits, false, out, error);
}

bool FindBmpRowLayout(const uint8_t* data, size_t size, BmpRowLayout& out) {
    size_t rowsAt = 0;
    if (!FindBmpRowLayoutInHead(data, size, size, out, &rowsAt)) return false;
    out.rows = data + rowsAt;
    return true;
}

bool FindBmpRowLayoutInHead(const uint8_t* head, size_t headSize, size_t size, BmpRowLayout& out, size_t* rowsAt) {
    if (headSize > size) return false;
    BoundedReader r(head, headSize);
    uint16_t magic;
    uint32_t fileSize, reserved, offBits;
    if (!r.U16(magic) || !r.U32(fileSize) || !r.U32(reserved) || !r.U32(offBits)) return false;
    if (magic != 0x4D42 || offBits < 14 || offBits > size) return false;
    DibHeader h;
    std::string ignored;
    if (!ReadDibHeader(r, h, ignored)) return false;
    // OS/2 and short headers, masks, compression and depths that change on
    // the way (2, 16, 32 bits) are the general decoder's.
    if (h.headerSize != 40 && h.headerSize != 108 && h.headerSize != 124) return false;
    if (h.planes != 1 || h.compression != 0) return false;
    if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 24) return false;
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return false;
    uint32_t width = uint32_t(h.width);
    uint32_t height = h.height < 0 ? uint32_t(-int64_t(h.height)) : uint32_t(h.height);
    if (!PictureSizeAllowed(width, height)) return false;
    std::vector<RGBQUAD> palette;
    if (h.bitCount <= 8) {
        uint32_t maxColors = 1u << h.bitCount;
        uint64_t count = h.colorsUsed ? h.colorsUsed : maxColors;
        // A shorter palette lets stored indices fall outside it: the general
        // decoder checks every pixel for that.
        if (count < maxColors) return false;
        if (count > size || count * 4 > r.Remaining()) return false;
        palette.resize(maxColors);
        for (uint32_t i = 0; i < maxColors; ++i) {
            uint8_t e[4];
            r.Bytes(e, 4);
            palette[i] = RGBQUAD{e[0], e[1], e[2], 0};
        }
    }
    size_t stride, total;
    if (!CheckedMul(width, h.bitCount, &stride)) return false;
    stride = (stride + 31) / 32 * 4;
    if (!CheckedMul(stride, height, &total) || total > size - offBits) return false;
    out.width = width;
    out.height = height;
    out.topDown = h.height < 0;
    out.bitsPerPixel = h.bitCount;
    out.palette = std::move(palette);
    out.rows = nullptr;
    out.stride = stride;
    *rowsAt = offBits;
    return true;
}

bool DecodeIconImage(const uint8_t* data, size_t size, Picture& out, std::string& error) {
    if (SniffPictureKind(data, size) == PictureKind::kPng) {
        if (!DecodePng(data, size, out, error)) return false;
        out.rgba = out.ToRgba();
        out.bitsPerPixel = 32;
        return true;
    }
    return DecodeDib(data, size, 0, 0, true, out, error);
}

}  // namespace hs
