// BMP through the platform shell's DIB loader, which hands back a DIB section;
// the image keeps that section and no DIB block.
#include "image/px_image_bmp.h"

#include "image/dib_section_header.h"
#include "image/platform_decoder.h"
#include "platform/shell/shell_images.h"

PxImageBMP::PxImageBMP() : PxImage(IMAGE_TYPE_BMP) {}

PxImageBMP::PxImageBMP(const PxImageBMP& src) : PxImage(src) {}

PxImageBMP& PxImageBMP::operator=(const PxImageBMP& src) {
    PxImage::operator=(src);
    return *this;
}

PxImageBMP::~PxImageBMP() = default;

bool PxImageBMP::Load(const WCHAR* fileName) {
    if (!fileName) return false;
    SetBitmap(SHLoadDIBitmap(fileName));
    if (!m_bitmap) {
        SetLastErrorText(px::WithPlatformReason("SHLoadDIBitmap returned NULL").c_str());
        return false;
    }
    if (!ReadDibSectionHeader(m_bitmap, m_header, m_effWidth)) {
        SetLastErrorText("GetObject failed.");
        return false;
    }
    return true;
}
