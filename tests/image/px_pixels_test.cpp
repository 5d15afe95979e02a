#include <gtest/gtest.h>

#include <cstring>

#include "image/px_image.h"

namespace {

RGBQUAD Bgr(BYTE b, BYTE g, BYTE r) { return RGBQUAD{b, g, r, 0}; }

bool Same(RGBQUAD a, RGBQUAD b) {
    return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed && a.rgbReserved == b.rgbReserved;
}

// Shows whether the nearest-colour memo is valid.
class ProbedImage : public PxImage {
public:
    using PxImage::PxImage;
    bool MemoValid() const { return m_info.memoValid; }
};

TEST(PxPixelsTest, LayoutsOfOneFourEightAndTwentyFourBits) {
    struct Case {
        DWORD bpp;
        LONG x;
        BYTE value;
        size_t byte;   // offset in row 1 that changes
        BYTE written;  // the byte there afterwards, from a cleared row
    } cases[] = {
        {8, 3, 0xC5, 3, 0xC5}, {4, 0, 0x0B, 0, 0xB0},  // even x: high nibble
        {4, 1, 0x1B, 0, 0x0B},                         // odd x: low nibble, index cut to 4 bits
        {4, 6, 0x07, 3, 0x70}, {1, 0, 1, 0, 0x80},     // x mod 8 = 0: most significant bit
        {1, 9, 3, 1, 0x40},                            // lowest bit of the index only
        {1, 7, 1, 0, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bits, x " << c.x);
        PxImage image;
        ASSERT_NE(image.Create(10, 3, c.bpp, IMAGE_TYPE_GIF), nullptr);
        memset(image.GetBits(0), 0, image.GetHeader().biSizeImage);
        image.SetPixelIndex(c.x, 1, c.value);
        const BYTE* row = image.GetBits(1);
        for (size_t i = 0; i < image.GetEffWidth(); ++i) {
            EXPECT_EQ(row[i], i == c.byte ? c.written : 0) << "byte " << i;
        }
        EXPECT_EQ(image.GetBits(0)[c.byte], 0);  // row 0 untouched
        BYTE mask = static_cast<BYTE>((1u << c.bpp) - 1);
        EXPECT_EQ(image.GetPixelIndex(c.x, 1), c.value & mask);
        EXPECT_EQ(image.GetPixelIndex(c.x ^ 1, 1), 0);
    }

    PxImage rgb;
    ASSERT_NE(rgb.Create(3, 2, 24, IMAGE_TYPE_JPG), nullptr);
    memset(rgb.GetBits(0), 0, rgb.GetHeader().biSizeImage);
    rgb.SetPixelColor(2, 1, RGBQUAD{10, 20, 30, 99});
    const BYTE* row = rgb.GetBits(1);
    EXPECT_EQ(row[6], 10);
    EXPECT_EQ(row[7], 20);
    EXPECT_EQ(row[8], 30);
    EXPECT_EQ(row[9], 0);  // padding
    EXPECT_TRUE(Same(rgb.GetPixelColor(2, 1), Bgr(10, 20, 30)));
    EXPECT_EQ(rgb.GetPixelIndex(2, 1), 0);  // no palette
}

TEST(PxPixelsTest, FourBitNibblesOfOneByte) {
    PxImage image;
    ASSERT_NE(image.Create(4, 1, 4, IMAGE_TYPE_GIF), nullptr);
    image.GetBits(0)[0] = 0x5A;
    EXPECT_EQ(image.GetPixelIndex(0, 0), 0x5);
    EXPECT_EQ(image.GetPixelIndex(1, 0), 0xA);
}

TEST(PxPixelsTest, OutsideTheImage) {
    PxImage image;
    ASSERT_NE(image.Create(4, 4, 8, IMAGE_TYPE_GIF), nullptr);
    memset(image.GetBits(0), 9, image.GetHeader().biSizeImage);
    image.GetBits(0)[0] = 7;
    RGBQUAD palette[10] = {};
    palette[5] = Bgr(50, 51, 52);
    palette[7] = Bgr(70, 71, 72);
    image.SetPalette(palette, 10);

    EXPECT_EQ(image.GetPixelIndex(-1, 0), 7);                       // first byte of the pixel area
    EXPECT_TRUE(Same(image.GetPixelColor(4, 0), Bgr(70, 71, 72)));  // colour of (0, 0)
    image.SetTransIndex(5);
    EXPECT_EQ(image.GetPixelIndex(-1, 0), 5);
    EXPECT_EQ(image.GetPixelIndex(0, 4), 5);
    EXPECT_TRUE(Same(image.GetPixelColor(0, -1), Bgr(50, 51, 52)));

    // Writes outside change nothing.
    std::string before(reinterpret_cast<char*>(image.GetDIB()), image.GetSize());
    image.SetPixelIndex(4, 0, 1);
    image.SetPixelIndex(0, -1, 1);
    image.SetPixelColor(-1, 2, Bgr(1, 1, 1));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image.GetDIB()), image.GetSize()), before);

    PxImage rgb;
    ASSERT_NE(rgb.Create(2, 2, 24, IMAGE_TYPE_JPG), nullptr);
    BYTE* p = rgb.GetBits(0);
    p[0] = 1, p[1] = 2, p[2] = 3;
    EXPECT_TRUE(Same(rgb.GetPixelColor(5, 5), Bgr(1, 2, 3)));
    rgb.SetTransColor(Bgr(8, 8, 8));
    rgb.SetTransIndex(0);
    EXPECT_TRUE(Same(rgb.GetPixelColor(5, 5), Bgr(8, 8, 8)));

    PxImage empty;
    empty.SetTransColor(Bgr(4, 5, 6));
    EXPECT_EQ(empty.GetPixelIndex(0, 0), 0);
    EXPECT_TRUE(Same(empty.GetPixelColor(0, 0), Bgr(4, 5, 6)));
    empty.SetPixelIndex(0, 0, 1);
    empty.SetPixelColor(0, 0, Bgr(1, 1, 1));
    EXPECT_EQ(empty.GetNearestIndex(Bgr(1, 1, 1)), 0);
    EXPECT_FALSE(empty.Negative());

    // An image of no pixels has no first byte to read.
    PxImage none;
    ASSERT_NE(none.Create(0, 0, 8, IMAGE_TYPE_ICO), nullptr);
    EXPECT_EQ(none.GetPixelIndex(0, 0), 0);
    EXPECT_TRUE(Same(none.GetPixelColor(0, 0), Bgr(0, 0, 0)));
}

