#include "image/px_image_gif.h"

#include "image/px_file.h"

PxImageGIF::PxImageGIF() : PxImage(IMAGE_TYPE_GIF) {}

PxImageGIF::PxImageGIF(const PxImageGIF& src) : PxImage(src) {}

PxImageGIF& PxImageGIF::operator=(const PxImageGIF& src) {
    PxImage::operator=(src);
    return *this;
}

PxImageGIF::~PxImageGIF() = default;

// Placeholder until this class has its own: behaves as the base class.
bool PxImageGIF::Decode(PxFile* file) {
    return PxImage::Decode(file);
}

bool PxImageGIF::Decode(FILE* fp) {
    PxIOFile file(fp);
    return Decode(&file);
}
