// JPEG picture, decoded by the platform image decompressor.
#pragma once

#include "image/px_image.h"

class PX_EXPORT PxImageJPG : public PxImage {
public:
    PxImageJPG();
    PxImageJPG(const PxImageJPG& src);
    PxImageJPG& operator=(const PxImageJPG& src);
    ~PxImageJPG() override;

    bool Decode(PxFile* file) override;
};
