// The screen the bands are painted on: a memory device context over a DIB
// section of the screen's size and depth (32 bits, or 16 bits as 5-6-5).
// On a screen of scale N the section is N times the layout's size and the
// context takes layout pixels; Width and Height are the layout's.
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
    // Atomic: a temporary file renamed over the target.
    bool WritePng(const std::string& path, std::string* error) const;

    // The bitmap's bytes as they are now, to tell whether a repaint changed anything.
    std::string_view Pixels() const { return {static_cast<const char*>(m_bits), m_bytes}; }

    HDC Dc() const { return m_dc.Get(); }
    HBITMAP Bitmap() const { return m_bitmap.Get(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Scale() const { return m_scale; }
    // The bitmap's size: the layout's times the scale.
    int DeviceWidth() const { return m_width * m_scale; }
    int DeviceHeight() const { return m_height * m_scale; }

private:
    // The bitmap goes after the context, out of which the destructor selects it.
    hs::GdiObject m_bitmap;
    hs::OwnedDC m_dc;
    HGDIOBJ m_previous = 0;
    int m_width = 0;
    int m_height = 0;
    int m_scale = 1;
    const void* m_bits = nullptr;
    size_t m_bytes = 0;
};

}  // namespace homescreen
