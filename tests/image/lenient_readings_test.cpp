// Pictures as other programs write them, against the pixels ImageMagick gives
// for the same files (the .rgba fixtures beside them, made once with
// `convert FILE rgba:OUT`): the readings where our decoders are lenient, and
// PNG pictures drawn blended by their alpha.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/gdi_probe.h"
#include "image/px_image_gif.h"
#include "image/px_image_ico.h"
#include "image/px_image_png.h"
#include "platform/picture/picture_readers.h"
#include "platform/shell/shell_images.h"
#include "tests/support/surface.h"

namespace {

std::string DataPath(const std::string& name) { return std::string(HS_TEST_DATA_DIR) + "/" + name; }

std::vector<uint8_t> DataBytes(const std::string& name) {
    std::string text = hs_test::ReadFile(DataPath(name));
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The expected picture: RGBA, top row first.
struct Expected {
    int width, height;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

Expected Load(const std::string& name, int width, int height) {
    Expected e{width, height, DataBytes(name)};
    EXPECT_EQ(e.rgba.size(), size_t(width) * height * 4) << name;
    e.rgba.resize(size_t(width) * height * 4);
    return e;
}

// The colours of an image with a DIB block against the expected picture; a
// pixel ImageMagick shows transparent must be the image's transparent index.
int Mismatches(const PxImage& image, const Expected& want) {
    int bad = 0;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            const uint8_t* w = want.at(x, y);
            const LONG row = LONG(want.height - 1 - y);
            if (w[3] == 0) {
                bad += image.GetPixelIndex(x, row) != image.GetTransIndex();
                continue;
            }
            RGBQUAD c = image.GetPixelColor(x, row);
            bad += c.rgbRed != w[0] || c.rgbGreen != w[1] || c.rgbBlue != w[2];
        }
    return bad;
}

// A decoded BMP's pixels as RGBA, top row first.
std::vector<uint8_t> RgbaOf(const hs::Picture& picture) {
    if (!picture.IsIndexed()) return picture.rgba;
    std::vector<uint8_t> rgba;
    for (uint8_t index : picture.indices) {
        const RGBQUAD q = index < picture.palette.size() ? picture.palette[index] : RGBQUAD{0, 0, 0, 0};
        rgba.insert(rgba.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue, 255});
    }
    return rgba;
}

bool LoadImage(PxImage& image, const std::string& name) { return image.Load(probe::Wide(DataPath(name)).c_str()); }

}  // namespace

TEST(LenientReadings, BmpRunsPastTheRowAreClippedAsImageMagickShowsThem) {
    // ImageMagick's RLE8 output of a 7-wide picture: two rows run to 8 pixels.
    const std::vector<uint8_t> bytes = DataBytes("bmp/rle8_odd_width_imagemagick.bmp");
    hs::Picture picture;
    std::string error;
    ASSERT_TRUE(hs::DecodeBmpFile(bytes.data(), bytes.size(), picture, error)) << error;
    ASSERT_EQ(picture.width, 7u);
    ASSERT_EQ(picture.height, 3u);
    EXPECT_EQ(RgbaOf(picture), Load("bmp/rle8_odd_width_imagemagick.rgba", 7, 3).rgba);
    HBITMAP bitmap = SHLoadDIBitmap(probe::Wide(DataPath("bmp/rle8_odd_width_imagemagick.bmp")).c_str());
    EXPECT_NE(bitmap, 0u) << hs::LastPictureFailure();
    if (bitmap) DeleteObject(bitmap);
}

TEST(LenientReadings, GifFramesAsImageMagickShowsThem) {
    struct Case {
        const char* file;
        const char* expected;
        int width, height;
    } cases[] = {
        // The frame reaches one row past the 4 x 3 screen: the picture keeps the screen's size.
        {"gif/frame_one_row_past_screen.gif", "gif/frame_one_row_past_screen.rgba", 4, 3},
        // A 0 x 0 screen takes the first frame's size.
        {"gif/zero_screen.gif", "gif/zero_screen.rgba", 4, 4},
    };
    for (const Case& c : cases) {
        PxImageGIF image;
        ASSERT_TRUE(LoadImage(image, c.file)) << c.file << ": " << image.GetLastError();
        EXPECT_EQ(image.GetNumFrames(), 1) << c.file;
        ASSERT_EQ(image.GetWidth(), DWORD(c.width)) << c.file;
        ASSERT_EQ(image.GetHeight(), DWORD(c.height)) << c.file;
        EXPECT_EQ(Mismatches(image, Load(c.expected, c.width, c.height)), 0) << c.file;
    }
}

