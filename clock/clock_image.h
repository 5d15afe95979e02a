// The analogue clock's face picture: finding its file while the settings are
// read, decoding it once into a bitmap in a memory device context, and
// drawing it with one colour left out on every paint.
#pragma once

#include <cstddef>

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"

// Tries, in order, the name itself, the application-data folder's "home"
// subfolder, the storage card's autorun folder's "home" subfolder and
// "windows\"; the first that opens for exclusive reading is copied into
// destination (cut to its capacity). False, destination untouched, when none
// opens.
bool FindImageFile(const WCHAR* name, WCHAR* destination, size_t capacity);

class ClockImage {
public:
    ClockImage() = default;
    virtual ~ClockImage();
    ClockImage(const ClockImage&) = delete;
    ClockImage& operator=(const ClockImage&) = delete;

    // Decodes the file into a bitmap made for hdc's depth; false when the file
    // does not open or does not decode (the object then holds no bitmap). On a
    // dense device context (GetDeviceCaps LOGPIXELSX above 96) the face's
    // dense variant beside the file (NAME@2x.EXT) is taken when it decodes.
    bool LoadFile(HDC hdc, const WCHAR* path);
    bool IsLoaded() const { return bool(m_bitmap); }
    // The colour of the picture's top-left pixel; 0 before anything was loaded.
    COLORREF CornerColour() const;
    // -1 for cx or cy means the picture's own width or height. The colour
    // 0x00C0C0C0 stands for "the top-left pixel's colour".
    void DrawTransparent(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, COLORREF transparent) const;

    // The bitmap's size in pixels, and how many of them make a layout pixel.
    LONG Width() const { return m_width; }
    LONG Height() const { return m_height; }
    LONG PixelScale() const { return m_pixelScale; }

private:
    void ReleaseBitmap();
    bool DecodeFile(HDC hdc, const WCHAR* path);

    LONG m_height = 0;
    LONG m_width = 0;
    // The bitmap goes after the context, out of which the destructor selects it.
    hs::GdiObject m_bitmap;
    hs::OwnedDC m_memoryDC;
    HBITMAP m_defaultBitmap = 0;  // the context's own; it goes with the context
    LONG m_pixelScale = 1;
    bool m_denseRefused = false;  // the dense face failed once: the plain one is used
};
