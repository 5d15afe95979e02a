// The first frame of a GIF file (GIF87a, GIF89a), painted on its logical
// screen, for the platform's picture decompressor.
//
// Its policies, where files leave room:
// - The LZW minimum code size must be 2 to 8: a picture has at most 256
//   colours, and a larger size would need codes the 12-bit tables cannot
//   hold. Anything else fails with a reason before any table is touched.
// - A first frame that reaches past the logical screen grows the screen to
//   hold it, as viewers show such files; nothing of the frame is lost. A
//   0 x 0 screen thereby becomes the frame's rectangle.
// - The transparent index is the one of the last graphic control extension
//   before the frame; those pixels, and the screen outside the frame, stay
//   clear (alpha 0). An index beyond the colour table is opaque black.
// - A stream that ends or breaks early leaves the rest of the frame index 0;
//   a file with no image at all fails.
// - Only the first frame is read; the rest of the file is not looked at.
// - A screen of more than a million pixels must be one its LZW data could
//   fill: a code gives at most one pixel more than the code before it (and
//   at most 4096), so a few hundred bytes cannot paint 8192 x 8192, and such
//   a file is refused rather than given a quarter of a gigabyte of memory.
//   Smaller truncated files are painted as above.
//
// The image library has a GIF decoder of its own (image/px_image_gif.cpp),
// for the tasks plug-in's icons: it reads every frame and the animation
// canvas, accepts minimum code sizes up to 9, and clips a frame that does
// not fit on the screen to it instead of growing the screen. The two serve different
// callers and are kept apart on purpose; both are checked against giflib on
// the shared corpus.
#include <cstring>

#include "platform/base/bounded_reader.h"
#include "platform/picture/picture_readers.h"

