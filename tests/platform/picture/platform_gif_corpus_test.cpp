// The platform's GIF reader against giflib on files other programs wrote:
// the first frame, painted on the logical screen, must show exactly giflib's
// colours where it paints and stay clear everywhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "platform/picture/picture_readers.h"
#include "tests/support/test_env.h"

#ifdef HS_HAVE_GIFLIB
#include "tests/support/giflib_file.h"

namespace {

// What the reader should give: giflib's first frame on a clear screen that
// grows to hold the frame, its transparent index left clear, colours outside
// the table opaque black. -1 is a clear pixel, else 0xRRGGBB.
std::vector<int> ExpectedScreen(const GifFileType* g, int* width, int* height) {
    const SavedImage& s = g->SavedImages[0];
    const GifImageDesc& d = s.ImageDesc;
    *width = std::max(g->SWidth, d.Left + d.Width);
    *height = std::max(g->SHeight, d.Top + d.Height);
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(const_cast<GifFileType*>(g), 0, &gcb);
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
    std::vector<int> screen(size_t(*width) * *height, -1);
    for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x) {
            int index = s.RasterBits[size_t(y) * d.Width + x];
            if (index == gcb.TransparentColor) continue;
            GifColorType c = map && index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
            screen[size_t(d.Top + y) * *width + d.Left + x] = (c.Red << 16) | (c.Green << 8) | c.Blue;
        }
    return screen;
}

}  // namespace

TEST(PlatformGifCorpus, FirstFrameAgreesWithGiflib) {
    auto files = corpus::Files("gif", ".gif");
    if (files.empty()) GTEST_SKIP() << "no corpus";
    int compared = 0;
    for (const auto& path : files) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(hs::ReadWholeFile(path, 64u << 20, bytes)) << path;
        hs::Picture picture;
        std::string error;
        if (!hs::DecodeGifFirstFrame(bytes.data(), bytes.size(), picture, error)) {
            // Failing is allowed, silently is not.
            EXPECT_FALSE(error.empty()) << path;
            continue;
        }
        GiflibFile ref(path);
        if (!ref.gif || ref.gif->ImageCount < 1) continue;
        int w = 0, h = 0;
        std::vector<int> want = ExpectedScreen(ref.gif, &w, &h);
        ASSERT_EQ(picture.width, uint32_t(w)) << path;
        ASSERT_EQ(picture.height, uint32_t(h)) << path;
        ASSERT_EQ(picture.rgba.size(), size_t(w) * h * 4) << path;
        int mismatches = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            const uint8_t* p = &picture.rgba[i * 4];
            if (want[i] == -1) {
                if (p[3] != 0) ++mismatches;
            } else if (p[3] != 255 || ((p[0] << 16) | (p[1] << 8) | p[2]) != want[i]) {
                ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0) << path;
        ++compared;
    }
    EXPECT_GT(compared, 10);
}
#endif

namespace {

// A GIF of a few codes on a screen of side `side`.
std::vector<uint8_t> FewCodesGif(uint16_t side) {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', uint8_t(side), uint8_t(side >> 8), uint8_t(side),
                              uint8_t(side >> 8), 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    const uint8_t frame[] = {0x2C, 0, 0, 0, 0, uint8_t(side), uint8_t(side >> 8), uint8_t(side), uint8_t(side >> 8),
                             0, 2, 3, 0x44, 0x01, 0x00, 0x00, 0x3B};
    g.insert(g.end(), frame, frame + sizeof frame);
    return g;
}

// A screen far larger than its data could fill is refused, not allocated; a
// modest one is painted, the rest of it left index 0 as for any cut file.
TEST(PlatformGifReader, AScreenItsDataCannotFillIsRefusedWhenLarge) {
    const std::vector<uint8_t> huge = FewCodesGif(8192);
    // The fuzz target's regression file is this one.
    const std::string file = hs_test::ReadFile(HS_TEST_DATA_DIR "/fuzz/platform_gif/8192_square_screen_from_a_few_codes.gif");
    EXPECT_EQ(std::string(huge.begin(), huge.end()), file);
    hs::Picture picture;
    std::string error;
    EXPECT_FALSE(hs::DecodeGifFirstFrame(huge.data(), huge.size(), picture, error));
    EXPECT_EQ(error, "GIF screen larger than its image data could fill");
    EXPECT_TRUE(picture.rgba.empty());

    const std::vector<uint8_t> modest = FewCodesGif(1024);
    ASSERT_TRUE(hs::DecodeGifFirstFrame(modest.data(), modest.size(), picture, error)) << error;
    EXPECT_EQ(picture.width, 1024u);
}

}  // namespace
