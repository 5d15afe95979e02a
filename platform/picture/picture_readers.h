// Readers that turn the bytes of a picture file into pixels, for the
// platform's picture services (image decompressor, DIB loader, icon
// extractor). Each refuses damaged input with a reason and never reads or
// allocates beyond what the input and the size caps allow.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace hs {

// Pictures larger than this in either direction, or in pixel count, are refused
// before anything is allocated for them.
inline constexpr uint32_t kMaxPictureSide = 32768;
inline constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 26;
HS_EXPORT bool PictureSizeAllowed(uint64_t width, uint64_t height);

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    // Paletted pictures (BMP of 1 to 8 bits) keep their indices, one byte per
    // pixel, top row first, and their palette; bitsPerPixel is 1, 4 or 8.
    // All others are RGBA (red, green, blue, alpha per pixel), top row first,
    // with bitsPerPixel 32.
    uint16_t bitsPerPixel = 32;
    std::vector<RGBQUAD> palette;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> rgba;
    bool hasAlpha = false;  // some pixel is not fully opaque

    bool IsIndexed() const { return bitsPerPixel <= 8; }
    // RGBA of every pixel, whatever the storage.
    std::vector<uint8_t> ToRgba() const;
};

bool DecodeJpeg(const uint8_t* data, size_t size, Picture& out, std::string& error);
bool DecodePng(const uint8_t* data, size_t size, Picture& out, std::string& error);
// The first frame, painted on the logical screen (transparent where it paints nothing).
HS_EXPORT bool DecodeGifFirstFrame(const uint8_t* data, size_t size, Picture& out, std::string& error);
// A BMP file (with its 14-byte file header).
HS_EXPORT bool DecodeBmpFile(const uint8_t* data, size_t size, Picture& out, std::string& error);
// Where the rows of an uncompressed BMP lie when they are already laid out as
// a DIB section of the same depth would hold them: 1, 4 or 8 bits with a full
// palette, or 24 bits, behind a 40-, 108- or 124-byte header. `rows` points
// into the file at the first stored row; `height` rows of `stride` bytes are
// all inside it. False for every other file (including damaged ones), which
// then take the general decoder.
struct BmpRowLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    bool topDown = false;           // first stored row is the top one
    uint16_t bitsPerPixel = 0;      // 1, 4, 8 or 24
    std::vector<RGBQUAD> palette;   // exactly 2^bits entries for 1, 4, 8
    const uint8_t* rows = nullptr;
    size_t stride = 0;              // bytes per row, a multiple of 4
};
bool FindBmpRowLayout(const uint8_t* data, size_t size, BmpRowLayout& out);
// The same from the first `headSize` bytes of a file of `size` bytes (a head
// too short for the headers and the palette gives false): the rows are not at
// hand, so `rows` stays null and `rowsAt` gets their offset in the file.
bool FindBmpRowLayoutInHead(const uint8_t* head, size_t headSize, size_t size, BmpRowLayout& out, size_t* rowsAt);
// An icon image as stored in .ico files and icon resources: a DIB whose height
// counts the XOR and AND bitmaps, or an embedded PNG. Always RGBA; the AND mask
// (or the alpha of 32-bit images that have one) gives the transparency.
bool DecodeIconImage(const uint8_t* data, size_t size, Picture& out, std::string& error);
// The kinds of picture source, one table of them (PictureFormats): how each is
// recognised by its first bytes and by a file name, and which of the readers
// above decodes it here. The codes are the image library's type codes, which
// name its image classes (0 is none).
enum class PictureKind : uint32_t {
    kNone = 0,
    kBmp = 1,
    kGif = 2,
    kJpeg = 3,
    kIco = 4,           // icon or cursor file
    kIconResource = 5,  // icon of a program, library or shortcut
    kPng = 6,
};
inline constexpr uint32_t kPictureKindCount = 7;  // kNone and every kind after it

using PictureDecoder = bool (*)(const uint8_t* data, size_t size, Picture& out, std::string& error);

struct PictureFormatRow {
    PictureKind kind;
    const char* name;               // how tools name the kind ("jpeg")
    const char16_t* extensions[3];  // file name endings, matched without regard to case; null after the last
    bool (*signature)(const uint8_t* data, size_t size);  // null when the first bytes do not tell
    PictureDecoder decode;                                // null when no picture service here decodes it
};

// Every kind but kNone, each once, in the order of their codes. No signature
// starts another and no extension ends another, so no look-up depends on the order.
HS_EXPORT std::span<const PictureFormatRow> PictureFormats();
// The row of a kind; null for kNone and for codes no kind has.
HS_EXPORT const PictureFormatRow* FindPictureFormat(PictureKind kind);
// By the first bytes; kNone when no signature matches.
HS_EXPORT PictureKind SniffPictureKind(const uint8_t* data, size_t size);
// By the end of the name; kNone for other names and for null.
HS_EXPORT PictureKind PictureKindFromFileName(const char16_t* name);

// A picture of any kind the table gives a reader for, by its signature.
HS_EXPORT bool DecodePicture(const uint8_t* data, size_t size, Picture& out, std::string& error);

// Why the last picture service called on this thread (DecompressImageIndirect,
// SHLoadDIBitmap) gave nothing back: the reader's own reason, such as "BMP RLE
// data truncated" or "JPEG: premature end of data"; empty after a success.
// The services themselves can only return a null handle or an HRESULT, so
// their callers fetch the reason here to show it to the user.
HS_EXPORT const char* LastPictureFailure();
void SetLastPictureFailure(const std::string& reason);

// Reads a whole file, refusing files larger than `limit` bytes.
HS_EXPORT bool ReadWholeFile(const std::string& hostPath, size_t limit, std::vector<uint8_t>& out);

}  // namespace hs
