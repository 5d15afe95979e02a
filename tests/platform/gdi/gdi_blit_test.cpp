// TransparentImage, BitBlt and StretchBlt: stretching, the left-out colour,
// sources given as bitmaps or device contexts, clipping and refusals.
#include "tests/platform/gdi/gdi_test_support.h"

using gdi_test::Canvas;

namespace {

const COLORREF kWhite = RGB(255, 255, 255);

COLORREF Pattern(int x, int y) { return RGB(10 * x + 5, 20 * y + 7, 3 * (x + y)); }

void Paint(Canvas& c) {
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) SetPixel(c.dc, x, y, Pattern(x, y));
}

TEST(GdiTransparentImage, StretchesTwentyByTenToTwiceItsSize) {
    Canvas src(20, 10);
    Paint(src);
    for (bool fromBitmap : {true, false}) {
        Canvas dest(48, 24);
        dest.Clear(kWhite);
        // Keep the source bitmap free for the bitmap case: a bitmap source
        // need not be selected anywhere.
        HANDLE source = fromBitmap ? static_cast<HANDLE>(src.bitmap) : static_cast<HANDLE>(src.dc);
        ASSERT_TRUE(TransparentImage(dest.dc, 3, 2, 40, 20, source, 0, 0, 20, 10, RGB(1, 2, 3)));
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 48; ++x) {
                bool inside = x >= 3 && x < 43 && y >= 2 && y < 22;
                COLORREF expected = inside ? Pattern((x - 3) / 2, (y - 2) / 2) : kWhite;
                ASSERT_EQ(dest.At(x, y), expected) << x << "," << y << (fromBitmap ? " bitmap" : " dc");
            }
    }
    // At its own size it is a copy; a part of the source can be taken.
    Canvas same(20, 10);
    ASSERT_TRUE(TransparentImage(same.dc, 0, 0, 20, 10, src.dc, 0, 0, 20, 10, RGB(1, 2, 3)));
    ASSERT_TRUE(TransparentImage(same.dc, 0, 0, 2, 2, src.dc, 5, 6, 2, 2, RGB(1, 2, 3)));
    EXPECT_EQ(same.At(1, 1), Pattern(6, 7));
    EXPECT_EQ(same.At(19, 9), Pattern(19, 9));
}

TEST(GdiTransparentImage, LeavesOutEveryPixelOfTheTransparentColourAfterPaletteLookup) {
    // Entries 3 and 5 hold the same colour: both are left out.
    std::vector<RGBQUAD> palette(16, RGBQUAD{0, 0, 0, 0});
    for (int i = 0; i < 16; ++i) palette[i] = RGBQUAD{static_cast<BYTE>(i * 16), 0, static_cast<BYTE>(255 - i), 0};
    palette[3] = palette[5] = RGBQUAD{0x10, 0x20, 0x30, 0};
    const COLORREF key = RGB(0x30, 0x20, 0x10);
    for (int bpp : {4, 8}) {
        Canvas src(6, 4, bpp, palette);
        auto* bits = static_cast<uint8_t*>(src.bits);
        // Write indices directly: pixel i of each row gets entry (i + row) % 8.
        DIBSECTION ds{};
        ASSERT_EQ(GetObjectW(src.bitmap, sizeof ds, &ds), static_cast<int>(sizeof ds));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                int index = (x + y) % 8;
                uint8_t* row = bits + static_cast<size_t>(y) * ds.dsBm.bmWidthBytes;
                if (bpp == 8) row[x] = static_cast<uint8_t>(index);
                else row[x / 2] = static_cast<uint8_t>((x & 1) ? ((row[x / 2] & 0xF0) | index) : ((row[x / 2] & 0x0F) | (index << 4)));
            }
        Canvas dest(6, 4);
        dest.Clear(kWhite);
        ASSERT_TRUE(TransparentImage(dest.dc, 0, 0, 6, 4, src.bitmap, 0, 0, 6, 4, key));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                int index = (x + y) % 8;
                const RGBQUAD& q = palette[index];
                COLORREF expected = (index == 3 || index == 5) ? kWhite : RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
                EXPECT_EQ(dest.At(x, y), expected) << bpp << " at " << x << "," << y;
            }
    }
}

TEST(GdiTransparentImage, DirectColourIsComparedAtTheSourcePrecision) {
    // A 5-6-5 source cannot hold 0xC0C0C1 exactly; the colour it does hold
    // still matches the key given in full precision.
    Canvas src(2, 1, 16);
    SetPixel(src.dc, 0, 0, RGB(0xC1, 0xC2, 0xC3));
    SetPixel(src.dc, 1, 0, RGB(0x00, 0x80, 0x00));
    Canvas dest(2, 1);
    dest.Clear(kWhite);
    ASSERT_TRUE(TransparentImage(dest.dc, 0, 0, 2, 1, src.dc, 0, 0, 2, 1, RGB(0xC1, 0xC2, 0xC3)));
    EXPECT_EQ(dest.At(0, 0), kWhite);
    EXPECT_EQ(dest.At(1, 0), RGB(0x00, 0x80, 0x00));
}

