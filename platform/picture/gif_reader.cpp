// The first frame of a GIF file (GIF87a, GIF89a), painted on its logical
// screen, for the platform's picture decompressor.
//
// The blocks and the LZW data are read by the GIF core (gif_decoder.h). Its
// quirks, as the picture decompressor's callers need them (the image library's
// GIF object, image/px_image_gif.cpp, reads the same core with the opposite
// settings, for the tasks plug-in's icons; both are checked against giflib on
// the shared corpus):
// - The LZW minimum code size must be 2 to 8, what encoders write and giflib
//   takes. Anything else fails with a reason before any table is touched.
// - Decoding stops at the first damaged code (one beyond the table), and data
//   that does not open with a clear code starts as after one, as giflib and
//   the browsers read it.
// - A first frame that reaches past the logical screen grows the screen to
//   hold it, as viewers show such files; nothing of the frame is lost. A
//   0 x 0 screen thereby becomes the frame's rectangle.
//
// Policies of this reader's own:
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
#include <cstring>

#include "platform/base/bounded_reader.h"
#include "platform/picture/gif_decoder.h"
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

constexpr GifQuirks kQuirks = {
    .maxMinCodeSize = 8,
    .followDamagedCodes = false,
    .rootZeroBeforeFirstCode = false,
    .frameOutsideScreen = GifFrameOutsideScreen::kGrowScreen,
};

bool SkipSubBlocks(BoundedReader& r) {
    for (;;) {
        uint8_t n;
        if (!r.U8(n)) return false;
        if (n == 0) return true;
        if (!r.Skip(n)) return false;
    }
}

// The data sub-blocks that follow the minimum code size, straight from the
// file. A sub-block cut short by the end of the file is not handed over.
class SubBlocks final : public GifDataSource {
public:
    explicit SubBlocks(BoundedReader r) : m_reader(r) {}

    int NextPiece(const uint8_t*& data) override {
        uint8_t n;
        if (!m_reader.U8(n)) return -1;
        if (n == 0) return 0;
        data = m_reader.Span(n);
        return data ? int(n) : -1;
    }

    // Bytes of data before the empty sub-block or the end of the file;
    // `ended` tells which of the two came.
    size_t Measure(bool& ended) {
        size_t total = 0;
        const uint8_t* piece;
        int n;
        while ((n = NextPiece(piece)) > 0) total += size_t(n);
        ended = n == 0;
        return total;
    }

private:
    BoundedReader m_reader;
};

// A colour table as the file has it (red, green, blue per entry).
struct ColorTable {
    RGBQUAD entries[256] = {};
    uint32_t count = 0;

    bool Read(BoundedReader& r, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t c[3];
            if (!r.Bytes(c, 3)) return false;
            entries[i] = RGBQUAD{c[2], c[1], c[0], 0};
        }
        count = n;
        return true;
    }
};

// Reads the blocks before the first image descriptor, up to its ',', and the
// transparent index of the last graphic control extension among them (-1 for
// none).
bool ReadUpToFirstImage(BoundedReader& r, int& transparent, std::string& error) {
    transparent = -1;
    for (;;) {
        uint8_t introducer;
        if (!r.U8(introducer)) return Fail(error, "GIF holds no picture");
        if (introducer == 0x2C) return true;
        if (introducer == 0x3B) return Fail(error, "GIF holds no picture");
        if (introducer != 0x21) return Fail(error, "GIF block introducer not valid");
        uint8_t label;
        if (!r.U8(label)) return Fail(error, "GIF extension truncated");
        if (label == 0xF9) {
            uint8_t len, gce[4];
            if (!r.U8(len) || len < 4 || !r.Bytes(gce, 4) || !r.Skip(len - 4u))
                return Fail(error, "GIF extension truncated");
            const GifGraphicControl control = ParseGifGraphicControl(gce);
            transparent = control.hasTransparency ? control.transparentIndex : -1;
        }
        if (!SkipSubBlocks(r)) return Fail(error, "GIF extension truncated");
    }
}

