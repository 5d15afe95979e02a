// JPEG through the platform's picture decompressor, which hands back a DIB
// section of the display's depth; the image keeps that section and no DIB block.
#include "image/px_image_jpg.h"

#include <string>

#include "image/platform_decoder.h"

PxImageJPG::PxImageJPG() : PxImage(IMAGE_TYPE_JPG) {}

PxImageJPG::PxImageJPG(const PxImageJPG& src) : PxImage(src) {}

PxImageJPG& PxImageJPG::operator=(const PxImageJPG& src) {
    PxImage::operator=(src);
    return *this;
}

PxImageJPG::~PxImageJPG() = default;

bool PxImageJPG::Decode(PxFile* file) {
    if (!file) return false;
    SetBitmap(0);
    std::string error;
    const bool ok = px::DecompressFile(file, 0, 0xFFFFFFFFu, px::kMaxDecodedSide, m_bitmap, m_header, m_effWidth, error);
    if (!ok) SetLastErrorText(error.c_str());
    return ok;
}
