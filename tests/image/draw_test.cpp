/*
 * Checks how PxImage turns its pixels into a GDI bitmap and draws it: at natural size, stretched,
 * with a transparent colour left out, and when there is nothing to draw. PatternImage fills a
 * picture with known pixels when Load calls its Decode, and Surface is the memory bitmap that Draw
 * paints on and the tests read back. PxImage counts rows from the bottom while GDI's GetPixel
 * counts from the top, so the expected values flip y. A test that changes the palette after Load,
 * or fills an image without Load, has to make and set the bitmap itself before drawing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/px_file.h"
#include "image/px_image.h"
#include "platform/gdi/gdi.h"
#include "tests/support/test_env.h"

namespace {

// A 32-bit memory surface to draw on, cleared to one colour.
class Surface {
public:
    Surface(int width, int height, COLORREF fill) : m_width(width), m_height(height) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down: row y at bits + y * width
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        m_dc = CreateCompatibleDC(0);
        // m_bits points into memory that the bitmap owns; it is valid until DeleteObject in the
        // destructor.
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), 0, 0);
        m_old = SelectObject(m_dc, m_bitmap);
        // 32-bit rows need no padding, so the pixels can be filled as one run of width * height.
        for (int i = 0; i < width * height; ++i) m_bits[i] = ToPixel(fill);
    }
    ~Surface() {
        // The bitmap must be out of the DC before it is deleted: GDI does not delete a bitmap that
        // is still selected.
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    HDC dc() const { return m_dc; }
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }
    // How many pixels differ from the fill colour.
    int CountNot(COLORREF fill) const {
        int n = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) n += At(x, y) != fill;
        return n;
    }

private:
    // A COLORREF holds red in its lowest byte, a 32-bit DIB pixel holds blue there. RGB(1, 2, 3)
    // is 0x030201 as a COLORREF and 0x010203 as a pixel.
    static uint32_t ToPixel(COLORREF c) { return GetBValue(c) | (GetGValue(c) << 8) | (GetRValue(c) << 16); }
    int m_width, m_height;
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
    uint32_t* m_bits = nullptr;
};

COLORREF Ref(RGBQUAD q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }

// A decoder stand-in: makes a w x h picture whose pixel (x, y), counted from
// the top, has a colour no other pixel has.
class PatternImage : public PxImage {
public:
    PatternImage(DWORD w, DWORD h, DWORD bpp) : PxImage(IMAGE_TYPE_GIF), m_w(w), m_h(h), m_bpp(bpp) {}
    bool Decode(PxFile* file) override {
        // Has to come before the loops, which write into the block it makes. A width of 0x80000000
        // fails here, and that is how the tests get a failed decode.
        if (!Create(m_w, m_h, m_bpp, IMAGE_TYPE_GIF)) return false;
        for (DWORD i = 0; i < GetNumColors(); ++i) {
            // RGBQUAD lists blue, green, red: entry 3 is blue 3, green 252, red 9. Red wraps from
            // entry 86 on, but blue is the index itself and keeps the entries distinct.
            GetPalette()[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i * 3), 0};
        }
        for (LONG y = 0; y < LONG(m_h); ++y) {
            for (LONG x = 0; x < LONG(m_w); ++x) {
                if (IsIndexed()) {
                    // Row 0 is the bottom one, so y is flipped. In an 8 x 4 picture the pixel at x
                    // 1, y 2 from the top gets index 17 and is stored in row 1. A 5 x 3 picture
                    // needs indices up to 14, which fit 4 bits but not 1.
                    SetPixelIndex(x, LONG(m_h) - 1 - y, BYTE(y * m_w + x));
                } else {
                    // Blue tells the column and green the row, with red fixed at 77. The values
                    // stay within a byte up to x 25 and y 12, enough for the 20 x 10 picture
                    // below.
                    SetPixelColor(x, LONG(m_h) - 1 - y, RGBQUAD{BYTE(x * 10 + 5), BYTE(y * 20 + 5), 77, 0});
                }
            }
        }
        return true;
    }
    // The colour drawn at (x, y) from the top-left corner of the picture.
    COLORREF Expected(LONG x, LONG y) const { return Ref(GetPixelColor(x, LONG(m_h) - 1 - y)); }

private:
    DWORD m_w, m_h, m_bpp;
};

std::u16string AnyFile() {
    // Written once for the whole run. PatternImage does not read the file, so a bare signature
    // will do; it only gives Load something to open. Widening byte by byte suits an ASCII path.
    static std::string path = hs_test::WriteFile(hs_test::MakeTempDir("draw") + "/pic.gif", "GIF89a");
    return std::u16string(path.begin(), path.end());
}

TEST(PxImageBitmapTest, LoadMakesABitmapOfTheDecodedPixels) {
    for (DWORD bpp : {1u, 4u, 8u, 24u}) {
        SCOPED_TRACE(bpp);
        PatternImage image(5, 3, bpp);
        ASSERT_TRUE(image.Load(AnyFile().c_str()));
        HBITMAP bitmap = image.GetBitmap();
        ASSERT_NE(bitmap, 0u);
        DIBSECTION section = {};
        // GetObjectW fills a whole DIBSECTION only for a DIB section; for a plain bitmap it
        // returns the smaller size of a BITMAP.
        ASSERT_EQ(GetObjectW(bitmap, sizeof section, &section), int(sizeof section));
        EXPECT_EQ(section.dsBm.bmWidth, 5);
        EXPECT_EQ(section.dsBm.bmHeight, 3);
        EXPECT_EQ(section.dsBm.bmBitsPixel, bpp);
        ASSERT_NE(section.dsBm.bmBits, nullptr);
        // Compares the whole block, row padding included: at 24 bits a row of 5 pixels is 15 bytes
        // padded to 16, so three rows take 48. Equal blocks also mean the same bottom-up row
        // order.
        EXPECT_EQ(memcmp(section.dsBm.bmBits, image.GetBits(0), image.GetHeader().biSizeImage), 0);

        HDC dc = CreateCompatibleDC(0);
        HGDIOBJ old = SelectObject(dc, bitmap);
        for (LONG y = 0; y < 3; ++y)
            for (LONG x = 0; x < 5; ++x) EXPECT_EQ(GetPixel(dc, x, y), image.Expected(x, y)) << x << "," << y;
        // The image still owns the bitmap, and it could not be deleted while selected in this DC.
        SelectObject(dc, old);
        DeleteDC(dc);
    }
}

TEST(PxImageBitmapTest, NoBlockNoBitmap) {
    PxImage empty;
    EXPECT_EQ(empty.MakeBitmap(), 0u);
    // A failed decode makes none either.
    PatternImage tooLarge(0x80000000u, 1, 8);
    EXPECT_FALSE(tooLarge.Load(AnyFile().c_str()));
    EXPECT_EQ(tooLarge.GetBitmap(), 0u);
    // Destroy deletes the bitmap along with the block.
    PatternImage image(2, 2, 8);
    ASSERT_TRUE(image.Load(AnyFile().c_str()));
    // The handle is kept aside because GetBitmap gives 0 after Destroy; GetObjectW returning 0 for
    // it then shows that the bitmap itself is gone.
    HBITMAP bitmap = image.GetBitmap();
    ASSERT_TRUE(image.Destroy());
    EXPECT_EQ(image.GetBitmap(), 0u);
    BITMAP info;
    EXPECT_EQ(GetObjectW(bitmap, sizeof info, &info), 0);
}

TEST(PxImageDrawTest, NaturalSizeAndStretched) {
    PatternImage image(20, 10, 24);
    ASSERT_TRUE(image.Load(AnyFile().c_str()));
    const COLORREF fill = RGB(1, 2, 3);
    {
        Surface surface(64, 48, fill);
        // A size of -1 means the image's own. The colour passed is one the pattern does not have,
        // since its red is 77 throughout, so no pixel is left out.
        ASSERT_TRUE(image.Draw(surface.dc(), 3, 4, -1, -1, RGB(250, 250, 250)));
        for (LONG y = 0; y < 10; ++y)
            for (LONG x = 0; x < 20; ++x) ASSERT_EQ(surface.At(3 + x, 4 + y), image.Expected(x, y)) << x << "," << y;
        // 20 * 10 pixels differ from the fill, so nothing was painted outside the rectangle. The
        // count works because no pattern pixel equals the fill.
        EXPECT_EQ(surface.CountNot(fill), 200);
    }
    {
        Surface surface(64, 48, fill);
        // Twice the size: each source pixel becomes a 2 x 2 block, so the drawn pixel (39, 19)
        // comes from (19, 9), and 40 * 20 = 800 pixels change.
        ASSERT_TRUE(image.Draw(surface.dc(), 3, 4, 40, 20, RGB(250, 250, 250)));
        for (LONG y = 0; y < 20; ++y)
            for (LONG x = 0; x < 40; ++x)
                ASSERT_EQ(surface.At(3 + x, 4 + y), image.Expected(x / 2, y / 2)) << x << "," << y;
        EXPECT_EQ(surface.CountNot(fill), 800);
    }
}

TEST(PxImageDrawTest, OwnTransparentColourOfAPalettedImage) {
    PatternImage image(8, 4, 8);  // every pixel its own index 0..31
    ASSERT_TRUE(image.Load(AnyFile().c_str()));
    image.SetTransIndex(3);
    // Entry 17 has entry 3's colour: drawing compares colours, so it goes too.
    image.GetPalette()[17] = image.GetPalette()[3];
    // A DIB section has its own copy of the colour table, so the bitmap made by Load would still
    // draw entry 17 in its old colour.
    image.SetBitmap(image.MakeBitmap());
    const COLORREF fill = RGB(9, 9, 9);
    Surface surface(16, 8, fill);
    ASSERT_TRUE(image.Draw(surface.dc(), 0, 0, -1, -1, PXIMAGE_OWN_TRANSCOLOR));
    for (LONG y = 0; y < 4; ++y) {
        for (LONG x = 0; x < 8; ++x) {
            BYTE index = image.GetPixelIndex(x, 3 - y);
            COLORREF want = (index == 3 || index == 17) ? fill : image.Expected(x, y);
            EXPECT_EQ(surface.At(x, y), want) << x << "," << y;
        }
    }
    // 32 pixels less the two left out: index 3 at (3, 0) and index 17 at (1, 2).
    EXPECT_EQ(surface.CountNot(fill), 30);
}

TEST(PxImageDrawTest, TrueColourLeavesOutBlackByDefaultOrTheColourGiven) {
    PxImage image(IMAGE_TYPE_JPG);
    ASSERT_NE(image.Create(3, 1, 24, IMAGE_TYPE_JPG), nullptr);
    image.SetPixelColor(0, 0, RGBQUAD{0, 0, 0, 0});
    image.SetPixelColor(1, 0, RGBQUAD{255, 255, 255, 0});
    // Blue, green, red order again: this is red 200, read back below as RGB(200, 0, 0).
    image.SetPixelColor(2, 0, RGBQUAD{0, 0, 200, 0});
    image.SetBitmap(image.MakeBitmap());
    const COLORREF fill = RGB(7, 8, 9);
    {
        Surface surface(3, 1, fill);
        // No transparent colour has been set on the image yet, so black is the one left out.
        ASSERT_TRUE(image.Draw(surface.dc(), 0, 0, -1, -1, PXIMAGE_OWN_TRANSCOLOR));
        EXPECT_EQ(surface.At(0, 0), fill);
        EXPECT_EQ(surface.At(1, 0), RGB(255, 255, 255));
        EXPECT_EQ(surface.At(2, 0), RGB(200, 0, 0));
    }
    {
        Surface surface(3, 1, fill);
        // A colour given by the caller takes the place of the default, so black is now painted and
        // white is not.
        ASSERT_TRUE(image.Draw(surface.dc(), 0, 0, -1, -1, RGB(255, 255, 255)));
        EXPECT_EQ(surface.At(0, 0), RGB(0, 0, 0));
        EXPECT_EQ(surface.At(1, 0), fill);
    }
    {
        // The image's own colour, once set, replaces black.
        image.SetTransColor(RGBQUAD{0, 0, 200, 0});
        Surface surface(3, 1, fill);
        // The bitmap is not made again: setting the transparent colour changes no pixel, and Draw
        // takes it up from the image.
        ASSERT_TRUE(image.Draw(surface.dc(), 0, 0, -1, -1, PXIMAGE_OWN_TRANSCOLOR));
        EXPECT_EQ(surface.At(0, 0), RGB(0, 0, 0));
        EXPECT_EQ(surface.At(2, 0), fill);
    }
}

TEST(PxImageDrawTest, NothingToDrawFails) {
    Surface surface(4, 4, RGB(0, 0, 0));
    PxImage empty(IMAGE_TYPE_GIF);
    EXPECT_FALSE(empty.Draw(surface.dc(), 0, 0, -1, -1, PXIMAGE_OWN_TRANSCOLOR));
    // Pixels without a bitmap: a copy of a loaded image is not drawable.
    PatternImage loaded(2, 2, 8);
    ASSERT_TRUE(loaded.Load(AnyFile().c_str()));
    PxImage copy;
    // Assignment carries the pixels over but not the bitmap, which stays with `loaded`; the last
    // Draw on `loaded` shows that it was not lost.
    copy = loaded;
    EXPECT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.GetBitmap(), 0u);
    EXPECT_FALSE(copy.Draw(surface.dc(), 0, 0, -1, -1, PXIMAGE_OWN_TRANSCOLOR));
    EXPECT_TRUE(loaded.Draw(surface.dc(), 0, 0, -1, -1, PXIMAGE_OWN_TRANSCOLOR));
    // A failed decode leaves nothing to draw.
    PatternImage failed(0x80000000u, 1, 8);
    EXPECT_FALSE(failed.Load(AnyFile().c_str()));
    EXPECT_FALSE(failed.Draw(surface.dc(), 0, 0, -1, -1, PXIMAGE_OWN_TRANSCOLOR));
}

}  // namespace
