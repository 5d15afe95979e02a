// Icon of a program, library or shortcut, drawn from an icon handle.
#pragma once

#include "image/px_image.h"

class PX_EXPORT PxImageICR : public PxImage {
public:
    PxImageICR();
    PxImageICR(const PxImageICR& src);
    PxImageICR& operator=(const PxImageICR& src);
    ~PxImageICR() override;

    bool Draw(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, COLORREF transColor) override;
    bool Load(const WCHAR* fileName) override;
};
