// What every picture reader shares: the size limit, the expansion of indexed
// pixels, recognising a file by its first bytes, the dispatcher that hands it
// to its reader, and reading a whole file into memory within a limit.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/picture/picture_readers.h"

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

PictureFormat SniffPictureFormat(const uint8_t* data, size_t size) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return PictureFormat::Jpeg;
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return PictureFormat::Png;
    if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0) return PictureFormat::Gif;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return PictureFormat::Bmp;
    return PictureFormat::Unknown;
}

bool DecodePicture(const uint8_t* data, size_t size, Picture& out, std::string& error) {
    switch (SniffPictureFormat(data, size)) {
        case PictureFormat::Jpeg: return DecodeJpeg(data, size, out, error);
        case PictureFormat::Png: return DecodePng(data, size, out, error);
        case PictureFormat::Gif: return DecodeGifFirstFrame(data, size, out, error);
        case PictureFormat::Bmp: return DecodeBmpFile(data, size, out, error);
        default: return Fail(error, "not a picture format the decompressor knows");
    }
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
