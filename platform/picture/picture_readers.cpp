// What every picture reader shares: the size limit, the expansion of indexed
// pixels, the table of picture kinds (recognising a file by its first bytes or
// its name, and the dispatcher that hands it to its reader), and reading a
// whole file into memory within a limit.
#include "platform/picture/picture_readers.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/base/wide_string.h"
#include "platform/kernel/files.h"

namespace hs {
namespace {

bool Fail(std::string& error, const char* text) {
    error = text;
    return false;
}

// One reason per thread, as the platform's own last-error value is.
thread_local std::string t_lastFailure;

}  // namespace

const char* LastPictureFailure() { return t_lastFailure.c_str(); }

void SetLastPictureFailure(const std::string& reason) { t_lastFailure = reason; }

bool PictureSizeAllowed(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

std::string PictureBudgetRefusal(const char* kind, uint64_t width, uint64_t height, uint64_t fileBytes) {
    const uint64_t pixels = width * height;  // both within kMaxPictureSide: no overflow
    const uint64_t budget = std::max(kFreePicturePixels, fileBytes * kPixelsPerFileByte);
    if (pixels <= budget) return std::string();
    return std::string(kind) + " of " + std::to_string(width) + "x" + std::to_string(height) + " pixels in a file of " +
           std::to_string(fileBytes) + " bytes: past " + std::to_string(kFreePicturePixels) +
           " pixels a picture needs a byte of its file for every " + std::to_string(kPixelsPerFileByte) +
           " pixels (at most " + std::to_string(budget) + " for this file); not decoded";
}

std::vector<uint8_t> Picture::ToRgba() const {
    if (!IsIndexed()) return rgba;
    std::vector<uint8_t> result(indices.size() * 4);
    for (size_t i = 0; i < indices.size(); ++i) {
        RGBQUAD q = indices[i] < palette.size() ? palette[indices[i]] : RGBQUAD{0, 0, 0, 0};
        result[i * 4] = q.rgbRed;
        result[i * 4 + 1] = q.rgbGreen;
        result[i * 4 + 2] = q.rgbBlue;
        result[i * 4 + 3] = 255;
    }
    return result;
}

namespace {

bool IsJpeg(const uint8_t* data, size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}
bool IsPng(const uint8_t* data, size_t size) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(data, kPng, 8) == 0;
}
bool IsGif(const uint8_t* data, size_t size) { return size >= 4 && std::memcmp(data, "GIF8", 4) == 0; }
bool IsBmp(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M'; }
// Icons and cursors: a zero word, then type 1 or 2.
bool IsIcoFile(const uint8_t* data, size_t size) {
    return size >= 4 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || data[2] == 2) && data[3] == 0;
}
// Programs and libraries start with the DOS header's "MZ"; shortcuts are
// text and are known by their name alone.
bool IsPeFile(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 'M' && data[1] == 'Z'; }

// Icon and cursor files have no reader here: the icon extractor reads them
// through their directory, the image library through its own class.
constexpr PictureFormatRow kFormats[] = {
    {PictureKind::kBmp, "bmp", {u".bmp"}, IsBmp, DecodeBmpFile},
    {PictureKind::kGif, "gif", {u".gif"}, IsGif, DecodeGifFirstFrame},
    {PictureKind::kJpeg, "jpeg", {u".jpg"}, IsJpeg, DecodeJpeg},
    {PictureKind::kIco, "ico", {u".ico"}, IsIcoFile, nullptr},
    {PictureKind::kIconResource, "icon-resource", {u".exe", u".dll", u".lnk"}, IsPeFile, nullptr},
    {PictureKind::kPng, "png", {u".png"}, IsPng, DecodePng},
};
static_assert(std::size(kFormats) + 1 == kPictureKindCount, "one row for every kind but kNone");

bool EndsWithIgnoreCase(u16string_view name, u16string_view ending) {
    return name.size() >= ending.size() && EqualsIgnoreCase(name.substr(name.size() - ending.size()), ending);
}

}  // namespace

std::span<const PictureFormatRow> PictureFormats() { return kFormats; }

const PictureFormatRow* FindPictureFormat(PictureKind kind) {
    for (const PictureFormatRow& row : kFormats)
        if (row.kind == kind) return &row;
    return nullptr;
}

PictureKind SniffPictureKind(const uint8_t* data, size_t size) {
    for (const PictureFormatRow& row : kFormats)
        if (row.signature && row.signature(data, size)) return row.kind;
    return PictureKind::kNone;
}

PictureKind PictureKindFromFileName(const char16_t* name) {
    if (!name) return PictureKind::kNone;
    const u16string_view text(name, WideLength(name));
    for (const PictureFormatRow& row : kFormats)
        for (const char16_t* ending : row.extensions)
            if (ending && EndsWithIgnoreCase(text, ending)) return row.kind;
    return PictureKind::kNone;
}

bool DecodePicture(const uint8_t* data, size_t size, Picture& out, std::string& error) {
    const PictureFormatRow* row = FindPictureFormat(SniffPictureKind(data, size));
    if (!row || !row->decode) return Fail(error, "not a picture format the decompressor knows");
    return row->decode(data, size, out, error);
}

bool ReadWholeFile(const std::string& hostPath, size_t limit, std::vector<uint8_t>& out) {
    FILE* f = OpenContentStream(hostPath);
    if (!f) return false;
    out.clear();
    // The size the file claims only sizes the buffer, so one read fills it
    // without regrowing; how much there really is comes from the reads.
    struct stat st;
    size_t expected = 0;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && uint64_t(st.st_size) <= limit)
        expected = size_t(st.st_size);
    bool ok = true;
    if (expected) {
        out.resize(expected);
        size_t n = std::fread(out.data(), 1, expected, f);
        out.resize(n);
        if (n < expected) ok = !std::ferror(f);
    }
    uint8_t chunk[65536];
    while (ok) {
        size_t n = std::fread(chunk, 1, sizeof chunk, f);
        if (n == 0) {
            ok = !std::ferror(f);
            break;
        }
        if (n > limit - out.size()) {
            ok = false;
            break;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    std::fclose(f);
    return ok;
}

}  // namespace hs
