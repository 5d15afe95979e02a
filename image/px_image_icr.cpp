#include "image/px_image_icr.h"

PxImageICR::PxImageICR() : PxImage(IMAGE_TYPE_ICR) {}

PxImageICR::PxImageICR(const PxImageICR& src) : PxImage(src) {}

PxImageICR& PxImageICR::operator=(const PxImageICR& src) {
    PxImage::operator=(src);
    return *this;
}

PxImageICR::~PxImageICR() = default;

// Placeholder until this class has its own: behaves as the base class.
bool PxImageICR::Draw(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, COLORREF transColor) {
    return PxImage::Draw(hdc, x, y, cx, cy, transColor);
}

// Placeholder until this class has its own: behaves as the base class.
bool PxImageICR::Load(const WCHAR* fileName) {
    return PxImage::Load(fileName);
}
