// PNG output: what the surface shows, full channels, atomic files.
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/png_writer.h"
#include "tests/platform/gdi/gdi_test_support.h"
#include "tests/support/test_env.h"

using gdi_test::Canvas;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Decodes through libpng's simplified API, which converts to 8-bit RGBA whatever the file stores.
// On failure the result is empty and the width and height stay untouched, so callers start them at
// 0.
std::vector<uint8_t> ReadPngRgba(const std::string& path, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Must be set between the two libpng calls: the first fills in the size, and PNG_IMAGE_SIZE
    // depends on the format. A 3x2 image needs 3 * 4 * 2 = 24 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return pixels;
}

TEST(GdiPng, WritesWhatTheSurfaceShowsWithFullChannels) {
    std::string dir = hs_test::MakeTempDir("png");
    for (int bpp : {8, 16, 32}) {
        Canvas c(3, 2, bpp, {}, /*bottomUp=*/true);
        c.Clear(RGB(255, 255, 255));
        // Marks only the lower row. The surface is bottom-up, so a writer that took the rows in
        // memory order would put these pixels at the top.
        SetPixel(c.dc, 2, 1, RGB(0, 0, 0));
        SetPixel(c.dc, 0, 1, RGB(0x80, 0x80, 0x80));
        std::string path = dir + "/out" + std::to_string(bpp) + ".png";
        std::string error;
        ASSERT_TRUE(hs::WritePngOfDC(c.dc, path, &error)) << error;
        int w = 0, h = 0;
        std::vector<uint8_t> px = ReadPngRgba(path, &w, &h);
        ASSERT_EQ(w, 3);
        ASSERT_EQ(h, 2);
        // Full white stays 255 on a 5-6-5 surface; rows keep their order.
        EXPECT_EQ(px[0], 255);
        EXPECT_EQ(px[1], 255);
        EXPECT_EQ(px[2], 255);
        EXPECT_EQ(px[3], 255);
        // Pixel (2,1) starts at byte (1 * 3 + 2) * 4 = 20.
        const uint8_t* black = &px[(1 * 3 + 2) * 4];
        EXPECT_EQ(black[0] + black[1] + black[2], 0);
        const uint8_t* grey = &px[(1 * 3 + 0) * 4];
        // Five bits a channel step by about 8, so 0x80 can come back as 132, which is 4 off.
        EXPECT_NEAR(grey[0], 0x80, bpp == 8 ? 1 : 4);
        EXPECT_NEAR(grey[1], 0x80, bpp == 8 ? 1 : 4);
    }
    // Alpha 0 and 255 must both come back as given.
    const uint8_t rgba[8] = {1, 2, 3, 0, 4, 5, 6, 255};
    ASSERT_TRUE(hs::WritePngRgba(dir + "/rgba.png", 2, 1, rgba, 8));
    int w = 0, h = 0;
    std::vector<uint8_t> back = ReadPngRgba(dir + "/rgba.png", &w, &h);
    ASSERT_EQ(back.size(), 8u);
    EXPECT_EQ(back[3], 0);
    EXPECT_EQ(back[7], 255);
}

TEST(GdiPng, FailuresSayWhyAndLeaveNoFile) {
    std::string dir = hs_test::MakeTempDir("pngfail");
    std::string error;
    EXPECT_FALSE(hs::WritePng(0, dir + "/a.png", &error));
    EXPECT_FALSE(error.empty());
    Canvas c(2, 2);
    error.clear();
    EXPECT_FALSE(hs::WritePngOfDC(c.dc, dir + "/missing/b.png", &error));
    EXPECT_TRUE(Contains(error, "No such file")) << error;
    // Holds one pixel, while a row of two needs 8 bytes.
    const uint8_t rgba[4] = {};
    EXPECT_FALSE(hs::WritePngRgba(dir + "/c.png", 2, 1, rgba, 4));  // stride shorter than a row
    EXPECT_FALSE(hs::WritePngRgba(dir + "/c.png", 0, 1, rgba, 4));
    // Nothing at all was left in the folder, not even a temporary file.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
