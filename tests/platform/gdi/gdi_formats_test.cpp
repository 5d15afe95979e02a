// Blits, icons and the PNG writer read and write a row at a time, with a loop
// per pixel format; every pair of formats must give each pixel what the
// colour of its source pixel, stored pixel by pixel, gives.
#include <png.h>

#include <string>
#include <vector>

#include "platform/gdi/png_writer.h"
#include "tests/platform/gdi/gdi_test_support.h"
#include "tests/support/test_env.h"

using gdi_test::Canvas;

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const int kSourceDepths[] = {1, 4, 8, 15, 16, 24, 32};
const int kScreenDepths[] = {8, 15, 16, 24, 32};
constexpr int kW = 7, kH = 5;

// Distinct colours, entry 0 black (what an icon's image holds where its mask keeps the screen).
std::vector<RGBQUAD> Palette(int bpp) {
    std::vector<RGBQUAD> palette(size_t(1) << bpp);
    for (size_t i = 1; i < palette.size(); ++i)
        palette[i] = RGBQUAD{BYTE(i * 37 + 5), BYTE(255 - i * 11), BYTE(i * 73 + 40), 0};
    return palette;
}

COLORREF Pattern(int x, int y) { return RGB(36 * x + 9, 50 * y + 3, 255 - 30 * (x + y)); }

// A source of `bpp`: paletted ones cycle through every entry, direct ones the pattern.
void FillSource(Canvas& c, int bpp) {
    const std::vector<RGBQUAD> palette = bpp <= 8 ? Palette(bpp) : std::vector<RGBQUAD>{};
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            if (bpp <= 8) {
                const RGBQUAD& q = palette[size_t(x + 3 * y) % palette.size()];
                SetPixel(c.dc, x, y, RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
            } else {
                SetPixel(c.dc, x, y, Pattern(x, y));
            }
        }
}

// What a surface of `bpp` holds for `color`, stored pixel by pixel.
COLORREF AsStored(int bpp, COLORREF color) {
    Canvas one(1, 1, bpp);
    SetPixel(one.dc, 0, 0, color);
    return one.At(0, 0);
}

TEST(GdiFormats, BlitsGiveEachPixelItsSourceColourInTheScreensFormat) {
    for (int from : kSourceDepths)
        for (int to : kScreenDepths) {
            Canvas src(kW, kH, from, from <= 8 ? Palette(from) : std::vector<RGBQUAD>{});
            FillSource(src, from);
            const COLORREF key = src.At(3, 2);
            // Twice the size, its left column outside the screen.
            for (bool transparent : {false, true}) {
                Canvas dest(16, 12, to);
                dest.Clear(kWhite);
                ASSERT_TRUE(transparent ? TransparentImage(dest.dc, -1, 2, 2 * kW, 2 * kH, src.bitmap, 0, 0, kW, kH, key)
                                        : StretchBlt(dest.dc, -1, 2, 2 * kW, 2 * kH, src.dc, 0, 0, kW, kH, SRCCOPY));
                for (int y = 0; y < dest.height; ++y)
                    for (int x = 0; x < dest.width; ++x) {
                        COLORREF expected = AsStored(to, kWhite);
                        if (x < 2 * kW - 1 && y >= 2) {
                            COLORREF source = src.At((x + 1) / 2, (y - 2) / 2);
                            if (!transparent || source != key) expected = AsStored(to, source);
                        }
                        ASSERT_EQ(dest.At(x, y), expected) << from << " onto " << to << (transparent ? " transparent" : "")
                                                           << " at " << x << "," << y;
                    }
            }
        }
}

TEST(GdiFormats, IconsGiveEachPixelItsImageColourOrTheScreen) {
    // The mask keeps the screen where (x + y) % 3 == 0, and the image is black there.
    std::vector<uint8_t> maskRows(2 * kH, 0);  // one 16-bit row each
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if ((x + y) % 3 == 0) maskRows[2 * y + x / 8] |= uint8_t(0x80 >> (x % 8));
    HBITMAP mask = CreateBitmap(kW, kH, 1, 1, maskRows.data());
    for (int from : {4, 8, 15, 16, 24, 32})
        for (int to : kScreenDepths) {
            Canvas image(kW, kH, from, from <= 8 ? Palette(from) : std::vector<RGBQUAD>{});
            FillSource(image, from);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    if ((x + y) % 3 == 0) SetPixel(image.dc, x, y, RGB(0, 0, 0));
            SelectObject(image.dc, image.previous);
            ICONINFO info{TRUE, 0, 0, mask, image.bitmap};
            HICON icon = CreateIconIndirect(&info);
            SelectObject(image.dc, image.bitmap);
            ASSERT_NE(icon, 0u);
            Canvas dest(16, 12, to);
            dest.Clear(kWhite);
            ASSERT_TRUE(DrawIconEx(dest.dc, -1, 2, icon, 2 * kW, 2 * kH, 0, 0, DI_NORMAL));
            for (int y = 0; y < dest.height; ++y)
                for (int x = 0; x < dest.width; ++x) {
                    COLORREF expected = AsStored(to, kWhite);
                    const int sx = (x + 1) / 2, sy = (y - 2) / 2;
                    if (x < 2 * kW - 1 && y >= 2 && (sx + sy) % 3 != 0) expected = AsStored(to, image.At(sx, sy));
                    ASSERT_EQ(dest.At(x, y), expected) << from << " onto " << to << " at " << x << "," << y;
                }
            DestroyIcon(icon);
        }
    DeleteObject(mask);
}

// A channel of `bits` widened to 8 by repeating its top bits: full stays full.
uint8_t Widened(uint32_t value, int bits) {
    uint32_t wide = value << (8 - bits);
    for (int have = bits; have < 8; have += bits) wide |= wide >> bits;
    return uint8_t(wide);
}

TEST(GdiFormats, PngOfSixteenBitScreensHoldsEveryValueWidened) {
    const std::string dir = hs_test::MakeTempDir("png16");
    struct Layout {
        int bpp;  // 16: 5-6-5, 15: 5-5-5
        int greenBits;
    } layouts[] = {{16, 6}, {15, 5}};
    for (const Layout& l : layouts) {
        const int values = 1 << (10 + l.greenBits);
        Canvas c(256, values / 256, l.bpp);
        auto* bits = static_cast<uint8_t*>(c.bits);  // top-down, 512 bytes a row
        for (int v = 0; v < values; ++v) {
            bits[2 * v] = uint8_t(v);
            bits[2 * v + 1] = uint8_t(v >> 8);
        }
        const std::string path = dir + "/all" + std::to_string(l.bpp) + ".png";
        std::string error;
        ASSERT_TRUE(hs::WritePngOfDC(c.dc, path, &error)) << error;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        ASSERT_EQ(rgb.size(), size_t(values) * 3);
        for (int v = 0; v < values; ++v) {
            const uint32_t b = v & 31, g = (v >> 5) & ((1u << l.greenBits) - 1), r = (v >> (5 + l.greenBits)) & 31;
            const uint8_t* p = &rgb[size_t(v) * 3];
            ASSERT_EQ(p[0], Widened(r, 5)) << l.bpp << " value " << v;
            ASSERT_EQ(p[1], Widened(g, l.greenBits)) << l.bpp << " value " << v;
            ASSERT_EQ(p[2], Widened(b, 5)) << l.bpp << " value " << v;
        }
    }
}

}  // namespace
