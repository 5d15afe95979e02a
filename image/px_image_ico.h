// Icon or cursor file: one directory entry, its mask as transparency.
#pragma once

#include "image/px_image.h"

class PX_EXPORT PxImageICO : public PxImage {
public:
    PxImageICO();
    PxImageICO(const PxImageICO& src);
    PxImageICO& operator=(const PxImageICO& src);
    ~PxImageICO() override;

    bool Decode(PxFile* file) override;
    using PxImage::Decode;
    // Decodes from a caller's stream, which stays open.
    bool Decode(FILE* fp);
};
