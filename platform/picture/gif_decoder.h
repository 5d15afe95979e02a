// The one GIF decoding core (GIF87a, GIF89a) behind both of our GIF readers:
// the image library's (image/px_image_gif.cpp, every frame into a paletted
// image, read through its own file stream) and the platform's picture reader
// (platform/picture/gif_reader.cpp, the first frame painted in RGBA from a file
// in memory). The core reads the fixed-size blocks (here, inline: a reader
// meets one per frame or extension) and the LZW data (gif_lzw.cpp); each
// reader is an adapter that walks the blocks its own way and places the
// pixels where its callers want them.
//
// Where files leave room, the core does not choose for its callers: each
// choice is a quirk below, with the reason for either answer and what other
// decoders do. Each reader states its own setting at its top.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"
#include "platform/picture/decode_result.h"

namespace hs {

// ------------------------------------------------------------------ quirks

// A frame whose rectangle reaches past the logical screen, where GIF89a
// (section 20, the image descriptor) expects it inside and encoders still put
// it (a row or a column too many, or a 0 x 0 screen).
enum class GifFrameOutsideScreen {
    // The screen stays as the file gives it and the frame is cut to it; a frame
    // wholly off the screen is no frame at all. ImageMagick and Pillow show such
    // frames clipped. A 0 x 0 screen is taken to be the first frame's rectangle
    // (its offset plus its size), which is how those viewers show it.
    kClipToScreen,
    // The screen grows to hold the frame, nothing of the frame is lost. The
    // browsers grow the screen for a first frame larger than it this way.
    kGrowScreen,
};

struct GifQuirks {
    // The largest LZW minimum code size taken. Encoders write 2 to 8 (a picture
    // has at most 256 colours) and giflib refuses anything above 8; 9 still
    // fits the 12-bit tables (clear code 512), so taking it costs no safety.
    // Sizes below 2 are refused whatever this says. The check comes before any
    // table is touched, and it is what keeps every code below 4096.
    int maxMinCodeSize = 8;
    // A code beyond the next free one (or a string code where a root must come,
    // first after a clear code): the data is damaged from there on.
    //   false: decoding stops there and the pixels decoded so far stand
    //          (giflib reports an error there, stb_image refuses the picture).
    //   true:  decoding goes on, the code read as the one being defined
    //          (a string code after a clear as root 0), its string gathered
    //          along the prefix chains; what comes out is garbage of the
    //          original library's kind, which its users have seen for years.
    bool followDamagedCodes = false;
    // Data that does not open with a clear code.
    //   false: the first code starts the first string, as after a clear code;
    //          this is how giflib and the browsers read it.
    //   true:  the string before the first code is taken to be root 0, so the
    //          first code already defines a table entry (the original library's
    //          reading). Nothing differs for data that opens with a clear code,
    //          which every common encoder writes.
    bool rootZeroBeforeFirstCode = false;
    GifFrameOutsideScreen frameOutsideScreen = GifFrameOutsideScreen::kGrowScreen;
};

// ------------------------------------------------------------------ blocks

// The header and logical screen descriptor (13 bytes).
struct GifScreen {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t globalEntries = 0;  // entries of the global table, 2^(s+1), also when there is none
    bool hasGlobalTable = false;
};
inline constexpr size_t kGifHeaderSize = 13;
// False unless the signature starts "GIF8" (GIF87a, GIF89a and their kin).
inline bool ParseGifScreen(const uint8_t* header, GifScreen& screen) {
    if (header[0] != 'G' || header[1] != 'I' || header[2] != 'F' || header[3] != '8') return false;
    screen.width = uint32_t(header[6]) | (uint32_t(header[7]) << 8);
    screen.height = uint32_t(header[8]) | (uint32_t(header[9]) << 8);
    screen.globalEntries = 2u << (header[10] & 7);
    screen.hasGlobalTable = (header[10] & 0x80) != 0;
    return true;
}

// The image descriptor (the 9 bytes after the ',' introducer).
struct GifImageDescriptor {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasLocalTable = false;
    uint32_t localEntries = 0;  // 2^(s+1), also when there is no local table
    bool interlaced = false;
};
inline constexpr size_t kGifDescriptorSize = 9;
inline GifImageDescriptor ParseGifImageDescriptor(const uint8_t* bytes) {
    GifImageDescriptor d;
    d.left = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8);
    d.top = uint32_t(bytes[2]) | (uint32_t(bytes[3]) << 8);
    d.width = uint32_t(bytes[4]) | (uint32_t(bytes[5]) << 8);
    d.height = uint32_t(bytes[6]) | (uint32_t(bytes[7]) << 8);
    d.hasLocalTable = (bytes[8] & 0x80) != 0;
    d.localEntries = 2u << (bytes[8] & 7);
    d.interlaced = (bytes[8] & 0x40) != 0;
    return d;
}

// The graphic control extension's 4 data bytes: flags, delay, transparent index.
struct GifGraphicControl {
    bool hasTransparency = false;
    uint8_t transparentIndex = 0;
    uint32_t delay = 0;     // hundredths of a second
    uint32_t disposal = 0;  // bits 2-4 of the flags
};
inline GifGraphicControl ParseGifGraphicControl(const uint8_t* bytes) {
    GifGraphicControl c;
    c.hasTransparency = (bytes[0] & 1) != 0;
    c.transparentIndex = bytes[3];
    c.delay = uint32_t(bytes[1]) | (uint32_t(bytes[2]) << 8);
    c.disposal = (bytes[0] >> 2) & 7;
    return c;
}

