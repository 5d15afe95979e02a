// Drawing an image: the GDI bitmap made from the DIB block, and Draw.
#include "image/px_image.h"

bool PxImage::Draw(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, COLORREF transColor) {
    // Drawing arrives with the platform's GDI.
    return false;
}

HBITMAP PxImage::MakeBitmap(HDC hdc) const {
    return 0;
}

void PxImage::SetBitmap(HBITMAP bitmap) {
    m_bitmap = bitmap;
}
