// The picture decompressor: pulls the whole picture through the caller's read
// callback (up to a bound), decodes it by its signature, scales it and hands
// back a DIB section of the depth asked for.
#include "platform/picture/image_decompressor.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_host.h"
#include "platform/picture/dib_conversion.h"
#include "platform/picture/picture_readers.h"
#include "platform/picture/shrinking_readers.h"

// Pulled bytes become a Picture, then resampled RGBA, then packed rows, which are copied into a
// new section at the end. Failed exits go through Failure, which keeps a reason for the calling
// thread; success clears it. The caller's transparentOverride is passed on unchanged to
// PackRgbaDib, so the public and internal keep-alpha values must be equal.
static_assert(IMGDECOMP_KEEP_ALPHA == hs::kKeepAlpha);

namespace {

// Pictures larger than this are refused rather than buffered.
constexpr size_t kMaxInputBytes = 64u << 20;

// Only a read of 0 ends the loop; a short read does not. With the fallback 4096-byte buffer, a
// 10000-byte picture can arrive as 4096, 4096, 1808, then 0.
bool PullAll(ImageDecompressParams* p, std::vector<uint8_t>& data) {
    std::vector<uint8_t> own;
    LPBYTE buffer = p->buffer;
    DWORD capacity = p->bufferCapacity;
    if (!buffer || capacity == 0) {
        own.resize(4096);
        buffer = own.data();
        capacity = DWORD(own.size());
    } else if (p->bufferUsed > 0) {
        // Bytes already in the buffer must be saved before the first read, which overwrites them.
        DWORD used = p->bufferUsed < capacity ? p->bufferUsed : capacity;
        data.insert(data.end(), buffer, buffer + used);
    }
    for (;;) {
        DWORD n = p->readData(reinterpret_cast<LPSTR>(buffer), capacity, p->userValue);
        if (n == 0) return true;
        if (n > capacity) n = capacity;  // a callback that claims more than fits is not believed
        if (n > kMaxInputBytes - data.size()) return false;
        data.insert(data.end(), buffer, buffer + n);
    }
}

// The picture's RGBA at the size the caller asks for. A JPEG or PNG that is
// to be shrunk is shrunk as its rows are read: an icon drawn at 16 x 16 from
// a large picture then never holds the large one in memory.
bool DecodeAtTargetSize(const std::vector<uint8_t>& data, const ImageDecompressParams& p, std::vector<uint8_t>& rgba,
                        uint32_t& width, uint32_t& height, std::string& error) {
    hs::PngHeader png;
    if (hs::ReadPngHeader(data.data(), data.size(), png) && hs::PictureSizeAllowed(png.width, png.height)) {
        hs::TargetSize(png.width, png.height, p.scalePercent, p.maxWidth, p.maxHeight, width, height);
        if (hs::ShrinksRowByRow(png, width, height)) {
            hs::Picture picture;
            if (!hs::DecodePngShrunk(data.data(), data.size(), width, height, picture, error)) return false;
            rgba = std::move(picture.rgba);
            return true;
        }
    }
    hs::Picture picture;
    bool shrunk = false;
    const bool jpeg = hs::SniffPictureKind(data.data(), data.size()) == hs::PictureKind::kJpeg;
    if (jpeg ? !hs::DecodeJpegFitted(data.data(), data.size(), p.scalePercent, p.maxWidth, p.maxHeight, picture,
                                     &shrunk, error)
             : !hs::DecodePicture(data.data(), data.size(), picture, error))
        return false;
    if (shrunk) {
        width = picture.width;
        height = picture.height;
        rgba = std::move(picture.rgba);
        return true;
    }
    hs::TargetSize(picture.width, picture.height, p.scalePercent, p.maxWidth, p.maxHeight, width, height);
    // Moved rather than copied when it already is RGBA: one full-size buffer is enough.
    const std::vector<uint8_t> full = picture.IsIndexed() ? picture.ToRgba() : std::move(picture.rgba);
    rgba = hs::ResampleRgba(full, picture.width, picture.height, width, height);
    return true;
}

HRESULT Failure(HRESULT hr, const std::string& reason) {
    hs::SetLastPictureFailure(reason);
    return hr;
}

}  // namespace

extern "C" HS_EXPORT HRESULT DecompressImageIndirect(ImageDecompressParams* params) {
    if (!params || params->size != sizeof(ImageDecompressParams) || !params->readData || !params->bitmapOut)
        return Failure(E_INVALIDARG, "the decompressor's parameter record is not valid");
    if (params->renderOut) *params->renderOut = nullptr;
    std::vector<uint8_t> data;
    if (!PullAll(params, data))
        return Failure(E_OUTOFMEMORY, "the picture is larger than " + std::to_string(kMaxInputBytes >> 20) + " MiB");

    std::vector<uint8_t> rgba;
    uint32_t width, height;
    std::string error;
    if (!DecodeAtTargetSize(data, *params, rgba, width, height, error)) return Failure(IMGDECOMP_E_FORMAT, error);
    data.clear();
    data.shrink_to_fit();

    hs::DibBuffer dib;
    hs::PackRgbaDib(rgba, width, height, params->bitDepth, params->transparentOverride, dib);
    std::vector<uint8_t> info = dib.InfoBytes();
    void* bits = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(params->dc, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits, 0, 0);
    if (!bitmap || !bits) {
        if (bitmap) DeleteObject(bitmap);
        return Failure(E_OUTOFMEMORY, hs::BitmapRefusedReason(width, height));
    }
    std::memcpy(bits, dib.bits.data(), dib.bits.size());
    *params->bitmapOut = bitmap;
    hs::SetLastPictureFailure("");
    if (params->progress) params->progress(nullptr, TRUE, params->userValue);
    return S_OK;
}
