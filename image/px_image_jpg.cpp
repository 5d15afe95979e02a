// JPEG through the platform's picture decompressor, which hands back a DIB
// section of the display's depth; the image keeps that section and no DIB block.
#include "image/px_image_jpg.h"

#include <memory>
#include <new>

#include "image/dib_section_header.h"
#include "image/px_file.h"
#include "image/px_owners.h"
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

HRESULT Decompress(PxFile* file, BYTE* buffer, HDC dc, HBITMAP* bitmapOut) {
    ImageDecompressParams params = {};
    params.size = sizeof params;
    params.buffer = buffer;
    params.bufferCapacity = buffer ? kReadBufferSize : 0;
    params.bufferUsed = 0;
    params.bitmapOut = bitmapOut;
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
    return DecompressImageIndirect(&params);
}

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
    HRESULT hr;
    {
        // A read buffer that cannot be had is passed on as one of no room.
        std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kReadBufferSize]);
        px::MemoryDc dc;
        SetBitmap(0);
        hr = Decompress(file, buffer.get(), dc.Get(), &m_bitmap);
    }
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