// Paints the frame's indices (in the order its rows came; those the data never
// reached are index 0) onto the screen-sized RGBA picture.
void PaintFrame(const GifPixels& decoded, const GifImageDescriptor& frame, const GifShownFrame& shown,
                const ColorTable& table, int transparent, Picture& out) {
    const uint32_t w = shown.width, h = shown.height;
    const uint8_t* indices = decoded.Data();
    const size_t decodedCount = decoded.Count();
    GifRowOrder rows(h, frame.interlaced);
    for (uint32_t line = 0; line < h; ++line, rows.Advance()) {
        const uint32_t y = rows.Row();
        for (uint32_t x = 0; x < w; ++x) {
            const size_t at = size_t(line) * w + x;
            const uint8_t index = at < decodedCount ? indices[at] : 0;
            if (index == transparent) continue;
            uint8_t* p = &out.rgba[((size_t(frame.top) + y) * out.width + frame.left + x) * 4];
            const RGBQUAD q = index < table.count ? table.entries[index] : RGBQUAD{0, 0, 0, 0};
            p[0] = q.rgbRed;
            p[1] = q.rgbGreen;
            p[2] = q.rgbBlue;
            p[3] = 255;
        }
    }
}

}  // namespace

bool DecodeGifFirstFrame(const uint8_t* data, size_t size, Picture& out, std::string& error) {
    BoundedReader r(data, size);
    uint8_t header[kGifHeaderSize];
    if (!r.Bytes(header, sizeof header)) return Fail(error, "GIF header truncated");
    GifScreen screen;
    if (!ParseGifScreen(header, screen)) return Fail(error, "not a GIF file");
    ColorTable global, local;
    if (screen.hasGlobalTable && !global.Read(r, screen.globalEntries))
        return Fail(error, "GIF colour table truncated");
    int transparent;
    if (!ReadUpToFirstImage(r, transparent, error)) return false;
    uint8_t descriptor[kGifDescriptorSize];
    if (!r.Bytes(descriptor, sizeof descriptor)) return Fail(error, "GIF image descriptor truncated");
    const GifImageDescriptor frame = ParseGifImageDescriptor(descriptor);
    if (frame.hasLocalTable && !local.Read(r, frame.localEntries)) return Fail(error, "GIF colour table truncated");
    GifShownFrame shown;
    PlaceGifFrame(kQuirks.frameOutsideScreen, frame, screen, shown);
    if (shown.width == 0 || shown.height == 0 || !PictureSizeAllowed(screen.width, screen.height))
        return Fail(error, "GIF dimensions not valid");
    uint8_t minCode;
    if (!r.U8(minCode)) return Fail(error, "GIF image data truncated");
    bool dataEnded = false;
    const size_t dataBytes = SubBlocks(r).Measure(dataEnded);
    if (dataBytes == 0 && !dataEnded) return Fail(error, "GIF image data truncated");
    const uint64_t screenPixels = uint64_t(screen.width) * screen.height;
    if (screenPixels > kFreelyPaintedPixels && screenPixels > MostPixelsFrom(dataBytes, minCode))
        return Fail(error, "GIF screen larger than its image data could fill");
    SubBlocks source(r);
    GifPixels decoded;
    const GifDataEnd end = DecodeGifData(minCode, size_t(shown.width) * shown.height, source, kQuirks, decoded);
    if (end == GifDataEnd::kBadMinCodeSize) return Fail(error, "GIF minimum code size not valid");
    if (end == GifDataEnd::kOutOfMemory) return Fail(error, "GIF image too large for the memory left");

    out = Picture();
    out.width = screen.width;
    out.height = screen.height;
    out.rgba.assign(size_t(screen.width) * screen.height * 4, 0);
    out.hasAlpha = true;
    PaintFrame(decoded, frame, shown, frame.hasLocalTable ? local : global, transparent, out);
    return true;
}

}  // namespace hs
