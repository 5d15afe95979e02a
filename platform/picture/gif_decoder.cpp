// The GIF blocks of fixed size, and where a frame goes on the screen.
#include "platform/picture/gif_decoder.h"

#include <cstring>

namespace hs {
namespace {

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

}  // namespace

bool ParseGifScreen(const uint8_t* header, GifScreen& screen) {
    if (std::memcmp(header, "GIF8", 4) != 0) return false;
    screen.width = Le16(header + 6);
    screen.height = Le16(header + 8);
    screen.globalEntries = 2u << (header[10] & 7);
    screen.hasGlobalTable = (header[10] & 0x80) != 0;
    return true;
}

GifImageDescriptor ParseGifImageDescriptor(const uint8_t* bytes) {
    GifImageDescriptor d;
    d.left = Le16(bytes);
    d.top = Le16(bytes + 2);
    d.width = Le16(bytes + 4);
    d.height = Le16(bytes + 6);
    d.hasLocalTable = (bytes[8] & 0x80) != 0;
    d.localEntries = 2u << (bytes[8] & 7);
    d.interlaced = (bytes[8] & 0x40) != 0;
    return d;
}

GifGraphicControl ParseGifGraphicControl(const uint8_t* bytes) {
    GifGraphicControl c;
    c.hasTransparency = (bytes[0] & 1) != 0;
    c.transparentIndex = bytes[3];
    c.delay = Le16(bytes + 1);
    c.disposal = (bytes[0] >> 2) & 7;
    return c;
}

bool PlaceGifFrame(GifFrameOutsideScreen quirk, const GifImageDescriptor& frame, GifScreen& screen,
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

DecodeResult ResultOfGifData(GifDataEnd end) {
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

bool GifMinCodeSizeAllowed(int size, const GifQuirks& quirks) {
    return size >= 2 && size <= quirks.maxMinCodeSize && size <= kGifLargestMinCodeSize;
}

}  // namespace hs