namespace hs {
namespace {

// Screens up to this size are painted whatever their data (4 MiB of pixels).
constexpr uint64_t kFreelyPaintedPixels = uint64_t(1) << 20;

// The most pixels `bytes` of LZW data can give: each code is at least
// minCode + 1 bits and gives at most one pixel more than the one before it,
// at most 4096.
uint64_t MostPixelsFrom(size_t bytes, int minCode) {
    const uint64_t codes = uint64_t(bytes) * 8 / uint64_t(minCode + 1);
    const uint64_t growing = codes < 4096 ? codes : 4096;  // codes whose strings can still grow
    return growing * (growing + 1) / 2 + (codes - growing) * 4096;
}

bool Fail(std::string& error, const char* text) {
    error = text;
    return false;
}

// Concatenates the data sub-blocks that follow the minimum code size.
bool ReadSubBlocks(BoundedReader& r, std::vector<uint8_t>& out) {
    for (;;) {
        uint8_t n;
        if (!r.U8(n)) return false;
        if (n == 0) return true;
        const uint8_t* p = r.Span(n);
        if (!p) return false;
        out.insert(out.end(), p, p + n);
    }
}

bool SkipSubBlocks(BoundedReader& r) {
    for (;;) {
        uint8_t n;
        if (!r.U8(n)) return false;
        if (n == 0) return true;
        if (!r.Skip(n)) return false;
    }
}

// LZW (GIF89a appendix F). Produces up to `count` indices; a damaged stream
// leaves the rest 0. The minimum code size is checked before anything else,
// which keeps every table index below 4096.
bool DecodeLzw(int minCodeSize, const std::vector<uint8_t>& data, size_t count, std::vector<uint8_t>& out) {
    if (minCodeSize < 2 || minCodeSize > 8) return false;
    out.assign(count, 0);
    uint16_t prefix[4096];
    uint8_t suffix[4096];
    uint8_t stack[4097];
    const int clear = 1 << minCodeSize, end = clear + 1;
    for (int i = 0; i < clear; ++i) {
        prefix[i] = 0;
        suffix[i] = uint8_t(i);
    }
    int codeSize = minCodeSize + 1, next = clear + 2, old = -1;
    uint8_t first = 0;
    uint32_t bits = 0;
    int nbits = 0;
    size_t pos = 0, written = 0;
    while (written < count) {
        while (nbits < codeSize) {
            if (pos >= data.size()) return true;
            bits |= uint32_t(data[pos++]) << nbits;
            nbits += 8;
        }
        int code = int(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        nbits -= codeSize;
        if (code == clear) {
            codeSize = minCodeSize + 1;
            next = clear + 2;
            old = -1;
            continue;
        }
        if (code == end) return true;
        int sp = 0, c = code;
        if (old < 0) {
            if (code >= clear) return true;  // the first code must be a root
            first = uint8_t(code);
            out[written++] = first;
            old = code;
            continue;
        }
        if (code > next) return true;
        if (code == next) {
            stack[sp++] = first;
            c = old;
        }
        while (c >= clear) {  // every entry's prefix is an older entry, so this ends
            if (sp >= 4096) return true;
            stack[sp++] = suffix[c];
            c = prefix[c];
        }
        stack[sp++] = uint8_t(c);
        first = uint8_t(c);
        if (next < 4096) {
            prefix[next] = uint16_t(old);
            suffix[next] = first;
            ++next;
            if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
        }
        old = code;
        while (sp > 0 && written < count) out[written++] = stack[--sp];
    }
    return true;
}

}  // namespace

bool DecodeGifFirstFrame(const uint8_t* data, size_t size, Picture& out, std::string& error) {
    BoundedReader r(data, size);
    uint8_t header[13];
    if (!r.Bytes(header, 13)) return Fail(error, "GIF header truncated");
    if (std::memcmp(header, "GIF8", 4) != 0) return Fail(error, "not a GIF file");
    uint32_t screenW = header[6] | (header[7] << 8), screenH = header[8] | (header[9] << 8);
    uint8_t flags = header[10];
    RGBQUAD global[256] = {}, local[256] = {};
    int globalCount = 0;
    auto readTable = [&](RGBQUAD* t, int n) {
        for (int i = 0; i < n; ++i) {
            uint8_t c[3];
            if (!r.Bytes(c, 3)) return false;
            t[i] = RGBQUAD{c[2], c[1], c[0], 0};
        }
        return true;
    };
    if (flags & 0x80) {
        globalCount = 2 << (flags & 7);
        if (!readTable(global, globalCount)) return Fail(error, "GIF colour table truncated");
    }
    int transparent = -1;
    for (;;) {
        uint8_t introducer;
        if (!r.U8(introducer)) return Fail(error, "GIF holds no picture");
        if (introducer == 0x21) {
            uint8_t label;
            if (!r.U8(label)) return Fail(error, "GIF extension truncated");
            if (label == 0xF9) {
                uint8_t len, gce[4];
                if (!r.U8(len) || len < 4 || !r.Bytes(gce, 4) || !r.Skip(len - 4u))
                    return Fail(error, "GIF extension truncated");
                transparent = (gce[0] & 1) ? gce[3] : -1;
            }
            if (!SkipSubBlocks(r)) return Fail(error, "GIF extension truncated");
        } else if (introducer == 0x2C) {
            break;
        } else if (introducer == 0x3B) {
            return Fail(error, "GIF holds no picture");
        } else {
            return Fail(error, "GIF block introducer not valid");
        }
    }
    uint8_t d[9];
    if (!r.Bytes(d, 9)) return Fail(error, "GIF image descriptor truncated");
    uint32_t left = d[0] | (d[1] << 8), top = d[2] | (d[3] << 8), w = d[4] | (d[5] << 8), h = d[6] | (d[7] << 8);
    RGBQUAD* table = global;
    int tableCount = globalCount;
    if (d[8] & 0x80) {
        tableCount = 2 << (d[8] & 7);
        if (!readTable(local, tableCount)) return Fail(error, "GIF colour table truncated");
        table = local;
    }
    // A frame larger than the screen grows the screen, as viewers show it.
    if (screenW < left + w) screenW = left + w;
    if (screenH < top + h) screenH = top + h;
    if (w == 0 || h == 0 || !PictureSizeAllowed(screenW, screenH)) return Fail(error, "GIF dimensions not valid");
    uint8_t minCode;
    if (!r.U8(minCode)) return Fail(error, "GIF image data truncated");
    std::vector<uint8_t> lzw, indices;
    if (!ReadSubBlocks(r, lzw) && lzw.empty()) return Fail(error, "GIF image data truncated");
    if (uint64_t(screenW) * screenH > kFreelyPaintedPixels &&
        uint64_t(screenW) * screenH > MostPixelsFrom(lzw.size(), minCode))
        return Fail(error, "GIF screen larger than its image data could fill");
    if (!DecodeLzw(minCode, lzw, size_t(w) * h, indices)) return Fail(error, "GIF minimum code size not valid");

    out = Picture();
    out.width = screenW;
    out.height = screenH;
    out.rgba.assign(size_t(screenW) * screenH * 4, 0);
    out.hasAlpha = true;
    bool interlaced = d[8] & 0x40;
    // Interlaced rows arrive in four passes: every 8th from 0, every 8th from 4,
    // every 4th from 2, every 2nd from 1.
    static const uint32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    uint32_t pass = 0, row = 0;
    for (uint32_t line = 0; line < h; ++line) {
        uint32_t y = line;
        if (interlaced) {
            while (row >= h && pass < 3) {
                ++pass;
                row = kStart[pass];
            }
            y = row;
            row += kStep[pass];
        }
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t index = indices[size_t(line) * w + x];
            if (index == transparent) continue;
            uint8_t* p = &out.rgba[((size_t(top) + y) * screenW + left + x) * 4];
            RGBQUAD q = index < tableCount ? table[index] : RGBQUAD{0, 0, 0, 0};
            p[0] = q.rgbRed;
            p[1] = q.rgbGreen;
            p[2] = q.rgbBlue;
            p[3] = 255;
        }
    }
    return true;
}

}  // namespace hs
