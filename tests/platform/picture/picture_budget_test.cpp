// Decompression bombs: a small file whose header promises more pixels than
// its size can honestly hold is refused before anything is inflated, with
// the limit in the reason; a picture within the budget decodes as before.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "platform/picture/picture_readers.h"

namespace {

// A grey PNG of zeros, written a row at a time: a few kilobytes for millions
// of pixels, as a bomb is made.
std::vector<uint8_t> ZeroPng(uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(width, 0);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

TEST(PictureBudget, SmallFilesPromisingManyPixelsAreRefusedUninflated) {
    struct Case {
        uint32_t width, height;
        bool decodes;
    };
    for (const Case c : {Case{8192, 8192, false}, Case{4096, 1100, false}, Case{2048, 2048, true}}) {
        const std::vector<uint8_t> file = ZeroPng(c.width, c.height);
        ASSERT_FALSE(file.empty());
        ASSERT_LT(file.size() * hs::kPixelsPerFileByte, uint64_t(c.width) * c.height) << "a bomb of a file";
        hs::Picture out;
        std::string error;
        const bool decoded = hs::DecodePicture(file.data(), file.size(), out, error);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(decoded, c.decodes) << size << ": " << error;
        if (c.decodes) {
            EXPECT_EQ(out.width, c.width);
            EXPECT_EQ(out.height, c.height);
            continue;
        }
        // Nothing was allocated for the pixels, and the reason says the limit.
        EXPECT_EQ(out.rgba.capacity(), 0u) << size;
        EXPECT_EQ(error, "PNG of " + size + " pixels in a file of " + std::to_string(file.size()) +
                             " bytes: past 4194304 pixels a picture needs a byte of its file for every 64 pixels "
                             "(at most 4194304 for this file); not decoded");
    }
}

}  // namespace
