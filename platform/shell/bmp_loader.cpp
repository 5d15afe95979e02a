// SHLoadDIBitmap: a BMP file as a DIB section. Paletted pictures keep their
// depth and palette (RLE ones come out unpacked); all others become 24-bit.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/dib_row.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_host.h"
#include "platform/kernel/files.h"
#include "platform/picture/dib_conversion.h"
#include "platform/picture/picture_readers.h"
#include "platform/shell/shell_images.h"

namespace {

constexpr size_t kMaxBmpBytes = 256u << 20;
// Enough for the file header, the largest info header and a 256-entry palette.
constexpr size_t kHeadBytes = 14 + 124 + 256 * 4;

}  // namespace

namespace hs {
namespace {

// Only the picture's own bits of a row are kept: the stored padding bits and
// bytes are not trusted to be zero, so they are cleared, as the packers leave them.
void ClearPadding(const BmpRowLayout& layout, uint8_t* row) {
    size_t used = (size_t(layout.width) * layout.bitsPerPixel + 7) / 8;  // <= stride
    unsigned tailBits = unsigned(size_t(layout.width) * layout.bitsPerPixel % 8);
    uint8_t tailMask = tailBits ? uint8_t(0xFF00u >> tailBits) : uint8_t(0xFF);
    row[used - 1] &= tailMask;
    std::memset(row + used, 0, layout.stride - used);
}

// Copies the stored rows into the section (bottom row first there).
void CopyRows(const BmpRowLayout& layout, uint8_t* bits) {
    for (uint32_t row = 0; row < layout.height; ++row) {
        const uint8_t* src = layout.rows + DibRow(row, layout.height, layout.topDown) * layout.stride;
        uint8_t* dst = bits + size_t(row) * layout.stride;
        std::memcpy(dst, src, layout.stride);
        ClearPadding(layout, dst);
    }
}

HBITMAP SectionFromRows(const BmpRowLayout& layout) {
    DibBuffer dib;
    DescribeUncompressedDib(layout.width, layout.height, layout.bitsPerPixel, layout.palette, dib);
    uint8_t* bits = nullptr;
    HBITMAP bitmap = EmptySectionForDib(0, dib, bits);
    if (bitmap) CopyRows(layout, bits);
    else SetLastPictureFailure(BitmapRefusedReason(layout.width, layout.height));
    return bitmap;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A plain layout (see FindBmpRowLayout) read from the file's head, its rows
// then read from the file straight into the section, with no copy of the
// file in between; 0 for every other file, and when the file is shorter than
// its head promised (it may have changed since), so that the caller reads it
// whole instead.
HBITMAP SectionReadingRows(const std::string& hostPath) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(hostPath.c_str(), "rb"));
    struct stat st;
    if (!file || fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        uint64_t(st.st_size) > kMaxBmpBytes)
        return 0;
    const size_t size = size_t(st.st_size);
    uint8_t head[kHeadBytes];
    const size_t headSize = std::fread(head, 1, std::min(size, kHeadBytes), file.get());
    BmpRowLayout layout;
    size_t rowsAt = 0;
    if (!FindBmpRowLayoutInHead(head, headSize, size, layout, &rowsAt)) return 0;
    if (std::fseek(file.get(), long(rowsAt), SEEK_SET) != 0) return 0;
    DibBuffer dib;
    DescribeUncompressedDib(layout.width, layout.height, layout.bitsPerPixel, layout.palette, dib);
    const std::vector<uint8_t> info = dib.InfoBytes();
    void* section = nullptr;
    // Not cleared first: every byte of it is read or cleared below, or the
    // section is deleted unseen.
    HBITMAP bitmap = CreateSectionOf(0, reinterpret_cast<const BITMAPINFO*>(info.data()), &section, false);
    if (!bitmap) return 0;
    uint8_t* const bits = static_cast<uint8_t*>(section);
    bool whole = bits != nullptr;
    if (whole && !layout.topDown) {
        // Stored bottom-up, the rows are in the section's order: one read.
        whole = std::fread(bits, layout.stride, layout.height, file.get()) == layout.height;
    } else {
        for (uint32_t stored = 0; whole && stored < layout.height; ++stored)
            whole = std::fread(bits + size_t(layout.height - 1 - stored) * layout.stride, layout.stride, 1, file.get()) == 1;
    }
    if (!whole) {
        DeleteObject(bitmap);
        return 0;
    }
    for (uint32_t row = 0; row < layout.height; ++row) ClearPadding(layout, bits + size_t(row) * layout.stride);
    return bitmap;
}

HBITMAP SectionFromDecodedBmp(const uint8_t* data, size_t size) {
    Picture picture;
    std::string error;
    if (!DecodeBmpFile(data, size, picture, error)) {
        SetLastPictureFailure(error);
        return 0;
    }
    DibBuffer dib;
    if (picture.IsIndexed()) {
        PackIndexedDib(picture, dib);
    } else {
        // A BMP shows its colours as stored; an alpha channel is not applied.
        for (size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
        PackRgbaDib(picture.rgba, picture.width, picture.height, 24, 0xFFFFFFFFu, dib);
    }
    HBITMAP bitmap = SectionFromDib(0, dib);
    if (!bitmap) SetLastPictureFailure(BitmapRefusedReason(picture.width, picture.height));
    return bitmap;
}

}  // namespace

HBITMAP EmptySectionForDib(HDC dc, const DibBuffer& dib, uint8_t*& bits) {
    std::vector<uint8_t> info = dib.InfoBytes();
    void* section = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &section, 0, 0);
    if (!bitmap) return 0;
    if (!section) {
        DeleteObject(bitmap);
        return 0;
    }
    bits = static_cast<uint8_t*>(section);
    return bitmap;
}

// A DIB section holding the packed rows; 0 when the GDI refuses.
HBITMAP SectionFromDib(HDC dc, const DibBuffer& dib) {
    uint8_t* bits = nullptr;
    HBITMAP bitmap = EmptySectionForDib(dc, dib, bits);
    if (bitmap) std::memcpy(bits, dib.bits.data(), dib.bits.size());
    return bitmap;
}

HBITMAP SectionFromBmpBytes(const uint8_t* data, size_t size, bool copyRows) {
    BmpRowLayout layout;
    if (copyRows && FindBmpRowLayout(data, size, layout)) return SectionFromRows(layout);
    return SectionFromDecodedBmp(data, size);
}

}  // namespace hs

extern "C" HS_EXPORT HBITMAP SHLoadDIBitmap(LPCWSTR fileName) {
    if (!fileName || !*fileName) {
        hs::SetLastPictureFailure("no file name");
        return 0;
    }
    const std::string path = hs::FindDataFile(hs::HostPath(fileName));
    if (HBITMAP direct = hs::SectionReadingRows(path)) {
        hs::SetLastPictureFailure("");
        return direct;
    }
    std::vector<uint8_t> data;
    errno = 0;
    if (!hs::ReadWholeFile(path, kMaxBmpBytes, data)) {
        hs::SetLastPictureFailure(errno ? std::strerror(errno) : "the file is larger than 256 MiB");
        return 0;
    }
    hs::SetLastPictureFailure("");
    return hs::SectionFromBmpBytes(data.data(), data.size(), true);
}
