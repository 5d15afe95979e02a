// Our GIF decoder against giflib on files other programs wrote: every frame
// our decoder selects must carry exactly giflib's indices and colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/support/corpus.h"
#include "image/px_image_gif.h"

#ifdef HS_HAVE_GIFLIB
#include "tests/support/giflib_file.h"

namespace {

// The screen our decoder paints on: a 0 x 0 one is the first frame's rectangle.
void ScreenOf(const GifFileType* g, int& w, int& h) {
    // Only a screen with both sides 0 is replaced. If the first frame is at Left 10 with Width 20,
    // the screen becomes 30 wide.
    w = g->SWidth;
    h = g->SHeight;
    if (w == 0 && h == 0 && g->ImageCount > 0) {
        const GifImageDesc& d = g->SavedImages[0].ImageDesc;
        w = d.Left + d.Width;
        h = d.Top + d.Height;
    }
}

// The part of a frame on the screen, as our decoder clips it; false when none.
bool Shown(const GifFileType* g, const SavedImage& s, int& w, int& h) {
    int sw, sh;
    ScreenOf(g, sw, sh);
    const GifImageDesc& d = s.ImageDesc;
    if (d.Left > sw || d.Top > sh) return false;
    // A frame that begins exactly on the far edge has nothing to show if it has an extent in that
    // direction. One of zero width or height there still counts as a frame, with a shown size of
    // 0.
    if ((d.Width && d.Left == sw) || (d.Height && d.Top == sh)) return false;
    // On a screen 100 wide, a frame at Left 90 with Width 20 shows 10 columns. The outputs are
    // written only when the answer is true.
    w = std::min(d.Width, sw - d.Left);
    h = std::min(d.Height, sh - d.Top);
    return true;
}

bool DecodeFile(PxImageGIF& image, const std::string& path) {
    FILE* fp = fopen(path.c_str(), "rb");
    if (!fp) return false;
    bool ok = image.Decode(fp);
    fclose(fp);
    return ok;
}

}  // namespace

TEST(GifCorpus, FramesAgreeWithGiflib) {
    auto files = corpus::Files("gif", ".gif");
    if (files.empty()) GTEST_SKIP() << "no corpus";
    int compared = 0;
    for (const auto& path : files) {
        GiflibFile ref(path);
        PxImageGIF probe;
        bool ok = DecodeFile(probe, path);
        if (!ok) {
            // Failing is allowed, silently is not.
            EXPECT_STRNE(probe.GetLastError(), "") << path;
            continue;
        }
        // giflib could not read the file, so there is nothing to compare with.
        if (!ref.gif) continue;
        // The pointers lead into ref.gif, so they hold only while `ref` is alive.
        std::vector<const SavedImage*> frames;
        for (int i = 0; i < ref.gif->ImageCount; ++i) {
            int w, h;
            if (Shown(ref.gif, ref.gif->SavedImages[i], w, h)) frames.push_back(&ref.gif->SavedImages[i]);
        }
        if (probe.GetBpp() == 24) continue;  // the canvas mode has its own test below
        // Frames wholly off the screen are not counted by our decoder, so frame f is the f-th
        // entry of `frames`, not of SavedImages.
        EXPECT_EQ(size_t(probe.GetNumFrames()), frames.size()) << path;
        // At most 8 frames of a file are compared, as each one decodes the file again from its
        // start.
        for (size_t f = 0; f < frames.size() && f < 8; ++f) {
            PxImageGIF image;
            // The frame has to be chosen before decoding, because Decode keeps the pixels of the
            // selected one.
            image.SetFrame(LONG(f));
            ASSERT_TRUE(DecodeFile(image, path)) << path << " frame " << f << ": " << image.GetLastError();
            const SavedImage& s = *frames[f];
            // A frame's own colour map goes before the file's global one. Both may be absent, and
            // then only the indices are compared.
            const ColorMapObject* map = s.ImageDesc.ColorMap ? s.ImageDesc.ColorMap : ref.gif->SColorMap;
            int shownWidth, shownHeight;
            Shown(ref.gif, s, shownWidth, shownHeight);
            ASSERT_EQ(image.GetWidth(), DWORD(shownWidth)) << path;
            ASSERT_EQ(image.GetHeight(), DWORD(shownHeight)) << path;
            int mismatches = 0;
            for (int y = 0; y < shownHeight; ++y)
                for (int x = 0; x < shownWidth; ++x) {
                    // giflib keeps the whole unclipped frame, so a row is ImageDesc.Width long,
                    // not shownWidth.
                    uint8_t want = s.RasterBits[size_t(y) * s.ImageDesc.Width + x];
                    BYTE got = image.GetPixelIndex(x, shownHeight - 1 - y);
                    // Our image keeps only as many bits as its depth: at 4 bits, giflib's 0x13 is
                    // expected as 3.
                    if (image.GetBpp() < 8) want &= (1u << image.GetBpp()) - 1;
                    if (got != want) ++mismatches;
                    // Colours are compared only where both palettes have the entry. One pixel can
                    // add two mismatches, one for its index and one for its colour.
                    if (map && want < map->ColorCount && image.GetNumColors() > want) {
                        RGBQUAD c = image.GetPaletteColor(want);
                        GifColorType r = map->Colors[want];
                        if (c.rgbRed != r.Red || c.rgbGreen != r.Green || c.rgbBlue != r.Blue) ++mismatches;
                    }
                }
            EXPECT_EQ(mismatches, 0) << path << " frame " << f;
            ++compared;
        }
    }
    // Files can be skipped for several reasons above; without this the test would pass having
    // compared nothing.
    EXPECT_GT(compared, 10);
}