TEST(PxPixelsTest, NearestColourSearchAndItsMemo) {
    ProbedImage image;
    ASSERT_NE(image.Create(2, 1, 4, IMAGE_TYPE_GIF), nullptr);
    RGBQUAD palette[4] = {Bgr(0, 0, 0), Bgr(0, 0, 120), Bgr(0, 0, 200), Bgr(0, 0, 200)};
    image.SetPalette(palette, 4);  // entries 4..15 stay black
    const RGBQUAD red = Bgr(0, 0, 255);

    image.SetPixelColor(0, 0, red);
    EXPECT_EQ(image.GetPixelIndex(0, 0), 2);  // least distance; lowest of equal ones
    EXPECT_TRUE(image.MemoValid());
    EXPECT_EQ(image.GetNearestIndex(Bgr(0, 0, 200)), 2);  // exact match

    // A palette write must clear the memo: otherwise red would still map to 2.
    EXPECT_EQ(image.GetNearestIndex(red), 2);
    RGBQUAD redder[4] = {Bgr(0, 0, 0), Bgr(0, 0, 250), Bgr(0, 0, 10), Bgr(0, 0, 10)};
    image.SetPalette(redder, 4);
    EXPECT_FALSE(image.MemoValid());
    EXPECT_EQ(image.GetNearestIndex(red), 1);

    BYTE reds[2] = {0, 255}, greens[2] = {0, 0}, blues[2] = {0, 0};
    image.SetPalette(2, reds, greens, blues);  // entries 2 and 3 keep (0, 0, 10)
    EXPECT_EQ(image.GetNearestIndex(red), 1);
    image.GetPalette()[1] = Bgr(0, 0, 0);  // a direct write the memo cannot see
    EXPECT_EQ(image.GetNearestIndex(red), 1);
    image.SetPalette(redder, 0);  // a palette write of nothing still clears it
    EXPECT_EQ(image.GetNearestIndex(red), 2);

    // Nothing closer than entry 0: entry 0 wins.
    PxImage gray;
    ASSERT_NE(gray.Create(1, 1, 1, IMAGE_TYPE_GIF), nullptr);
    EXPECT_EQ(gray.GetNearestIndex(Bgr(255, 255, 255)), 0);
}

