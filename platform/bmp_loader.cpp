// SHLoadDIBitmap: a BMP file as a DIB section. Paletted pictures keep their
// depth and palette (RLE ones come out unpacked); all others become 24-bit.
#include <cstring>
#include <string>
#include <vector>

#include "platform/dib_conversion.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/picture_readers.h"
#include "platform/shell_images.h"

namespace {

constexpr size_t kMaxBmpBytes = 256u << 20;

}  // namespace

namespace hs {

// A DIB section holding the packed rows; 0 when the GDI refuses.
HBITMAP SectionFromDib(HDC dc, const DibBuffer& dib) {
    std::vector<uint8_t> info = dib.InfoBytes();
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits, 0, 0);
    if (!bitmap) return 0;
    if (!bits) {
        DeleteObject(bitmap);
        return 0;
    }
    std::memcpy(bits, dib.bits.data(), dib.bits.size());
    return bitmap;
}

}  // namespace hs

extern "C" HS_EXPORT HBITMAP SHLoadDIBitmap(LPCWSTR fileName) {
    if (!fileName || !*fileName) return 0;
    std::vector<uint8_t> data;
    if (!hs::ReadWholeFile(hs::HostPath(fileName), kMaxBmpBytes, data)) return 0;
    hs::Picture picture;
    std::string error;
    if (!hs::DecodeBmpFile(data.data(), data.size(), picture, error)) return 0;
    hs::DibBuffer dib;
    if (picture.IsIndexed()) {
        hs::PackIndexedDib(picture, dib);
    } else {
        // A BMP shows its colours as stored; an alpha channel is not applied.
        for (size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
        hs::PackRgbaDib(picture.rgba, picture.width, picture.height, 24, 0xFFFFFFFFu, dib);
    }
    return hs::SectionFromDib(0, dib);
}
