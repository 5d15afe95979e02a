// Builders for small pictures made in code, so that each test shows the bytes
// that matter. GIF data is written "uncompressed": one code per pixel with a
// clear code often enough that the code size never grows.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// Encodes GIF, ICO and BMP files byte by byte in memory, with multi-byte numbers little-endian,
// and can offer the result as a FILE*. The GIF side is a builder: its constructor writes the
// header, chained calls append blocks to one buffer in call order, and Finish closes the file.
// Icons go from a plain description to a DIB and then into an .ico directory; a BMP comes from a
// description with defaults. Sizes and fields are not checked against each other, so the caller
// must keep them consistent or break them deliberately.
inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

struct Rgb {
    uint8_t r, g, b;
};

// Codes packed least significant bit first into sub-blocks of up to 255 bytes.
inline Bytes PackCodes(const std::vector<std::pair<int, int>>& codes) {
    Bytes packed;
    uint32_t acc = 0;
    int bits = 0;
    for (auto [code, width] : codes) {
        // At most 7 bits are left over from the previous code, so 32 bits are ample. Codes 4, 1
        // and 5 of 3 bits each add up to 4 + 8 + 320 = 0x14C and come out as 4C 01.
        acc |= uint32_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            packed.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits) packed.push_back(uint8_t(acc));
    Bytes out;
    for (size_t i = 0; i < packed.size(); i += 255) {
        size_t n = std::min<size_t>(255, packed.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), packed.begin() + i, packed.begin() + i + n);
    }
    out.push_back(0);
    return out;
}

