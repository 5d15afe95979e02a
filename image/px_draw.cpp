// Drawing an image: the GDI bitmap made from the DIB block, and Draw.
#include <cstdlib>
#include <cstring>
#include <optional>

#include "image/px_image.h"
#include "platform/gdi/gdi.h"

bool PxImage::Draw(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, COLORREF transColor) {
    if (!m_bitmap) return false;
    // The header of a bitmap handed over by a platform decoder may describe a
    // top-down section (negative height); the source size is its extent.
    const LONG width = std::abs(m_header.biWidth);
    const LONG height = std::abs(m_header.biHeight);
    if (cx == -1) cx = LONG(GetLayoutWidth());
    if (cy == -1) cy = LONG(GetLayoutHeight());
    if (transColor == PXIMAGE_OWN_TRANSCOLOR) {
        RGBQUAD own = GetTransColor();
        transColor = RGB(own.rgbRed, own.rgbGreen, own.rgbBlue);
    }
    return TransparentImage(hdc, x, y, cx, cy, m_bitmap, 0, 0, width, height, transColor) == 1;
}

HBITMAP PxImage::MakeBitmap(HDC hdc) const {
    if (!m_dib) return 0;
    std::optional<hs::MemoryDC> own;  // only when the caller gives no DC
    if (!hdc) own.emplace();
    const HDC dc = hdc ? hdc : own->Get();
    void* bits = nullptr;
    // The DIB block starts with the header and the palette, as BITMAPINFO does.
    HBITMAP bitmap = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(m_dib), DIB_RGB_COLORS, &bits, 0, 0);
    if (bitmap && bits && m_pixels) memcpy(bits, m_pixels, m_header.biSizeImage);
    return bitmap;
}

void PxImage::SetBitmap(HBITMAP bitmap) {
    if (m_bitmap && m_bitmap != bitmap) DeleteObject(m_bitmap);
    m_bitmap = bitmap;
}