TEST(GdiTransparentImage, RefusesBadSourcesAndSizesAndClipsTheDestination) {
    Canvas src(4, 4);
    Paint(src);
    Canvas dest(4, 4);
    dest.Clear(kWhite);
    struct Case {
        int xd, yd, cxd, cyd, xs, ys, cxs, cys;
    } refused[] = {
        {0, 0, 0, 4, 0, 0, 4, 4}, {0, 0, 4, -1, 0, 0, 4, 4}, {0, 0, 4, 4, 1, 0, 4, 4},
        {0, 0, 4, 4, -1, 0, 2, 2}, {0, 0, 4, 4, 0, 0, 0, 4}, {0, 0, 4, 4, 0, 3, 4, 2},
        {0, 0, 4, 4, INT32_MAX, 0, 4, 4},
    };
    for (const Case& k : refused)
        EXPECT_FALSE(TransparentImage(dest.dc, k.xd, k.yd, k.cxd, k.cyd, src.dc, k.xs, k.ys, k.cxs, k.cys, 0))
            << k.xd << " " << k.cxd << " " << k.xs << " " << k.cxs;
    EXPECT_FALSE(TransparentImage(dest.dc, 0, 0, 4, 4, 0, 0, 0, 4, 4, 0));
    EXPECT_FALSE(TransparentImage(dest.dc, 0, 0, 4, 4, CreateSolidBrush(0), 0, 0, 4, 4, 0));
    EXPECT_EQ(dest.CountNot(kWhite), 0);
    // Partly outside the destination: the visible part is drawn.
    EXPECT_TRUE(TransparentImage(dest.dc, -2, 3, 4, 4, src.dc, 0, 0, 4, 4, RGB(1, 1, 1)));
    EXPECT_EQ(dest.At(0, 3), Pattern(2, 0));
    EXPECT_EQ(dest.CountNot(kWhite), 2);
    EXPECT_TRUE(TransparentImage(dest.dc, INT32_MAX - 1, INT32_MAX - 1, 4, 4, src.dc, 0, 0, 4, 4, 0));
}

