// Reading back what the platform made: pixels of a bitmap through a device
// context, and files written for a test.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/base/wide_string.h"
#include "tests/support/test_env.h"

namespace probe {

struct Bitmap {
    int width = 0, height = 0, bits = 0;
    std::vector<COLORREF> pixels;  // top row first
    COLORREF at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

inline Bitmap Read(HBITMAP bitmap) {
    Bitmap out;
    BITMAP info;
    if (!bitmap || GetObjectW(bitmap, sizeof info, &info) < int(sizeof info)) return out;
    out.width = info.bmWidth;
    out.height = info.bmHeight;
    out.bits = info.bmBitsPixel;
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteDC(dc);
    return out;
}

inline std::u16string Wide(const std::string& path) { return hs::ToUtf16(path); }

inline std::string TempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    static int counter = 0;
    std::string dir = hs_test::MakeTempDir("fixture" + std::to_string(counter++));
    return hs_test::WriteFile(dir + "/" + name, std::string(bytes.begin(), bytes.end()));
}

}  // namespace probe
