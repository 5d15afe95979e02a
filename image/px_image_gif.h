// GIF picture (GIF87a, GIF89a): one frame into a paletted image.
#pragma once

#include "image/px_image.h"

class PX_EXPORT PxImageGIF : public PxImage {
public:
    PxImageGIF();
    PxImageGIF(const PxImageGIF& src);
    PxImageGIF& operator=(const PxImageGIF& src);
    ~PxImageGIF() override;

    bool Decode(PxFile* file) override;
    using PxImage::Decode;
    // Decodes from a caller's stream, which stays open.
    bool Decode(FILE* fp);
};
