// JPEG through the platform's picture decompressor, which hands back a DIB
// section of the display's depth; the image keeps that section and no DIB block.
#include "image/px_image_jpg.h"

#include <cstdlib>

#include "image/dib_section_header.h"
#include "image/px_file.h"
#include "platform/gdi/gdi.h"
#include "platform/picture/image_decompressor.h"

namespace {

constexpr DWORD kReadBufferSize = 2048;

DWORD ReadFromPxFile(LPSTR buffer, DWORD capacity, ULONG_PTR userValue) {
    PxFile* file = reinterpret_cast<PxFile*>(userValue);
    if (!file) return 0;
    return DWORD(file->Read(buffer, 1, capacity));
}

void IgnoreProgress(void*, BOOL, ULONG_PTR) {}

}  // namespace

PxImageJPG::PxImageJPG() : PxImage(IMAGE_TYPE_JPG) {}

PxImageJPG::PxImageJPG(const PxImageJPG& src) : PxImage(src) {}

PxImageJPG& PxImageJPG::operator=(const PxImageJPG& src) {
    PxImage::operator=(src);
    return *this;
}

PxImageJPG::~PxImageJPG() = default;

bool PxImageJPG::Decode(PxFile* file) {
    if (!file) return false;
    BYTE* buffer = static_cast<BYTE*>(malloc(kReadBufferSize));
    HDC dc = CreateCompatibleDC(0);
    SetBitmap(0);

    ImageDecompressParams params = {};
    params.size = sizeof params;
    params.buffer = buffer;
    params.bufferCapacity = buffer ? kReadBufferSize : 0;
    params.bufferUsed = 0;
    params.bitmapOut = &m_bitmap;
    params.renderOut = nullptr;
    params.bitDepth = GetDeviceCaps(dc, BITSPIXEL);
    params.userValue = reinterpret_cast<ULONG_PTR>(file);
    params.dc = dc;
    // The image's JPEG quality and scale fields are not passed on: the home
    // screen always asks for the full picture, bounded to 1024 x 1024.
    params.scalePercent = 100;
    params.maxWidth = 1024;
    params.maxHeight = 1024;
    params.readData = ReadFromPxFile;
    params.progress = IgnoreProgress;
    params.transparentOverride = 0xFFFFFFFFu;
    HRESULT hr = DecompressImageIndirect(&params);

    free(buffer);
    if (dc) DeleteDC(dc);
    if (hr != 0) {
        SetLastErrorText("DecompressImageIndirect returned an error.");
        return false;
    }
    if (!m_bitmap) {
        SetLastErrorText("DecompressImageIndirect returned NULL");
        return false;
    }
    if (!ReadDibSectionHeader(m_bitmap, m_header, m_effWidth)) {
        SetLastErrorText("GetObject failed.");
        return false;
    }
    return true;
}
