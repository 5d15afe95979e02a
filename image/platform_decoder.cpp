#include "image/platform_decoder.h"

#include <memory>
#include <new>

#include "image/dib_section_header.h"
#include "image/px_file.h"
#include "platform/gdi/gdi.h"
#include "platform/picture/image_decompressor.h"
#include "platform/picture/picture_readers.h"

namespace {

constexpr DWORD kReadBufferSize = 2048;

DWORD ReadFromPxFile(LPSTR buffer, DWORD capacity, ULONG_PTR userValue) {
    PxFile* file = reinterpret_cast<PxFile*>(userValue);
    if (!file) return 0;
    return DWORD(file->Read(buffer, 1, capacity));
}

void IgnoreProgress(void*, BOOL, ULONG_PTR) {}

HRESULT Decompress(PxFile* file, BYTE* buffer, HDC dc, int depth, COLORREF transparentOverride, int maxSide,
                   HBITMAP* bitmapOut) {
    ImageDecompressParams params = {};
    params.size = sizeof params;
    params.buffer = buffer;
    params.bufferCapacity = buffer ? kReadBufferSize : 0;
    params.bufferUsed = 0;
    params.bitmapOut = bitmapOut;
    params.renderOut = nullptr;
    params.bitDepth = depth ? depth : GetDeviceCaps(dc, BITSPIXEL);
    params.userValue = reinterpret_cast<ULONG_PTR>(file);
    params.dc = dc;
    // The image's JPEG quality and scale fields are not passed on: the home
    // screen always asks for the full picture, bounded to maxSide x maxSide.
    params.scalePercent = 100;
    params.maxWidth = maxSide;
    params.maxHeight = maxSide;
    params.readData = ReadFromPxFile;
    params.progress = IgnoreProgress;
    params.transparentOverride = transparentOverride;
    return DecompressImageIndirect(&params);
}

}  // namespace

namespace px {

std::string WithPlatformReason(const char* text) {
    std::string result = text;
    const char* reason = hs::LastPictureFailure();
    if (!*reason) return result;
    // The library's texts end in a full stop or in nothing.
    result += (!result.empty() && result.back() == '.') ? " " : ": ";
    return result + reason;
}

bool DecompressFile(PxFile* file, int depth, COLORREF transparentOverride, int maxSide, HBITMAP& bitmap,
                    BITMAPINFOHEADER& header, DWORD& effWidth, std::string& error) {
    HRESULT hr;
    {
        // A read buffer that cannot be had is passed on as one of no room.
        std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kReadBufferSize]);
        hs::MemoryDC dc;
        hr = Decompress(file, buffer.get(), dc.Get(), depth, transparentOverride, maxSide, &bitmap);
    }
    if (hr != 0) {
        error = WithPlatformReason("DecompressImageIndirect returned an error.");
        return false;
    }
    if (!bitmap) {
        error = "DecompressImageIndirect returned NULL";
        return false;
    }
    if (!ReadDibSectionHeader(bitmap, header, effWidth)) {
        error = "GetObject failed.";
        return false;
    }
    return true;
}

}  // namespace px
