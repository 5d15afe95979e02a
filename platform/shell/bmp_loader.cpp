// SHLoadDIBitmap: a BMP file as a DIB section. Paletted pictures keep their
// depth and palette (RLE ones come out unpacked); all others become 24-bit.
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/dib_row.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/files.h"
#include "platform/picture/dib_conversion.h"
#include "platform/picture/picture_readers.h"
#include "platform/shell/shell_images.h"

namespace {

constexpr size_t kMaxBmpBytes = 256u << 20;

}  // namespace

namespace hs {
namespace {

// Copies the stored rows into the section (bottom row first there). Only the
// picture's own bits are taken: the stored padding bits and bytes are not
// trusted to be zero, so they are cleared, as the packers leave them.
void CopyRows(const BmpRowLayout& layout, uint8_t* bits) {
    size_t used = (size_t(layout.width) * layout.bitsPerPixel + 7) / 8;  // <= stride
    unsigned tailBits = unsigned(size_t(layout.width) * layout.bitsPerPixel % 8);
    uint8_t tailMask = tailBits ? uint8_t(0xFF00u >> tailBits) : uint8_t(0xFF);
    for (uint32_t row = 0; row < layout.height; ++row) {
        const uint8_t* src = layout.rows + DibRow(row, layout.height, layout.topDown) * layout.stride;
        uint8_t* dst = bits + size_t(row) * layout.stride;
        std::memcpy(dst, src, used);
        dst[used - 1] &= tailMask;
        std::memset(dst + used, 0, layout.stride - used);
    }
}

HBITMAP SectionFromRows(const BmpRowLayout& layout) {
    DibBuffer dib;
    DescribeUncompressedDib(layout.width, layout.height, layout.bitsPerPixel, layout.palette, dib);
    uint8_t* bits = nullptr;
    HBITMAP bitmap = EmptySectionForDib(0, dib, bits);
    if (bitmap) CopyRows(layout, bits);
    return bitmap;
}

HBITMAP SectionFromDecodedBmp(const uint8_t* data, size_t size) {
    Picture picture;
    std::string error;
    if (!DecodeBmpFile(data, size, picture, error)) return 0;
    DibBuffer dib;
    if (picture.IsIndexed()) {
        PackIndexedDib(picture, dib);
    } else {
        // A BMP shows its colours as stored; an alpha channel is not applied.
        for (size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
        PackRgbaDib(picture.rgba, picture.width, picture.height, 24, 0xFFFFFFFFu, dib);
    }
    return SectionFromDib(0, dib);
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
    if (!fileName || !*fileName) return 0;
    std::vector<uint8_t> data;
    if (!hs::ReadWholeFile(hs::HostPath(fileName), kMaxBmpBytes, data)) return 0;
    return hs::SectionFromBmpBytes(data.data(), data.size(), true);
}
