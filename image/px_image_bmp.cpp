#include "image/px_image_bmp.h"

PxImageBMP::PxImageBMP() : PxImage(IMAGE_TYPE_BMP) {}

PxImageBMP::PxImageBMP(const PxImageBMP& src) : PxImage(src) {}

PxImageBMP& PxImageBMP::operator=(const PxImageBMP& src) {
    PxImage::operator=(src);
    return *this;
}

PxImageBMP::~PxImageBMP() = default;

// Placeholder until this class has its own: behaves as the base class.
bool PxImageBMP::Load(const WCHAR* fileName) {
    return PxImage::Load(fileName);
}