TEST(PxPixelsTest, ColoursImportantNarrowsTheSearch) {
    class Narrowed : public PxImage {
    public:
        void Important(DWORD n) { m_header.biClrImportant = n; }
    } image;
    ASSERT_NE(image.Create(1, 1, 4, IMAGE_TYPE_GIF), nullptr);
    RGBQUAD palette[3] = {Bgr(0, 0, 0), Bgr(90, 90, 90), Bgr(255, 255, 255)};
    image.SetPalette(palette, 3);
    image.Important(2);
    EXPECT_EQ(image.GetNearestIndex(Bgr(250, 250, 250)), 1);
    image.Important(1000);  // never beyond the palette
    image.SetPalette(palette, 3);
    EXPECT_EQ(image.GetNearestIndex(Bgr(250, 250, 250)), 2);
}

TEST(PxPixelsTest, SetPaletteForms) {
    PxImage image;
    ASSERT_NE(image.Create(1, 1, 1, IMAGE_TYPE_GIF), nullptr);
    image.GetPalette()[0].rgbReserved = 77;
    BYTE r[3] = {10, 11, 12}, g[3] = {20, 21, 22};
    image.SetPalette(3, r, g, nullptr);  // blue from green; only 2 entries exist
    EXPECT_TRUE(Same(image.GetPaletteColor(1), Bgr(21, 21, 11)));
    EXPECT_EQ(image.GetPaletteColor(0).rgbReserved, 77);  // reserved left alone
    image.SetPalette(2, r);                               // all three from red
    EXPECT_TRUE(Same(image.GetPaletteColor(1), Bgr(11, 11, 11)));
    EXPECT_TRUE(Same(image.GetPaletteColor(2), Bgr(0, 0, 0)));       // beyond the colour count
    EXPECT_TRUE(Same(image.GetPaletteColor(257), Bgr(11, 11, 11)));  // index modulo 256

    RGBQUAD big[300];
    for (int i = 0; i < 300; ++i) big[i] = Bgr(BYTE(i), 1, 2);
    image.SetPalette(big, 300);  // no more than the palette holds (ASan checks)
    EXPECT_TRUE(Same(image.GetPaletteColor(1), Bgr(1, 1, 2)));
    image.SetPalette(nullptr, 2);
    image.SetPalette(2, nullptr, g, g);
    EXPECT_TRUE(Same(image.GetPaletteColor(1), Bgr(1, 1, 2)));

    PxImage rgb;
    ASSERT_NE(rgb.Create(1, 1, 24, IMAGE_TYPE_JPG), nullptr);
    rgb.SetPalette(big, 2);  // no palette: nothing happens
    EXPECT_EQ(rgb.GetPalette(), nullptr);
}