// Minimum code size byte and data sub-blocks for the given indices.
inline Bytes LzwData(const std::vector<uint8_t>& indices, int minCodeSize) {
    const int clear = 1 << minCodeSize, width = minCodeSize + 1;
    std::vector<std::pair<int, int>> codes;
    int sinceClear = 0;
    codes.push_back({clear, width});
    for (uint8_t i : indices) {
        // The first code after a clear adds no table entry, each later one adds one. At code size
        // 2 the first free entry is 6, so two pixels leave the next at 7, short of the 8 where
        // codes would widen to 4 bits and a decoder would lose step.
        if (sinceClear == clear - 2) {
            codes.push_back({clear, width});
            sinceClear = 0;
        }
        codes.push_back({i, width});
        ++sinceClear;
    }
    codes.push_back({clear + 1, width});
    Bytes out{uint8_t(minCodeSize)};
    Bytes blocks = PackCodes(codes);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

// Smallest s for which 2 << s holds the entries, the form in which GIF stores table sizes: 5
// colours give s = 2, a table of 8. Up to 256 entries, s fits its 3-bit field.
inline int TableBits(size_t entries) {
    int s = 0;
    while ((2u << s) < entries) ++s;
    return s;
}

class GifBuilder {
public:
    GifBuilder(uint16_t width, uint16_t height, const std::vector<Rgb>& global = {}, const char* version = "GIF89a") {
        // Six bytes are copied in any case, so `version` needs at least six characters.
        m_bytes.insert(m_bytes.end(), version, version + 6);
        Put16(m_bytes, width);
        Put16(m_bytes, height);
        int s = global.empty() ? 0 : TableBits(global.size());
        m_bytes.push_back(uint8_t((global.empty() ? 0 : 0x80) | 0x70 | s));
        m_bytes.push_back(0);
        m_bytes.push_back(0);
        Table(global, s);
        m_globalBits = s;
    }
    GifBuilder& Control(uint8_t flags, uint16_t delay, uint8_t transparent) {
        Bytes e{0x21, 0xF9, 4, flags};
        Put16(e, delay);
        e.push_back(transparent);
        e.push_back(0);
        return Raw(e);
    }
    GifBuilder& Comment(const std::string& text) {
        // The length is one byte, so the text has to fit one sub-block of 255 bytes.
        Bytes e{0x21, 0xFE, uint8_t(text.size())};
        e.insert(e.end(), text.begin(), text.end());
        e.push_back(0);
        return Raw(e);
    }
    GifBuilder& Loop(uint16_t count) {
        Bytes e{0x21, 0xFF, 11};
        const char* id = "NETSCAPE2.0";
        e.insert(e.end(), id, id + 11);
        e.push_back(3);
        e.push_back(1);
        Put16(e, count);
        e.push_back(0);
        return Raw(e);
    }
    // indices in the order the rows are stored in the file.
    GifBuilder& Image(uint16_t left, uint16_t top, uint16_t width, uint16_t height, const std::vector<uint8_t>& indices,
                      const std::vector<Rgb>& local = {}, bool interlaced = false, int minCodeSize = 0) {
        m_bytes.push_back(0x2C);
        Put16(m_bytes, left);
        Put16(m_bytes, top);
        Put16(m_bytes, width);
        Put16(m_bytes, height);
        int s = local.empty() ? 0 : TableBits(local.size());
        m_bytes.push_back(uint8_t((local.empty() ? 0 : 0x80) | (interlaced ? 0x40 : 0) | s));
        Table(local, s);
        // A table of 2 << s colours needs s + 1 bits per index: 5 colours give 3. GIF allows no
        // code size below 2, even for two colours.
        if (minCodeSize == 0) minCodeSize = std::max(2, (local.empty() ? m_globalBits : s) + 1);
        Bytes data = LzwData(indices, minCodeSize);
        return Raw(data);
    }
    GifBuilder& Raw(const Bytes& b) {
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        return *this;
    }
    Bytes Finish() {
        // The trailer goes into the builder's own buffer and the caller gets a copy, so Finish is
        // called once, after the last block.
        m_bytes.push_back(0x3B);
        return m_bytes;
    }
    const Bytes& Current() const { return m_bytes; }

private:
    void Table(const std::vector<Rgb>& t, int s) {
        if (t.empty()) return;
        for (size_t i = 0; i < (2u << s); ++i) {
            // The header gives only s, so a reader expects exactly 2 << s colours; black fills the
            // gap, 3 entries for 5 colours.
            Rgb c = i < t.size() ? t[i] : Rgb{0, 0, 0};
            m_bytes.push_back(c.r);
            m_bytes.push_back(c.g);
            m_bytes.push_back(c.b);
        }
    }
    Bytes m_bytes;
    int m_globalBits = 0;
};

inline std::vector<Rgb> Ramp(size_t n) {
    std::vector<Rgb> t;
    for (size_t i = 0; i < n; ++i) t.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    return t;
}

// One icon image: BITMAPINFOHEADER (height doubled), palette, XOR rows bottom
// first, AND mask rows bottom first. `pixels` holds the raw XOR row bytes.
struct IconImage {
    uint8_t width, height;
    uint16_t bits;
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    Bytes xorRows;                  // already at the file's stride
    Bytes maskRows;                 // already at the mask stride
};

inline Bytes IconDib(const IconImage& img) {
    Bytes b;
    Put32(b, 40);
    Put32(b, img.width);
    Put32(b, uint32_t(img.height) * 2);
    Put16(b, 1);
    Put16(b, img.bits);
    Put32(b, 0);
    Put32(b, uint32_t(img.xorRows.size() + img.maskRows.size()));
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, uint32_t(img.palette.size()));
    Put32(b, 0);
    for (uint32_t c : img.palette) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c >> 16));
        b.push_back(0);
    }
    b.insert(b.end(), img.xorRows.begin(), img.xorRows.end());
    b.insert(b.end(), img.maskRows.begin(), img.maskRows.end());
    return b;
}

// An .ico file of the given images; `type` and `reserved` may be set wrong on purpose.
inline Bytes IcoFile(const std::vector<IconImage>& images, uint16_t type = 1, uint16_t reserved = 0) {
    Bytes b;
    Put16(b, reserved);
    Put16(b, type);
    Put16(b, uint16_t(images.size()));
    std::vector<Bytes> dibs;
    for (const auto& i : images) dibs.push_back(IconDib(i));
    // Images start after the 6-byte header and 16 bytes per entry: with two images, the first is
    // at 38.
    uint32_t offset = 6 + 16 * uint32_t(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        b.push_back(images[i].width);
        b.push_back(images[i].height);
        // 4 bits give 16 colours; 256 does not fit the byte and wraps to 0, which is how the
        // format writes it.
        b.push_back(images[i].bits <= 8 ? uint8_t(1u << images[i].bits) : 0);
        b.push_back(0);
        Put16(b, 1);
        Put16(b, images[i].bits);
        Put32(b, uint32_t(dibs[i].size()));
        Put32(b, offset);
        offset += uint32_t(dibs[i].size());
    }
    for (const auto& d : dibs) b.insert(b.end(), d.begin(), d.end());
    return b;
}

