// Icon of a program, library or shortcut: an icon handle from the platform's
// icon extractor, drawn at its own size. Holds no pixels of its own.
#pragma once

#include "image/px_image.h"
#include "platform/gdi/gdi.h"

class PX_EXPORT PxImageICR : public PxImage {
public:
    PxImageICR();
    // A copy holds no icon handle (like a copy holds no GDI bitmap), so no
    // handle is ever destroyed twice; load the copy to draw it.
    PxImageICR(const PxImageICR& src);
    PxImageICR& operator=(const PxImageICR& src);
    ~PxImageICR() override;

    bool Draw(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, COLORREF transColor) override;
    bool Load(const WCHAR* fileName) override;
    void SetRequestedSize(DWORD size) override;
    void SetRequestedColors(DWORD colors) override;

    HICON GetIcon() const { return m_icon.Get(); }
    DWORD GetRequestedSize() const { return m_requestedSize; }

    // Longest file name, shortcut field and registry text taken, in characters.
    static constexpr int kMaxName = 255;

protected:
    hs::OwnedIcon m_icon;
    DWORD m_requestedSize;
    DWORD m_requestedColors;

private:
    bool Extract(const WCHAR* fileName, LONG index, bool large);
    void ReleaseIcon();
};