TEST(PxPixelsTest, GrayScaleMeansALinearRampFromZero) {
    PxImage image;
    ASSERT_NE(image.Create(1, 1, 4, IMAGE_TYPE_GIF), nullptr);
    EXPECT_FALSE(image.IsGrayScale());  // all black is not a ramp
    for (DWORD i = 0; i < 16; ++i) image.GetPalette()[i] = Bgr(BYTE(i), BYTE(i), BYTE(i));
    EXPECT_TRUE(image.IsGrayScale());
    image.GetPalette()[15].rgbGreen = 14;
    EXPECT_FALSE(image.IsGrayScale());
    PxImage rgb;
    ASSERT_NE(rgb.Create(1, 1, 24, IMAGE_TYPE_JPG), nullptr);
    EXPECT_FALSE(rgb.IsGrayScale());
}

TEST(PxPixelsTest, NegativeOfARampSwapsPixelsOtherwiseThePalette) {
    // 1 bit, palette {0,0,0},{1,1,1}: a ramp, so the bits flip.
    PxImage ramp;
    ASSERT_NE(ramp.Create(9, 2, 1, IMAGE_TYPE_ICO), nullptr);
    RGBQUAD rampPalette[2] = {Bgr(0, 0, 0), Bgr(1, 1, 1)};
    ramp.SetPalette(rampPalette, 2);
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 9; ++x) ramp.SetPixelIndex(x, y, BYTE((x + y) & 1));
    ASSERT_TRUE(ramp.Negative());
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 9; ++x) EXPECT_EQ(ramp.GetPixelIndex(x, y), 1 - ((x + y) & 1));
    EXPECT_TRUE(Same(ramp.GetPaletteColor(1), Bgr(1, 1, 1)));

    // Black and white is not a ramp from 0 by 1: the palette inverts.
    PxImage bw;
    ASSERT_NE(bw.Create(9, 2, 1, IMAGE_TYPE_ICO), nullptr);
    RGBQUAD bwPalette[2] = {Bgr(0, 0, 0), Bgr(255, 255, 255)};
    bw.SetPalette(bwPalette, 2);
    bw.SetPixelIndex(3, 1, 1);
    ASSERT_TRUE(bw.Negative());
    EXPECT_TRUE(Same(bw.GetPaletteColor(0), Bgr(255, 255, 255)));
    EXPECT_TRUE(Same(bw.GetPaletteColor(1), Bgr(0, 0, 0)));
    EXPECT_EQ(bw.GetPixelIndex(3, 1), 1);

    // 4-bit ramp: index i becomes 15 - i.
    PxImage nibbles;
    ASSERT_NE(nibbles.Create(3, 1, 4, IMAGE_TYPE_ICO), nullptr);
    for (DWORD i = 0; i < 16; ++i) nibbles.GetPalette()[i] = Bgr(BYTE(i), BYTE(i), BYTE(i));
    nibbles.SetPixelIndex(0, 0, 0);
    nibbles.SetPixelIndex(1, 0, 4);
    nibbles.SetPixelIndex(2, 0, 15);
    ASSERT_TRUE(nibbles.Negative());
    EXPECT_EQ(nibbles.GetPixelIndex(0, 0), 15);
    EXPECT_EQ(nibbles.GetPixelIndex(1, 0), 11);
    EXPECT_EQ(nibbles.GetPixelIndex(2, 0), 0);

    // True colour: every byte and the transparent colour.
    PxImage rgb;
    ASSERT_NE(rgb.Create(1, 1, 24, IMAGE_TYPE_ICO), nullptr);
    memset(rgb.GetBits(0), 0, 4);
    rgb.GetBits(0)[1] = 200;
    rgb.SetTransColor(Bgr(0, 10, 255));
    ASSERT_TRUE(rgb.Negative());
    EXPECT_TRUE(Same(rgb.GetPixelColor(0, 0), Bgr(255, 55, 255)));
    EXPECT_TRUE(Same(rgb.GetTransColor(), Bgr(255, 245, 0)));
}

}  // namespace