// A BMP file: file header, 40-byte (or longer) info header, masks, palette, pixels as given.
struct BmpSpec {
    int32_t width = 4;
    int32_t height = 2;  // negative: top-down
    uint16_t bits = 24;
    uint32_t compression = 0;
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    std::vector<uint32_t> masks;    // bit fields after the header
    Bytes pixels;                   // as stored
    uint32_t headerSize = 40;
};

inline Bytes MakeBmp(const BmpSpec& s) {
    Bytes info;
    Put32(info, s.headerSize);
    Put32(info, uint32_t(s.width));
    // A negative height keeps its two's complement bits: -2 is stored as 0xFFFFFFFE.
    Put32(info, uint32_t(s.height));
    Put16(info, 1);
    Put16(info, s.bits);
    Put32(info, s.compression);
    Put32(info, uint32_t(s.pixels.size()));
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, uint32_t(s.palette.size()));
    Put32(info, 0);
    while (info.size() < s.headerSize) info.push_back(0);
    for (uint32_t m : s.masks) Put32(info, m);
    for (uint32_t c : s.palette) {
        info.push_back(uint8_t(c));
        info.push_back(uint8_t(c >> 8));
        info.push_back(uint8_t(c >> 16));
        info.push_back(0);
    }
    Bytes file{'B', 'M'};
    // Pixels start after all that precedes them: at 54 with the default header alone, at 66 when
    // three masks follow it.
    uint32_t off = 14 + uint32_t(info.size());
    Put32(file, off + uint32_t(s.pixels.size()));
    Put32(file, 0);
    Put32(file, off);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), s.pixels.begin(), s.pixels.end());
    return file;
}

// Bytes per row, rounded up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, so 16 bytes,
// one of them padding.
inline size_t Stride(uint32_t width, uint32_t bits) { return (size_t(width) * bits + 31) / 32 * 4; }

// A 24-bit BMP file of one colour (0x00RRGGBB).
inline Bytes SolidBmp(int32_t width, int32_t height, uint32_t rgb) {
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    const size_t stride = Stride(uint32_t(width), 24);
    // Neither size may be negative, since the casts would turn it into a huge count. Row padding
    // keeps the zeros set here.
    spec.pixels.assign(stride * size_t(height), 0);
    for (size_t y = 0; y < size_t(height); ++y)
        for (size_t x = 0; x < size_t(width); ++x) {
            spec.pixels[y * stride + 3 * x] = uint8_t(rgb);
            spec.pixels[y * stride + 3 * x + 1] = uint8_t(rgb >> 8);
            spec.pixels[y * stride + 3 * x + 2] = uint8_t(rgb >> 16);
        }
    return MakeBmp(spec);
}

// A FILE* over a copy of the bytes, for the decoders' FILE* entry points.
class MemoryFile {
public:
    explicit MemoryFile(const Bytes& bytes) : m_copy(bytes) {
        // An empty vector may have a null data pointer; the spare byte gives a valid address while
        // m_empty keeps the length at 0.
        if (m_copy.empty()) m_copy.push_back(0), m_empty = true;
        m_fp = fmemopen(m_copy.data(), m_empty ? 0 : m_copy.size(), "rb");
        // Some C libraries refuse a zero-length buffer; /dev/null then gives the same immediate
        // end of file.
        if (m_empty && !m_fp) m_fp = fopen("/dev/null", "rb");
    }
    ~MemoryFile() {
        // Closed before m_copy is destroyed, because the stream reads from that buffer; users of
        // get() must not close it themselves.
        if (m_fp) fclose(m_fp);
    }
    FILE* get() const { return m_fp; }

private:
    Bytes m_copy;
    bool m_empty = false;
    FILE* m_fp = nullptr;
};

}  // namespace fixtures
