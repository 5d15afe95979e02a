#include "image/px_image_jpg.h"

PxImageJPG::PxImageJPG() : PxImage(IMAGE_TYPE_JPG) {}

PxImageJPG::PxImageJPG(const PxImageJPG& src) : PxImage(src) {}

PxImageJPG& PxImageJPG::operator=(const PxImageJPG& src) {
    PxImage::operator=(src);
    return *this;
}

PxImageJPG::~PxImageJPG() = default;

// Placeholder until this class has its own: behaves as the base class.
bool PxImageJPG::Decode(PxFile* file) {
    return PxImage::Decode(file);
}