TEST(GifCorpus, CanvasAgreesWithGiflibFramesPaintedInOrder) {
    auto files = corpus::Files("gif", ".gif");
    if (files.empty()) GTEST_SKIP() << "no corpus";
    for (const auto& path : files) {
        PxImageGIF image;
        // Takes only the files that decode to 24 bits. A failed decode is passed over here because
        // FramesAgreeWithGiflib checks its error text.
        if (!DecodeFile(image, path) || image.GetBpp() != 24) continue;
        GiflibFile ref(path);
        if (!ref.gif) continue;
        int w, h;
        ScreenOf(ref.gif, w, h);
        ASSERT_EQ(image.GetWidth(), DWORD(w)) << path;
        // -1 cannot be mistaken for a colour, since the painted values run from 0 to 0xFFFFFF.
        std::vector<int> canvas(size_t(w) * h, -1);  // 0xRRGGBB, -1 unpainted
        for (int i = 0; i < ref.gif->ImageCount; ++i) {
            const SavedImage& s = ref.gif->SavedImages[i];
            int shownWidth, shownHeight;
            if (!Shown(ref.gif, s, shownWidth, shownHeight)) continue;
            const ColorMapObject* map = s.ImageDesc.ColorMap ? s.ImageDesc.ColorMap : ref.gif->SColorMap;
            for (int y = 0; y < shownHeight; ++y)
                for (int x = 0; x < shownWidth; ++x) {
                    int index = s.RasterBits[size_t(y) * s.ImageDesc.Width + x];
                    // An index beyond the map, or a frame with no map at all, is expected as
                    // black.
                    GifColorType c = map && index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
                    // The frame's offset places the pixel on the screen, and a later frame
                    // overwrites an earlier one. Each shown index is painted, whatever the file
                    // says of transparency or disposal.
                    canvas[size_t(s.ImageDesc.Top + y) * w + s.ImageDesc.Left + x] = (c.Red << 16) | (c.Green << 8) | c.Blue;
                }
        }
        // The places no frame covered are expected to hold the image's transparent colour.
        RGBQUAD key = image.GetTransColor();
        int keyValue = (key.rgbRed << 16) | (key.rgbGreen << 8) | key.rgbBlue;
        int mismatches = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Our rows run from the bottom and the canvas from the top: with h 10, canvas row
                // 0 is image row 9.
                RGBQUAD c = image.GetPixelColor(x, h - 1 - y);
                int got = (c.rgbRed << 16) | (c.rgbGreen << 8) | c.rgbBlue;
                int want = canvas[size_t(y) * w + x];
                if (want == -1 ? got != keyValue : got != want) ++mismatches;
            }
        EXPECT_EQ(mismatches, 0) << path;
    }
}
#endif
