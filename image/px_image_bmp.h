// BMP picture, loaded by file name through the platform DIB loader.
#pragma once

#include "image/px_image.h"

class PX_EXPORT PxImageBMP : public PxImage {
public:
    PxImageBMP();
    PxImageBMP(const PxImageBMP& src);
    PxImageBMP& operator=(const PxImageBMP& src);
    ~PxImageBMP() override;

    bool Load(const WCHAR* fileName) override;
};