TEST(GdiBitBlt, CopiesBetweenDepthsAndWithinOneSurface) {
    Canvas src(6, 6);
    Paint(src);
    Canvas dest(6, 6, 16);
    ASSERT_TRUE(BitBlt(dest.dc, 0, 0, 6, 6, src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(dest.At(4, 5), Pattern(4, 5) & RGB(0xF8, 0xFC, 0xF8));
    // Overlapping copy on one surface reads the pixels as they were.
    ASSERT_TRUE(BitBlt(src.dc, 1, 0, 5, 6, src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(src.At(1, 2), Pattern(0, 2));
    EXPECT_EQ(src.At(5, 2), Pattern(4, 2));
    ASSERT_TRUE(StretchBlt(dest.dc, 0, 0, 6, 6, src.dc, 0, 0, 3, 3, SRCCOPY));
    EXPECT_EQ(dest.At(5, 5), Pattern(1, 2) & RGB(0xF8, 0xFC, 0xF8));
    ASSERT_TRUE(BitBlt(dest.dc, 0, 0, 6, 6, 0, 0, 0, WHITENESS));
    EXPECT_EQ(dest.At(3, 3), RGB(0xF8, 0xFC, 0xF8));
    EXPECT_FALSE(BitBlt(dest.dc, 0, 0, 6, 6, 0, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(dest.dc, 0, 0, 6, 6, src.dc, 0, 0, 0x12345678u));
}

}  // namespace

namespace {

// 32-bit to 32-bit copies take a path of their own; they must give exactly
// what the general path gives when the destination is 24 bits.
TEST(GdiTransparentImage, ThirtyTwoBitCopiesMatchTheGeneralPath) {
    const COLORREF key = Pattern(2, 1);
    struct Geometry {
        int xd, yd, cxd, cyd, xs, ys, cxs, cys;
    } geometries[] = {
        {0, 0, 7, 5, 0, 0, 7, 5},     {2, 1, 14, 10, 0, 0, 7, 5}, {-3, -2, 21, 5, 1, 0, 6, 5},
        {1, 1, 3, 2, 0, 0, 7, 5},     {5, 4, 9, 9, 2, 1, 3, 3},
    };
    for (bool bottomUp : {false, true}) {
        Canvas src(7, 5, 32, {}, bottomUp);
        Paint(src);
        for (const Geometry& g : geometries) {
            Canvas fast(16, 12, 32, {}, !bottomUp);
            Canvas general(16, 12, 24);
            for (Canvas* c : {&fast, &general}) {
                c->Clear(kWhite);
                ASSERT_TRUE(TransparentImage(c->dc, g.xd, g.yd, g.cxd, g.cyd, src.dc, g.xs, g.ys, g.cxs, g.cys, key));
            }
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 16; ++x)
                    ASSERT_EQ(fast.At(x, y), general.At(x, y)) << x << "," << y << " from " << g.xd << "," << g.yd
                                                                << (bottomUp ? " bottom-up" : "");
        }
    }
}

// Paletted sources on 16- and 32-bit destinations (icons on the screen) take
// a path of their own too; the same blits onto 24 bits go the general way.
TEST(GdiTransparentImage, PalettedSourcesOnScreenDepthsMatchTheGeneralPath) {
    struct Geometry {
        int xd, yd, cxd, cyd, xs, ys, cxs, cys;
    } geometries[] = {
        {0, 0, 9, 5, 0, 0, 9, 5}, {2, 1, 18, 10, 0, 0, 9, 5}, {-3, -2, 21, 5, 1, 0, 6, 5},
        {1, 1, 3, 2, 0, 0, 9, 5}, {5, 4, 9, 9, 2, 1, 3, 3},
        // Unscaled, cut by each edge of the destination, and from inside the source.
        {-3, -2, 9, 5, 0, 0, 9, 5}, {14, 9, 9, 5, 0, 0, 9, 5}, {4, 2, 6, 3, 3, 2, 6, 3},
    };
    for (int bpp : {1, 4, 8}) {
        const int entries = 1 << bpp;
        std::vector<RGBQUAD> palette(static_cast<size_t>(entries));
        for (int i = 0; i < entries; ++i)
            palette[size_t(i)] = RGBQUAD{BYTE(i * 7 + 3), BYTE(255 - i), BYTE(i * 13 + 1), 0};
        if (entries > 5) palette[5] = palette[3];  // two entries of the key colour
        const COLORREF key = RGB(palette[3 % entries].rgbRed, palette[3 % entries].rgbGreen, palette[3 % entries].rgbBlue);
        for (bool bottomUp : {false, true}) {
            Canvas src(9, 5, bpp, palette, bottomUp);
            DIBSECTION ds{};
            ASSERT_EQ(GetObjectW(src.bitmap, sizeof ds, &ds), static_cast<int>(sizeof ds));
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 9; ++x) {
                    const int index = (x * 3 + y) % entries;
                    uint8_t* row = static_cast<uint8_t*>(src.bits) + size_t(bottomUp ? 4 - y : y) * ds.dsBm.bmWidthBytes;
                    const int perByte = 8 / bpp, shift = (perByte - 1 - x % perByte) * bpp;
                    uint8_t& b = row[x / perByte];
                    b = uint8_t((b & ~(((1 << bpp) - 1) << shift)) | (index << shift));
                }
            for (const Geometry& g : geometries) {
                SCOPED_TRACE(testing::Message() << bpp << " bits" << (bottomUp ? " bottom-up" : "") << " from "
                                                << g.xd << "," << g.yd << " " << g.cxd << "x" << g.cyd);
                Canvas fast(20, 12), fast565(20, 12, 16);
                Canvas general(20, 12, 24);
                for (Canvas* c : {&fast, &fast565, &general}) {
                    c->Clear(RGB(0x40, 0x80, 0xC0));
                    ASSERT_TRUE(TransparentImage(c->dc, g.xd, g.yd, g.cxd, g.cyd, src.bitmap, g.xs, g.ys, g.cxs, g.cys, key));
                    // The raster operations combine with what is there.
                    ASSERT_TRUE(StretchBlt(c->dc, g.xd + 1, g.yd, g.cxd, g.cyd, src.dc, g.xs, g.ys, g.cxs, g.cys, SRCINVERT));
                }
                // 5-6-5 holds the background exactly; the rest is cut to its bits.
                for (int y = 0; y < 12; ++y)
                    for (int x = 0; x < 20; ++x) {
                        ASSERT_EQ(fast.At(x, y), general.At(x, y)) << x << "," << y;
                        ASSERT_EQ(fast565.At(x, y), general.At(x, y) & RGB(0xF8, 0xFC, 0xF8)) << x << "," << y << " 5-6-5";
                    }
            }
        }
    }
}

// A copy whose source rectangle starts left of the source bitmap: the columns
// before it are left alone on the fast depths as on the general one.
TEST(GdiBitBlt, UnscaledPalettedCopyFromLeftOfItsSource) {
    std::vector<RGBQUAD> palette(16);
    for (int i = 0; i < 16; ++i) palette[size_t(i)] = RGBQUAD{BYTE(i * 15), BYTE(200 - i * 9), BYTE(i * 5 + 40), 0};
    Canvas src(7, 3, 4, palette);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) SetPixel(src.dc, x, y, RGB(palette[size_t(x + y)].rgbRed, palette[size_t(x + y)].rgbGreen,
                                                             palette[size_t(x + y)].rgbBlue));
    Canvas fast(12, 5), general(12, 5, 24);
    for (Canvas* c : {&fast, &general}) {
        c->Clear(RGB(0x40, 0x80, 0xC0));
        ASSERT_TRUE(StretchBlt(c->dc, 1, 1, 9, 3, src.dc, -2, 0, 9, 3, SRCCOPY));
    }
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(fast.At(x, y), general.At(x, y)) << x << "," << y;
    EXPECT_EQ(fast.At(2, 1), RGB(0x40, 0x80, 0xC0));  // left of the source: untouched
    EXPECT_EQ(fast.At(3, 1), RGB(palette[0].rgbRed, palette[0].rgbGreen, palette[0].rgbBlue));
}

}  // namespace
