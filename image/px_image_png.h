// PNG picture, decoded by the platform image decompressor like JPEG. A
// picture with an alpha channel (the icons of icon themes have soft edges) is
// drawn blended by its alpha; one without is drawn by the colour key, as
// every other picture is.
#pragma once

#include "image/px_image.h"
#include "platform/gdi/gdi.h"

class PX_EXPORT PxImagePNG : public PxImage {
public:
    PxImagePNG();
    PxImagePNG(const PxImagePNG& src);  // like the GDI bitmap, the blending icon is not copied
    PxImagePNG& operator=(const PxImagePNG& src);
    ~PxImagePNG() override;

    bool Draw(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, COLORREF transColor) override;
    bool Decode(PxFile* file) override;

    // Whether some pixel is not fully opaque, so Draw blends.
    bool HasAlpha() const { return bool(m_alphaIcon); }
    // Before Load: a picture larger than side x side each way is scaled down
    // to fit, keeping its shape; 0, the default, keeps the picture's size.
    // Icons found by name come from the theme folder closest to the size
    // asked, which may hold larger ones, and icon themes expect them scaled.
    void SetFitSize(DWORD side) { m_fitSize = side; }

private:
    void DropAlphaIcon();

    // The decoded section with its alpha as an icon: the platform blends an
    // icon's 32-bit image by its alpha when it draws it.
    hs::OwnedIcon m_alphaIcon;
    DWORD m_fitSize;
};
