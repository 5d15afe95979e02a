/*
 * Loads an ICO from memory or a BMP from disk with FreeImage and reduces the bitmap to its size,
 * depth and one probed pixel. Both loaders pass their result straight to one helper, which also
 * handles a failed load.
 */
#include "bench/suite/freeimage_peer.h"

#include <FreeImage.h>

namespace hsbench {
namespace {

// Takes ownership of dib and unloads it. probeX and probeY must be set in out beforehand.
bool Describe(FIBITMAP* dib, PeerPicture* out) {
    if (!dib) return false;
    out->width = FreeImage_GetWidth(dib);
    out->height = FreeImage_GetHeight(dib);
    out->bpp = FreeImage_GetBPP(dib);
    RGBQUAD c;
    // Up to 8 bits a pixel is a palette index, so its colour takes a second lookup.
    if (FreeImage_GetBPP(dib) <= 8) {
        BYTE index = 0;
        if (FreeImage_GetPixelIndex(dib, out->probeX, out->probeY, &index) && FreeImage_GetPalette(dib)) {
            c = FreeImage_GetPalette(dib)[index];
            out->probe = (uint32_t(c.rgbRed) << 16) | (uint32_t(c.rgbGreen) << 8) | c.rgbBlue;
        }
    } else if (FreeImage_GetPixelColor(dib, out->probeX, out->probeY, &c)) {
        out->probe = (uint32_t(c.rgbRed) << 16) | (uint32_t(c.rgbGreen) << 8) | c.rgbBlue;
    }
    FreeImage_Unload(dib);
    return true;
}

}  // namespace

bool DecodeIcoWithFreeImage(const uint8_t* data, size_t size, PeerPicture* out) {
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(data), DWORD(size));
    if (!memory) return false;
    bool ok = Describe(FreeImage_LoadFromMemory(FIF_ICO, memory, ICO_MAKEALPHA), out);
    FreeImage_CloseMemory(memory);
    return ok;
}

bool DecodeBmpWithFreeImage(const char* path, PeerPicture* out) { return Describe(FreeImage_Load(FIF_BMP, path, 0), out); }

}  // namespace hsbench
