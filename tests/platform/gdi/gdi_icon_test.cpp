// Icons: the mask and the image, their own size, copies of the bitmaps.
#include "tests/platform/gdi/gdi_test_support.h"

using gdi_test::Canvas;

namespace {

const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kRed = RGB(255, 0, 0);

// A 4 x 4 icon: the left half of the mask is 1 (transparent) and the image
// black there, as icons store it; the right half is red.
HICON MakeIcon(bool alphaImage = false) {
    const uint8_t maskRows[4][2] = {{0xCF, 0}, {0xCF, 0}, {0xCF, 0}, {0xCF, 0}};  // 1100 per row
    HBITMAP mask = CreateBitmap(4, 4, 1, 1, maskRows);
    Canvas color(4, 4, 32);
    color.Clear(kRed);
    RECT left{0, 0, 2, 4};
    FillRect(color.dc, &left, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (alphaImage) {
        auto* px = static_cast<uint8_t*>(color.bits);
        for (int i = 0; i < 16; ++i) px[4 * i + 3] = (i % 4 < 2) ? 0 : 128;  // left half clear, right half half
    }
    SelectObject(color.dc, color.previous);  // the icon copies the bitmap; it may stay selected or not
    ICONINFO info{TRUE, 0, 0, mask, color.bitmap};
    HICON icon = CreateIconIndirect(&info);
    SelectObject(color.dc, color.bitmap);
    DeleteObject(mask);
    return icon;
}

TEST(GdiIcon, DrawsImageThroughMaskAtItsOwnSize) {
    HICON icon = MakeIcon();
    ASSERT_NE(icon, 0u);
    Canvas c(10, 6);
    c.Clear(kBlue);
    ASSERT_TRUE(DrawIconEx(c.dc, 1, 1, icon, 0, 0, 0, 0, DI_NORMAL));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) {
            bool image = y >= 1 && y < 5 && x >= 3 && x < 5;
            EXPECT_EQ(c.At(x, y), image ? kRed : kBlue) << x << "," << y;
        }
    // A requested size stretches it; without DI_NORMAL bits nothing is drawn.
    c.Clear(kBlue);
    ASSERT_TRUE(DrawIconEx(c.dc, 0, 0, icon, 8, 4, 0, 0, DI_NORMAL));
    EXPECT_EQ(c.At(3, 0), kBlue);
    EXPECT_EQ(c.At(4, 0), kRed);
    EXPECT_EQ(c.At(7, 3), kRed);
    EXPECT_FALSE(DrawIconEx(c.dc, 0, 0, icon, 0, 0, 0, 0, 0));
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_FALSE(DrawIconEx(c.dc, 0, 0, icon, 0, 0, 0, 0, DI_NORMAL));
}

TEST(GdiIcon, AlphaImageIsBlendedAndInfoHandsOutCopies) {
    HICON icon = MakeIcon(true);
    ASSERT_NE(icon, 0u);
    Canvas c(4, 4);
    c.Clear(kBlue);
    ASSERT_TRUE(DrawIconEx(c.dc, 0, 0, icon, 0, 0, 0, 0, DI_NORMAL));
    EXPECT_EQ(c.At(0, 0), kBlue);
    EXPECT_EQ(c.At(3, 0), RGB(128, 0, 127));
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(info.hbmColor, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 4);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    ASSERT_EQ(GetObjectW(info.hbmMask, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_TRUE(DeleteObject(info.hbmColor));
    EXPECT_TRUE(DeleteObject(info.hbmMask));
    EXPECT_TRUE(DrawIconEx(c.dc, 0, 0, icon, 0, 0, 0, 0, DI_NORMAL));  // the icon kept its own
    DestroyIcon(icon);
}

TEST(GdiIcon, CreateIconIndirectRefusesMismatchedBitmaps) {
    HBITMAP mask = CreateBitmap(4, 4, 1, 1, nullptr);
    HBITMAP color = CreateBitmap(5, 4, 1, 32, nullptr);
    ICONINFO mismatched{TRUE, 0, 0, mask, color};
    EXPECT_EQ(CreateIconIndirect(&mismatched), 0u);
    ICONINFO noMask{TRUE, 0, 0, 0, color};
    EXPECT_EQ(CreateIconIndirect(&noMask), 0u);
    EXPECT_EQ(CreateIconIndirect(nullptr), 0u);
    // Without a colour image the mask holds both halves: AND above, XOR below.
    const uint8_t rows[4][2] = {{0x00, 0}, {0x00, 0}, {0xF0, 0}, {0x00, 0}};
    HBITMAP mono = CreateBitmap(4, 4, 1, 1, rows);
    ICONINFO monochrome{TRUE, 0, 0, mono, 0};
    HICON icon = CreateIconIndirect(&monochrome);
    ASSERT_NE(icon, 0u);
    Canvas c(4, 2);
    c.Clear(kBlue);
    ASSERT_TRUE(DrawIconEx(c.dc, 0, 0, icon, 0, 0, 0, 0, DI_NORMAL));
    EXPECT_EQ(c.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(c.At(0, 1), RGB(0, 0, 0));
    DestroyIcon(icon);
    DeleteObject(mono);
    DeleteObject(mask);
    DeleteObject(color);
}

}  // namespace