TEST(LenientReadings, IcoEntryWithTheSixteenColoursItNamesAsImageMagickShowsIt) {
    PxImageICO image;
    image.SetRequestedSize(4);
    ASSERT_TRUE(LoadImage(image, "ico/short_palette_8bit.ico")) << image.GetLastError();
    ASSERT_EQ(image.GetBpp(), 8);
    ASSERT_EQ(image.GetWidth(), 4u);
    EXPECT_EQ(image.GetTransIndex(), 16);  // the first index no pixel uses
    EXPECT_EQ(Mismatches(image, Load("ico/short_palette_8bit.rgba", 4, 4)), 0);
}

// Each PNG drawn over black and over white: a blended pixel is its colour
// weighted by its alpha over the background, as pximage convert then
// recovers it; a picture without alpha is drawn as it is.
TEST(PngImage, DrawnBlendedByItsAlphaOverEveryBackground) {
    struct Case {
        const char* file;
        const char* expected;
        int width, height;
        bool alpha;
    } cases[] = {
        {"png/icon_alpha_4x4.png", "png/icon_alpha_4x4.rgba", 4, 4, true},
        {"png/palette_trns_3x3.png", "png/palette_trns_3x3.rgba", 3, 3, true},
        {"png/gray_alpha_2x2.png", "png/gray_alpha_2x2.rgba", 2, 2, true},
        {"png/opaque_3x2.png", "png/opaque_3x2.rgba", 3, 2, false},
    };
    for (const Case& c : cases) {
        PxImagePNG image;
        ASSERT_TRUE(LoadImage(image, c.file)) << c.file << ": " << image.GetLastError();
        EXPECT_EQ(image.GetType(), IMAGE_TYPE_PNG);
        ASSERT_EQ(image.GetWidth(), DWORD(c.width)) << c.file;
        ASSERT_EQ(image.GetHeight(), DWORD(c.height)) << c.file;
        EXPECT_EQ(image.HasAlpha(), c.alpha) << c.file;
        const Expected want = Load(c.expected, c.width, c.height);
        for (COLORREF background : {RGB(0, 0, 0), RGB(255, 255, 255)}) {
            hs_test::Surface surface(c.width, c.height);
            surface.Fill(background);
            ASSERT_TRUE(image.Draw(surface.dc(), 0, 0, -1, -1, PXIMAGE_OWN_TRANSCOLOR)) << c.file;
            const int under = GetRValue(background);
            int bad = 0;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const uint8_t* w = want.at(x, y);
                    const COLORREF got = surface.Pixel(x, y);
                    const int channels[3] = {GetRValue(got), GetGValue(got), GetBValue(got)};
                    for (int k = 0; k < 3; ++k) {
                        const int blended = (w[k] * w[3] + under * (255 - w[3]) + 127) / 255;
                        bad += std::abs(channels[k] - blended) > 1;
                    }
                }
            EXPECT_EQ(bad, 0) << c.file << " over " << under;
        }
    }
    // Stretched, the blend still holds: the half-transparent column over black.
    PxImagePNG icon;
    ASSERT_TRUE(LoadImage(icon, "png/icon_alpha_4x4.png"));
    hs_test::Surface big(8, 8);
    big.Fill(RGB(0, 0, 0));
    ASSERT_TRUE(icon.Draw(big.dc(), 0, 0, 8, 8, PXIMAGE_OWN_TRANSCOLOR));
    EXPECT_NEAR(GetRValue(big.Pixel(4, 0)), 128, 1);  // red at alpha 128
    EXPECT_EQ(big.Pixel(0, 0), RGB(0, 0, 0));          // alpha 0 leaves the background
}

TEST(PngImage, ReasonsOfThePlatformDecoderReachTheImage) {
    std::vector<uint8_t> png = DataBytes("png/icon_alpha_4x4.png");
    png.resize(40);  // inside the image data
    PxImagePNG cut;
    EXPECT_FALSE(cut.Load(probe::Wide(probe::TempFile("cut.png", png)).c_str()));
    const std::string error = cut.GetLastError();
    EXPECT_EQ(error.rfind("DecompressImageIndirect returned an error. ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("DecompressImageIndirect returned an error. ").size()) << error;
}
