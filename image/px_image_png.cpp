// PNG through the platform's picture decompressor, asked for a 32-bit section
// that keeps the alpha; the image keeps that section and no DIB block.
#include "image/px_image_png.h"

#include <cstring>
#include <string>

#include "image/platform_decoder.h"
#include "platform/gdi/gdi.h"
#include "platform/picture/image_decompressor.h"

namespace {

// The pixels of a 32-bit section, or null.
const BYTE* SectionPixels(HBITMAP bitmap, BITMAP& b) {
    DIBSECTION section;
    std::memset(&section, 0, sizeof section);
    if (GetObjectW(bitmap, sizeof section, &section) != int(sizeof section)) return nullptr;
    b = section.dsBm;
    if (b.bmBitsPixel != 32 || !b.bmBits || b.bmWidth <= 0 || b.bmHeight <= 0) return nullptr;
    return static_cast<const BYTE*>(b.bmBits);
}

// Whether some pixel of a 32-bit section is less than fully opaque.
bool SectionHasAlpha(HBITMAP bitmap) {
    BITMAP b;
    const BYTE* bits = SectionPixels(bitmap, b);
    if (!bits) return false;
    const size_t total = size_t(b.bmWidthBytes) * size_t(b.bmHeight);
    for (size_t i = 3; i < total; i += 4)
        if (bits[i] != 255) return true;
    return false;
}

// An icon of the section. The alpha decides how it is drawn; the mask leaves
// out the fully transparent pixels, for the one picture whose alpha is 0
// everywhere (the platform then draws by the mask).
HICON IconFromSection(HBITMAP color) {
    BITMAP b;
    const BYTE* pixels = SectionPixels(color, b);
    if (!pixels) return 0;
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[2];
    } info = {{sizeof(BITMAPINFOHEADER), b.bmWidth, b.bmHeight, 1, 1, BI_RGB, 0, 0, 0, 2, 0},
              {{0, 0, 0, 0}, {255, 255, 255, 0}}};
    void* maskBits = nullptr;
    hs::GdiObject mask(
        CreateDIBSection(0, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &maskBits, 0, 0));
    if (!mask.Get() || !maskBits) return 0;
    // Both sections have their rows in the same order, bottom row first.
    const size_t maskStride = (size_t(b.bmWidth) + 31) / 32 * 4;
    BYTE* maskRows = static_cast<BYTE*>(maskBits);
    std::memset(maskRows, 0, maskStride * size_t(b.bmHeight));
    for (LONG y = 0; y < b.bmHeight; ++y) {
        const BYTE* row = pixels + size_t(y) * size_t(b.bmWidthBytes);
        BYTE* maskRow = maskRows + size_t(y) * maskStride;
        for (LONG x = 0; x < b.bmWidth; ++x)
            if (row[4 * size_t(x) + 3] == 0) maskRow[x / 8] = BYTE(maskRow[x / 8] | (0x80 >> (x % 8)));
    }
    ICONINFO icon = {TRUE, 0, 0, HBITMAP(mask.Get()), color};
    return CreateIconIndirect(&icon);  // keeps copies of both bitmaps
}

}  // namespace

PxImagePNG::PxImagePNG() : PxImage(IMAGE_TYPE_PNG), m_fitSize(0) {}

PxImagePNG::PxImagePNG(const PxImagePNG& src) : PxImage(src), m_fitSize(src.m_fitSize) {}

PxImagePNG& PxImagePNG::operator=(const PxImagePNG& src) {
    if (this != &src) {
        PxImage::operator=(src);
        DropAlphaIcon();
        m_fitSize = src.m_fitSize;
    }
    return *this;
}

PxImagePNG::~PxImagePNG() { DropAlphaIcon(); }

void PxImagePNG::DropAlphaIcon() { m_alphaIcon.Reset(); }

bool PxImagePNG::Decode(PxFile* file) {
    if (!file) return false;
    SetBitmap(0);
    DropAlphaIcon();
    std::string error;
    const int maxSide = m_fitSize && m_fitSize < DWORD(px::kMaxDecodedSide) ? int(m_fitSize) : px::kMaxDecodedSide;
    if (!px::DecompressFile(file, 32, IMGDECOMP_KEEP_ALPHA, maxSide, m_bitmap, m_header, m_effWidth, error)) {
        SetLastErrorText(error.c_str());
        return false;
    }
    if (SectionHasAlpha(m_bitmap)) {
        m_alphaIcon.Reset(IconFromSection(m_bitmap));
        if (!m_alphaIcon) {
            SetLastErrorText("the blending icon could not be made");
            return false;
        }
    }
    return true;
}

bool PxImagePNG::Draw(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, COLORREF transColor) {
    if (!m_alphaIcon) return PxImage::Draw(hdc, x, y, cx, cy, transColor);
    // A blended picture needs no transparent colour: its alpha says it all.
    if (cx == -1) cx = LONG(GetLayoutWidth());
    if (cy == -1) cy = LONG(GetLayoutHeight());
    return DrawIconEx(hdc, x, y, m_alphaIcon.Get(), cx, cy, 0, 0, DI_NORMAL) == TRUE;
}
