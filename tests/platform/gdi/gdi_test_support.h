// A small drawing surface for the GDI tests: a memory device context with a
// DIB section of a chosen depth selected, and helpers to read its pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/gdi_host.h"
#include "tests/support/surface.h"

namespace gdi_test {

struct Canvas {
    // bpp 16 is 5-6-5, bpp 15 a 16-bit 5-5-5 section; up to 8 bits a grey
    // ramp palette (or `palette`).
    Canvas(int w, int h, int bpp = 32, std::vector<RGBQUAD> palette = {}, bool bottomUp = false)
        : surface(reinterpret_cast<const BITMAPINFO*>(Info(w, h, bpp, std::move(palette), bottomUp).data())),
          dc(surface.dc()),
          bitmap(surface.Bitmap()),
          previous(surface.Previous()),
          bits(surface.Bits()),
          width(w),
          height(h) {}
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    hs_test::Surface surface;  // releases the context and the bitmap
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ previous = 0;
    void* bits = nullptr;
    int width = 0;
    int height = 0;

    static std::vector<uint8_t> Info(int w, int h, int bpp, std::vector<RGBQUAD> palette, bool bottomUp) {
        std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
        header->biSize = sizeof(BITMAPINFOHEADER);
        header->biWidth = w;
        header->biHeight = bottomUp ? h : -h;
        header->biPlanes = 1;
        header->biBitCount = static_cast<WORD>(bpp == 15 ? 16 : bpp);
        header->biCompression = BI_RGB;
        auto* extra = info.data() + sizeof(BITMAPINFOHEADER);
        if (bpp == 16) {
            header->biCompression = BI_BITFIELDS;
            DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
            std::memcpy(extra, masks, sizeof masks);
        } else if (bpp <= 8) {
            int count = 1 << bpp;
            if (palette.empty())
                for (int i = 0; i < count; ++i) {
                    BYTE v = static_cast<BYTE>(i * 255 / (count - 1));
                    palette.push_back(RGBQUAD{v, v, v, 0});
                }
            header->biClrUsed = static_cast<DWORD>(palette.size());
            std::memcpy(extra, palette.data(), palette.size() * sizeof(RGBQUAD));
        }
        return info;
    }

    void Clear(COLORREF color) {
        HBRUSH b = CreateSolidBrush(color);
        RECT r{0, 0, width, height};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    // Number of pixels whose colour is not `background`.
    int CountNot(COLORREF background) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += At(x, y) != background;
        return n;
    }
    // Bounding box of the pixels that are not `background`; empty when none.
    RECT InkBox(COLORREF background) const {
        RECT box{width, height, 0, 0};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) != background) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        if (box.right <= box.left) box = RECT{0, 0, 0, 0};
        return box;
    }
};

}  // namespace gdi_test
