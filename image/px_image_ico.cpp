#include "image/px_image_ico.h"

#include "image/px_file.h"

PxImageICO::PxImageICO() : PxImage(IMAGE_TYPE_ICO) {}

PxImageICO::PxImageICO(const PxImageICO& src) : PxImage(src) {}

PxImageICO& PxImageICO::operator=(const PxImageICO& src) {
    PxImage::operator=(src);
    return *this;
}

PxImageICO::~PxImageICO() = default;

// Placeholder until this class has its own: behaves as the base class.
bool PxImageICO::Decode(PxFile* file) {
    return PxImage::Decode(file);
}

bool PxImageICO::Decode(FILE* fp) {
    PxIOFile file(fp);
    return Decode(&file);
}
