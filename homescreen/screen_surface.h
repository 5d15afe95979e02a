// The screen the bands are painted on: a memory device context over a DIB
// section of the screen's size and depth (32 bits, or 16 bits as 5-6-5).
// On a screen of scale N the section is N times the layout's size and the
// context takes layout pixels; Width and Height are the layout's.
//
// A see-through screen (a 32-bit one) keeps each pixel's alpha in its top
// byte, its colour premultiplied by it: the screen is painted over black,
// and a second surface of the same size over white, and the difference of
// the two is how much of the backdrop shows through.
#pragma once

#include <string>
#include <string_view>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_host.h"

namespace homescreen {

class ScreenSurface {
public:
    ScreenSurface() = default;
    ~ScreenSurface();
    ScreenSurface(const ScreenSurface&) = delete;
    ScreenSurface& operator=(const ScreenSurface&) = delete;

    bool Create(int width, int height, int depth, int scale, std::string* error);
    void Fill(const RECT& rect, COLORREF color);
    // Atomic: a temporary file renamed over the target. A see-through
    // screen is written as RGBA, its colours no longer premultiplied.
    bool WritePng(const std::string& path, std::string* error) const;

    // The rectangle (layout pixels) was painted on this surface over black
    // and on `overWhite` over white: its pixels take their alpha from the
    // difference, and the surface counts as see-through from here on.
    void TakeAlphaFrom(const ScreenSurface& overWhite, const RECT& rect);
    // Whether the pixels' top bytes are their alpha (else they mean nothing).
    bool HasAlpha() const { return m_alpha; }

    // The bitmap's bytes as they are now, to tell whether a repaint changed anything.
    std::string_view Pixels() const { return {static_cast<const char*>(m_bits), m_bytes}; }

    HDC Dc() const { return m_dc.Get(); }
    HBITMAP Bitmap() const { return m_bitmap.Get(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Scale() const { return m_scale; }
    int Depth() const { return m_depth; }
    // Bytes from one row of the bitmap to the next (rows are padded to four).
    size_t Stride() const { return static_cast<size_t>((DeviceWidth() * m_depth + 31) / 32 * 4); }
    // The bitmap's size: the layout's times the scale.
    int DeviceWidth() const { return m_width * m_scale; }
    int DeviceHeight() const { return m_height * m_scale; }

private:
    bool WriteOpaqueOrRgba(const std::string& path, std::string* error) const;
    // The device pixels of a rectangle of layout pixels, within the bitmap.
    RECT DeviceRect(const RECT& rect) const;

    // The bitmap goes after the context, out of which the destructor selects it.
    hs::GdiObject m_bitmap;
    hs::OwnedDC m_dc;
    HGDIOBJ m_previous = 0;
    int m_width = 0;
    int m_height = 0;
    int m_scale = 1;
    void* m_bits = nullptr;
    size_t m_bytes = 0;
    int m_depth = 32;
    bool m_alpha = false;
};

}  // namespace homescreen