// Where a frame goes on the screen under the quirk: the part of it shown
// (`width` x `height` from its own top-left corner). Growing changes `screen`;
// false when nothing of the frame is on the screen (clipping only).
struct GifShownFrame {
    uint32_t width = 0;
    uint32_t height = 0;
};
inline bool PlaceGifFrame(GifFrameOutsideScreen quirk, const GifImageDescriptor& frame, GifScreen& screen,
                          GifShownFrame& shown) {
    shown.width = frame.width;
    shown.height = frame.height;
    // Offsets and sizes are 16-bit, so their sums cannot overflow.
    if (quirk == GifFrameOutsideScreen::kGrowScreen) {
        if (screen.width < frame.left + frame.width) screen.width = frame.left + frame.width;
        if (screen.height < frame.top + frame.height) screen.height = frame.top + frame.height;
        return true;
    }
    // An empty frame has nothing to clip and counts where it starts on the screen.
    if (frame.left > screen.width || frame.top > screen.height) return false;
    if ((frame.width && frame.left == screen.width) || (frame.height && frame.top == screen.height)) return false;
    if (shown.width > screen.width - frame.left) shown.width = screen.width - frame.left;
    if (shown.height > screen.height - frame.top) shown.height = screen.height - frame.top;
    return true;
}

// The order in which the rows of a frame arrive, counted from its top. An
// interlaced frame (GIF89a appendix E) sends every 8th row from 0, every 8th
// from 4, every 4th from 2, every 2nd from 1; a pass with no rows in a short
// frame is skipped. Done() once every row has come.
class GifRowOrder {
public:
    GifRowOrder() = default;
    GifRowOrder(uint32_t height, bool interlaced) : m_height(height), m_interlaced(interlaced) {}

    uint32_t Row() const { return m_row; }
    bool Done() const { return m_row >= m_height; }
    bool Interlaced() const { return m_interlaced; }
    void Advance() {
        if (!m_interlaced) {
            ++m_row;
            return;
        }
        m_row += m_step;
        while (m_row >= m_height) {
            if (++m_pass > 3) {
                m_row = m_height;
                return;
            }
            if (m_pass > 1) m_step /= 2;
            m_row = m_step / 2;
        }
    }

private:
    uint32_t m_height = 0;
    bool m_interlaced = false;
    uint32_t m_row = 0;
    uint32_t m_step = 8;
    uint32_t m_pass = 0;
};

// -------------------------------------------------------------- LZW data

// Where the LZW data comes from: the reader hands it over a sub-block at a
// time (or in larger pieces; the core does not care where they were cut).
class GifDataSource {
public:
    // The next piece: its length (> 0) and `data` pointing at it, valid until
    // the next call; 0 at the empty sub-block that ends the data; negative when
    // the input ends first.
    virtual int NextPiece(const uint8_t*& data) = 0;

protected:
    ~GifDataSource() = default;
};

// How a frame's data ended, and what that makes of the frame.
enum class GifDataEnd {
    kEndOfData,       // the end code or the empty sub-block
    kFrameFull,       // the frame had all its pixels (the last string cut to fit)
    kInputEnded,      // the input ended inside the data
    kDamaged,         // a code the table cannot have (see followDamagedCodes)
    kBadMinCodeSize,  // outside 2..maxMinCodeSize: nothing was decoded
    kOutOfMemory,     // no room for the pixels
};
// The end as the decoding cores' one result: cut short, or damaged.
inline DecodeResult ResultOfGifData(GifDataEnd end) {
    switch (end) {
        case GifDataEnd::kEndOfData:
        case GifDataEnd::kFrameFull:
            return DecodeResult::kComplete;
        case GifDataEnd::kInputEnded:
            return DecodeResult::kIncomplete;
        case GifDataEnd::kDamaged:
        case GifDataEnd::kBadMinCodeSize:
            break;
        // Not the input's fault, but the frame is as lost as if it were.
        case GifDataEnd::kOutOfMemory:
            break;
    }
    return DecodeResult::kInvalid;
}

// No quirk setting takes sizes above this: the decoder keeps the pixel of every
// root ahead of the frame's pixels, room for the 512 roots of size 9.
inline constexpr int kGifLargestMinCodeSize = 9;
inline bool GifMinCodeSizeAllowed(int size, const GifQuirks& quirks) {
    return size >= 2 && size <= quirks.maxMinCodeSize && size <= kGifLargestMinCodeSize;
}

// The palette indices a frame's data gives, in the order they came (row after
// row, interlaced or not), at most the frame's pixel count.
class HS_EXPORT GifPixels {
public:
    GifPixels() = default;
    GifPixels(const GifPixels&) = delete;
    GifPixels& operator=(const GifPixels&) = delete;
    ~GifPixels();

    const uint8_t* Data() const { return m_buffer ? m_buffer + m_offset : nullptr; }
    uint8_t* Data() { return m_buffer ? m_buffer + m_offset : nullptr; }
    size_t Count() const { return m_count; }

private:
    friend class GifLzw;
    uint8_t* m_buffer = nullptr;  // malloc'd; the indices start at m_offset
    size_t m_offset = 0;
    size_t m_count = 0;
};

// Decodes one frame's LZW data of minimum code size `minCodeSize`, giving at
// most `pixelCount` indices into `out`. Nothing in the data is trusted.
HS_EXPORT GifDataEnd DecodeGifData(int minCodeSize, size_t pixelCount, GifDataSource& source, const GifQuirks& quirks,
                                   GifPixels& out);

}  // namespace hs
