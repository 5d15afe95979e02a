// The platform's picture decompressor: JPEG, PNG, GIF (first frame) and BMP
// bytes, pulled through a read callback, become a DIB section of the depth the
// caller asks for (16 bits as 5-6-5, 24 or 32 bits), scaled by a percentage and
// shrunk to fit a maximum size.
//
// The parameter record keeps the field order and widths of the device's record
// (fifteen 32-bit fields, 60 bytes). Five of its fields carry addresses; on a
// 64-bit host those are pointer-wide, so there the record is larger and its
// size field must hold sizeof(ImageDecompressParams) (kImageDecompressParamsSize).
#pragma once

#include "platform/base/types.h"

// Called until it returns 0: copy at most `capacity` bytes of the picture into
// `buffer` and return how many were copied.
typedef DWORD (*ImageReadCallback)(LPSTR buffer, DWORD capacity, ULONG_PTR userValue);
// Told when the picture is complete; the render object is always null here.
typedef void (*ImageProgressCallback)(void* render, BOOL complete, ULONG_PTR userValue);

struct ImageDecompressParams {
    DWORD size;                      // sizeof(ImageDecompressParams)
    LPBYTE buffer;                   // read buffer the callback fills
    DWORD bufferCapacity;            // its size in bytes
    DWORD bufferUsed;                // bytes already in it before the first read
    HBITMAP* bitmapOut;              // receives the DIB section
    void** renderOut;                // no render objects: set to null when given
    INT bitDepth;                    // 16, 24 or 32 (anything else gives 32)
    ULONG_PTR userValue;             // handed back to the callbacks
    HDC dc;                          // device context the section is made for (may be 0)
    INT scalePercent;                // 1..; 100 keeps the picture's size
    INT maxWidth;                    // 0 or negative: no limit
    INT maxHeight;
    ImageReadCallback readData;
    ImageProgressCallback progress;  // may be null
    COLORREF transparentOverride;    // 0xFFFFFFFF: none; IMGDECOMP_KEEP_ALPHA (32 bits
                                     // only): alpha kept; else transparent pixels get it
};

// transparentOverride asking a 32-bit section to keep the picture's alpha in
// the fourth byte of each pixel, not premultiplied (fully transparent pixels
// are 0, 0, 0, 0), for callers that blend it themselves. Not a COLORREF, whose
// top byte is always 0. At other depths it counts as none.
#define IMGDECOMP_KEEP_ALPHA ((COLORREF)0xFF000000u)

inline constexpr DWORD kImageDecompressParamsSize = sizeof(ImageDecompressParams);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ImageDecompressParams) == 60);
#endif

#define IMGDECOMP_E_FORMAT ((HRESULT)0x80040201)  // not a picture it knows, or damaged

extern "C" {
// Returns S_OK and stores a DIB section at *bitmapOut, or a failure HRESULT
// (E_INVALIDARG, E_OUTOFMEMORY, IMGDECOMP_E_FORMAT) and stores nothing; the
// reason of a failure is then hs::LastPictureFailure() (picture_readers.h).
HS_EXPORT HRESULT DecompressImageIndirect(ImageDecompressParams* params);
}
