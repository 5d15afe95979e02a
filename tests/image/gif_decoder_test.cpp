/*
 * Decodes GIF files built in memory and checks what PxImageGIF then reports: size, depth, indices,
 * palette, frame count, timing, transparency and error text. A test builds the bytes with
 * GifBuilder, sets a frame or an escape on the image if it needs one, and runs both through
 * DecodeGif. Those settings must come before the decode, because they choose what it delivers.
 * Pixels are read back with the row flipped, since the image counts rows from the bottom while GIF
 * data starts at the top. Streams an ordinary encoder would not write are put together from raw
 * bytes and packed codes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/fixtures.h"
#include "image/px_image_gif.h"

using namespace fixtures;

namespace {

struct Decoded {
    bool ok;
    PxImageGIF image;
};

// The image comes in by reference, so a caller can set it up first and still inspect it after a
// failed decode.
bool DecodeGif(PxImageGIF& image, const Bytes& bytes) {
    MemoryFile file(bytes);
    return image.Decode(file.get());
}

// Turns a row counted from the top into the image's own, counted from the bottom: in a picture 5
// high, row 0 becomes 5 - 1 - 0 = 4.
BYTE TopIndex(const PxImage& image, LONG x, LONG yFromTop) {
    return image.GetPixelIndex(x, LONG(image.GetHeight()) - 1 - yFromTop);
}

std::vector<uint8_t> Fill(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

// The pixels use indices 0 to 3, so the table needs at least 4 colours.
Bytes OneFrame(const char* version, size_t colors = 4) {
    return GifBuilder(2, 2, Ramp(colors), version).Image(0, 0, 2, 2, {0, 1, 2, 3}).Finish();
}

}  // namespace

TEST(GifDecoder, SignatureDecidesWhatIsRead) {
    struct Case {
        const char* version;
        bool ok;
    } cases[] = {{"GIF87a", true}, {"GIF89a", true}, {"GIF9aa", false}, {"GIF8\0a", true}, {"PNG89a", false}};
    for (const auto& c : cases) {
        Bytes bytes = OneFrame("GIF89a");
        // memcpy writes six bytes and carries on past the zero in "GIF8\0a", where a string copy
        // would stop. That case is accepted while "GIF9aa" is not: the fourth character counts,
        // but a zero as the fifth is let through.
        std::memcpy(bytes.data(), c.version, 6);
        PxImageGIF image;
        EXPECT_EQ(DecodeGif(image, bytes), c.ok) << c.version;
        if (!c.ok) {
            EXPECT_STREQ(image.GetLastError(), "") << c.version;
        }
    }
}

TEST(GifDecoder, DepthFollowsTheColourTable) {
    // The depth is the smallest of 1, 4 and 8 bits that holds the table: 4 colours would fit in 2
    // bits but give 4, and 32 colours need 5 bits and give 8.
    struct Case {
        size_t colors;
        WORD bpp;
    } cases[] = {{2, 1}, {4, 4}, {16, 4}, {32, 8}, {256, 8}};
    for (const auto& c : cases) {
        std::vector<uint8_t> pixels;
        // The modulo keeps the indices inside the table: with 16 colours they run 0, 5, 10, 15, 4,
        // 9 and so on.
        for (int i = 0; i < 12; ++i) pixels.push_back(uint8_t((i * 5) % c.colors));
        Bytes bytes = GifBuilder(4, 3, Ramp(c.colors)).Image(0, 0, 4, 3, pixels).Finish();
        PxImageGIF image;
        ASSERT_TRUE(DecodeGif(image, bytes)) << c.colors;
        EXPECT_EQ(image.GetBpp(), c.bpp);
        EXPECT_EQ(image.GetWidth(), 4u);
        EXPECT_EQ(image.GetHeight(), 3u);
        EXPECT_EQ(image.GetNumFrames(), 1);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(TopIndex(image, i % 4, i / 4), pixels[i]) << c.colors << " " << i;
        // The last entry shows that the table was read to its end. With 256 colours it is red 255
        // and green 0.
        RGBQUAD last = image.GetPaletteColor(DWORD(c.colors - 1));
        EXPECT_EQ(last.rgbRed, uint8_t(c.colors - 1));
        EXPECT_EQ(last.rgbGreen, uint8_t(255 - (c.colors - 1)));
    }
}

TEST(GifDecoder, InterlacedLinesGoToTheirPassRows) {
    struct Case {
        uint16_t height;
        std::vector<int> rows;  // row (from the top) that line i lands in
    } cases[] = {{3, {0, 2, 1}}, {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}}};
    for (const auto& c : cases) {
        std::vector<uint8_t> lines;
        // A line's index is its number in the file, so the index found in a row tells which line
        // landed there.
        for (int line = 0; line < c.height; ++line)
            for (int x = 0; x < 2; ++x) lines.push_back(uint8_t(line));
        Bytes bytes = GifBuilder(2, c.height, Ramp(16)).Image(0, 0, 2, c.height, lines, {}, true).Finish();
        PxImageGIF image;
        ASSERT_TRUE(DecodeGif(image, bytes));
        for (int line = 0; line < c.height; ++line) EXPECT_EQ(TopIndex(image, 1, c.rows[line]), line) << c.height;
    }
}

TEST(GifDecoder, SelectsOneFrameOfAnAnimation) {
    // The three images differ in size, index and delay, so a mix-up between them shows. In the
    // last control block 0x01 turns transparency on and 2 << 2 puts disposal 2 into bits 2 to 4.
    // Its transparent index 7 lies above the 4-colour table and is still reported.
    auto animation = [] {
        return GifBuilder(8, 8, Ramp(4))
            .Loop(5)
            .Control(0, 10, 0)
            .Image(0, 0, 8, 8, Fill(64, 1))
            .Control(0, 20, 0)
            .Image(1, 1, 3, 2, Fill(6, 2))
            .Control(0x01 | (2 << 2), 30, 7)
            .Image(2, 2, 5, 4, Fill(20, 3))
            .Finish();
    };
    PxImageGIF second;
    // Frames are numbered from 0, so 2 is the third. Its delay comes from the control block just
    // before it, while the loop count from the start of the file holds for it as well.
    second.SetFrame(2);
    ASSERT_TRUE(DecodeGif(second, animation()));
    EXPECT_EQ(second.GetNumFrames(), 3);
    EXPECT_EQ(second.GetWidth(), 5u);  // its own rectangle, not the screen
    EXPECT_EQ(second.GetHeight(), 4u);
    EXPECT_EQ(TopIndex(second, 4, 3), 3);
    EXPECT_EQ(second.GetFrameDelay(), 30u);
    EXPECT_EQ(second.GetTransIndex(), 7);
    EXPECT_EQ(second.GetDisposal(), 2);
    EXPECT_EQ(second.GetLoops(), 5);

    PxImageGIF middle;
    middle.SetFrame(1);
    ASSERT_TRUE(DecodeGif(middle, animation()));
    EXPECT_EQ(middle.GetWidth(), 3u);
    EXPECT_EQ(middle.GetFrameDelay(), 20u);

    PxImageGIF beyond;
    // With three frames the highest number is 2, so 3 fails after the count has run. The image is
    // filled all the same, so a caller must go by the return value and not by the size.
    beyond.SetFrame(3);
    EXPECT_FALSE(DecodeGif(beyond, animation()));
    EXPECT_EQ(beyond.GetNumFrames(), 3);
    EXPECT_EQ(beyond.GetWidth(), 5u);  // what the count decoded last

    PxImageGIF negative;
    negative.SetFrame(-1);
    EXPECT_FALSE(DecodeGif(negative, animation()));
}

TEST(GifDecoder, EscapeMinusOneGivesTheFirstFrameSizeOnly) {
    Bytes bytes = GifBuilder(8, 8, Ramp(4)).Image(0, 0, 6, 5, Fill(30, 1)).Image(0, 0, 2, 2, Fill(4, 1)).Finish();
    PxImageGIF image;
    // With escape -1 the decode succeeds and gives the first frame's 6 x 5, not the 8 x 8 screen.
    // There are no bits behind that size, so a caller must not go on to read pixels.
    image.SetEscape(-1);
    ASSERT_TRUE(DecodeGif(image, bytes));
    EXPECT_EQ(image.GetWidth(), 6u);
    EXPECT_EQ(image.GetHeight(), 5u);
    EXPECT_EQ(image.GetNumFrames(), 2);
    EXPECT_EQ(image.GetBits(0), nullptr);  // no pixels under a header that does not describe them

    PxImageGIF cancelled;
    // A positive escape is a cancel instead: the same good bytes now report failure.
    cancelled.SetEscape(1);
    EXPECT_FALSE(DecodeGif(cancelled, bytes));
}

TEST(GifDecoder, ExtensionsSetTransparencyCommentAndLoops) {
    // Two control blocks precede the one image. The later delay replaces the earlier, 9 over 4,
    // even though the earlier transparent index survives.
    Bytes bytes = GifBuilder(2, 1, Ramp(8))
                      .Comment("made by hand")
                      .Control(0x01, 4, 7)
                      .Control(0x00, 9, 3)  // no transparency bit: index 7 stays
                      .Loop(5)
                      .Image(0, 0, 2, 1, {7, 1})
                      .Finish();
    PxImageGIF image;
    ASSERT_TRUE(DecodeGif(image, bytes));
    EXPECT_EQ(image.GetTransIndex(), 7);
    EXPECT_EQ(image.GetFrameDelay(), 9u);
    EXPECT_EQ(image.GetLoops(), 5);
    EXPECT_STREQ(image.GetComment(), "made by hand");
    // With a transparent index the palette is filled with white up to 256.
    EXPECT_EQ(image.GetPaletteColor(7).rgbRed, 7);

    // The copy has to carry the comment and the loop count besides the pixels.
    PxImageGIF copy(image);
    EXPECT_STREQ(copy.GetComment(), "made by hand");
    EXPECT_EQ(copy.GetLoops(), 5);
    EXPECT_EQ(TopIndex(copy, 0, 0), 7);
}

TEST(GifDecoder, EmptyCommentIsNotTheEndOfTheFile) {
    // A comment extension without sub-blocks: introducer, label, then the terminator at once. That
    // zero ends the comment alone, and reading must go on with the image behind it.
    Bytes bytes = GifBuilder(2, 1, Ramp(4)).Raw({0x21, 0xFE, 0x00}).Image(0, 0, 2, 1, {2, 3}).Finish();
    PxImageGIF image;
    ASSERT_TRUE(DecodeGif(image, bytes));
    EXPECT_EQ(TopIndex(image, 1, 0), 3);
    EXPECT_EQ(image.GetPaletteColor(3).rgbRed, 3);
}

TEST(GifDecoder, CodeBeyondTheNextFreeIsDecodedLikeTheSpecialCode) {
    // Minimum size 2: clear 4, end 5, first free 6; 3-bit codes.
    // 0, then 7 (beyond the next free code 6) stands for "0 0"; then 6 = "0 0".
    Bytes data{2};
    // Each pair is a code and its width in bits. The strings add up to 1 + 2 + 2 = 5 pixels, so
    // the row is full once 6 is decoded.
    Bytes blocks = PackCodes({{4, 3}, {0, 3}, {7, 3}, {6, 3}, {5, 3}});
    data.insert(data.end(), blocks.begin(), blocks.end());
    // The descriptor by hand: separator 0x2C, left 0, top 0, width 5 and height 1, each low byte
    // first, then flags 0 for no local table and no interlacing.
    Bytes bytes = GifBuilder(5, 1, Ramp(4)).Raw({0x2C, 0, 0, 0, 0, 5, 0, 1, 0, 0}).Raw(data).Finish();
    PxImageGIF image;
    ASSERT_TRUE(DecodeGif(image, bytes));
    for (int x = 0; x < 5; ++x) EXPECT_EQ(TopIndex(image, x, 0), 0) << x;
}

TEST(GifDecoder, StrayByteBetweenBlocksFailsWithItsText) {
    Bytes bytes = GifBuilder(2, 1, Ramp(4)).Raw({0x00}).Image(0, 0, 2, 1, {1, 2}).Finish();
    PxImageGIF image;
    EXPECT_FALSE(DecodeGif(image, bytes));
    EXPECT_STREQ(image.GetLastError(), "DEF 1");
    EXPECT_EQ(image.GetNumFrames(), 1);  // the count passes over the stray byte

}

TEST(GifDecoder, SmallFrameWithoutGlobalTablePaintsOnATransparentCanvas) {
    std::vector<Rgb> local = {{10, 20, 30}, {200, 100, 50}};
    std::vector<uint8_t> pixels(100);
    // Every third pixel has index 1. Pixel 0 is one of them and so is pixel 99, which sits at (4 +
    // 9, 6 + 9) = (13, 15).
    for (int i = 0; i < 100; ++i) pixels[i] = uint8_t(i % 3 == 0);
    Bytes bytes = GifBuilder(20, 20).Image(4, 6, 10, 10, pixels, local).Finish();
    PxImageGIF image;
    ASSERT_TRUE(DecodeGif(image, bytes));
    // The result is the whole screen at 24 bits, not the 10 x 10 frame in its own palette as with
    // a global table.
    EXPECT_EQ(image.GetWidth(), 20u);
    EXPECT_EQ(image.GetHeight(), 20u);
    EXPECT_EQ(image.GetBpp(), 24);
    EXPECT_EQ(image.GetNumFrames(), 1);
    auto at = [&](int x, int yTop) { return image.GetPixelColor(x, 19 - yTop); };
    EXPECT_EQ(at(4, 6).rgbRed, 200);  // pixel 0 of the frame
    EXPECT_EQ(at(5, 6).rgbRed, 10);
    EXPECT_EQ(at(13, 15).rgbRed, 200);  // pixel 99
    // Unpainted places carry the transparent colour, which no painted pixel has.
    ASSERT_TRUE(image.IsTransparent());
    RGBQUAD key = image.GetTransColor();
    RGBQUAD corner = at(0, 0);
    // Three bytes are compared, blue, green and red; the fourth byte of an RGBQUAD is no part of
    // the colour.
    EXPECT_EQ(std::memcmp(&key, &corner, 3), 0);
    for (int y = 6; y < 16; ++y)
        for (int x = 4; x < 14; ++x) {
            RGBQUAD c = at(x, y);
            EXPECT_NE(std::memcmp(&key, &c, 3), 0) << x << "," << y;
        }
}

// Magenta first, then the colours after it (red, green, blue read as one
// number with red lowest): painted ones are passed over.
TEST(GifDecoder, CanvasKeyIsTheFirstColourFromMagentaThatNoPixelHas) {
    // One step past magenta, red 255 wraps to 0 and carries into green, which gives (0, 1, 255).
    // In the third case that colour and the next, (1, 1, 255), are painted too, so the key becomes
    // (2, 1, 255).
    const struct {
        std::vector<Rgb> painted;
        Rgb key;
    } cases[] = {
        {{{10, 20, 30}}, {255, 0, 255}},
        {{{255, 0, 255}, {10, 20, 30}}, {0, 1, 255}},
        {{{0, 1, 255}, {255, 0, 255}, {1, 1, 255}}, {2, 1, 255}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> pixels(16);
        // Sixteen pixels cycling through the list use each of its colours, so none is in the table
        // without being painted.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % c.painted.size());
        // The padding repeats a painted colour, so the table brings in none that the case does not
        // list.
        std::vector<Rgb> local = c.painted;
        while (local.size() < 4) local.push_back(c.painted[0]);
        Bytes bytes = GifBuilder(6, 6).Image(1, 1, 4, 4, pixels, local).Finish();
        PxImageGIF image;
        ASSERT_TRUE(DecodeGif(image, bytes));
        ASSERT_TRUE(image.IsTransparent());
        const RGBQUAD key = image.GetTransColor();
        EXPECT_TRUE(key.rgbRed == c.key.r && key.rgbGreen == c.key.g && key.rgbBlue == c.key.b)
            << int(key.rgbRed) << "," << int(key.rgbGreen) << "," << int(key.rgbBlue);
    }
}

TEST(GifDecoder, CanvasTakesEachFramePixelsOwnColourAtEveryDepth) {
    // An odd width leaves the 1- and 4-bit rows ending inside a byte.
    for (size_t colors : {2u, 16u, 256u}) {
        std::vector<Rgb> local = Ramp(colors);
        std::vector<uint8_t> pixels(7 * 5);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 5 + i / 7) % colors);
        Bytes bytes = GifBuilder(12, 9).Image(3, 2, 7, 5, pixels, local).Finish();
        PxImageGIF image;
        ASSERT_TRUE(DecodeGif(image, bytes)) << colors;
        ASSERT_EQ(image.GetBpp(), 24);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                // Frame row y lies 2 + y from the top of a screen 9 high, so frame row 0 is read
                // at 8 - 2 = 6.
                RGBQUAD c = image.GetPixelColor(3 + x, 8 - (2 + y));
                const Rgb& want = local[pixels[size_t(y) * 7 + x]];
                EXPECT_TRUE(c.rgbRed == want.r && c.rgbGreen == want.g && c.rgbBlue == want.b)
                    << colors << " colours at " << x << "," << y;
            }
    }
}

TEST(GifDecoder, FramesPastTheScreenAreClippedAndFramesOffItSkippedWhole) {
    std::vector<Rgb> local = Ramp(4);
    // A 4 x 4 frame at (2, 2): its top-left 2 x 2 is on the 4 x 4 screen.
    Bytes ramp(16);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = BYTE(i % 4);
    Bytes bytes = GifBuilder(4, 4, Ramp(4))
                      .Image(2, 2, 4, 4, ramp, local)
                      .Image(4, 0, 2, 2, Fill(4, 1), local)  // wholly right of the screen
                      .Image(0, 0, 2, 2, {3, 2, 1, 0})
                      .Finish();
    PxImageGIF clipped;
    ASSERT_TRUE(DecodeGif(clipped, bytes)) << clipped.GetLastError();
    // The image wholly off the screen is not counted, so frame 1 below is the third one stored.
    EXPECT_EQ(clipped.GetNumFrames(), 2);
    ASSERT_EQ(clipped.GetWidth(), 2u);
    ASSERT_EQ(clipped.GetHeight(), 2u);
    // The cut-off half of a row must still be consumed: if row 1 began after two pixels instead of
    // four, its first index would be 2, not 0.
    EXPECT_EQ(TopIndex(clipped, 0, 0), 0);
    EXPECT_EQ(TopIndex(clipped, 1, 0), 1);
    EXPECT_EQ(TopIndex(clipped, 0, 1), 0);  // row 1 of the frame starts at index 4 % 4
    EXPECT_EQ(TopIndex(clipped, 1, 1), 1);
    PxImageGIF next;
    next.SetFrame(1);
    ASSERT_TRUE(DecodeGif(next, bytes)) << next.GetLastError();
    EXPECT_EQ(next.GetWidth(), 2u);
    EXPECT_EQ(TopIndex(next, 0, 0), 3);
    EXPECT_EQ(TopIndex(next, 1, 1), 0);

    // Interlaced: the rows past the screen come in every pass, and the rows
    // of later passes above them still arrive.
    const int stored[9] = {0, 8, 4, 2, 6, 1, 3, 5, 7};  // the rows in the order of the passes
    Bytes rows;
    // Each row is filled with its own number modulo 4. The second row stored is 8, past the 5 rows
    // of the screen, and row 4 follows it, so dropping a row must not end the decode.
    for (int row : stored) rows.insert(rows.end(), 4, BYTE(row % 4));
    Bytes interlaced = GifBuilder(4, 5, Ramp(4)).Image(0, 0, 4, 9, rows, {}, true).Finish();
    PxImageGIF five;
    ASSERT_TRUE(DecodeGif(five, interlaced)) << five.GetLastError();
    ASSERT_EQ(five.GetHeight(), 5u);
    for (int y = 0; y < 5; ++y) EXPECT_EQ(TopIndex(five, 3, y), y % 4) << y;

    // A 0 x 0 screen is the first frame's rectangle.
    Bytes zero = GifBuilder(0, 0, Ramp(4)).Image(1, 0, 3, 2, {0, 1, 2, 3, 0, 1}).Finish();
    PxImageGIF sized;
    ASSERT_TRUE(DecodeGif(sized, zero)) << sized.GetLastError();
    // The frame's left offset of 1 does not widen the image, which stays 3 wide.
    EXPECT_EQ(sized.GetNumFrames(), 1);
    EXPECT_EQ(sized.GetWidth(), 3u);
    EXPECT_EQ(TopIndex(sized, 2, 1), 1);
}

TEST(GifDecoder, HostileInputFailsCleanly) {
    // The cuts below follow from this layout: 13 bytes of header and screen, 4 * 3 = 12 of colour
    // table, then a descriptor of 10. So 8 ends inside the screen, 16 inside the table, 25 right
    // after it and 30 halfway through the descriptor.
    Bytes good = GifBuilder(4, 2, Ramp(4)).Image(0, 0, 4, 2, Fill(8, 2)).Finish();
    // After the descriptor come the minimum code size 12, a sub-block of one byte and the
    // terminator. GIF codes have at most 12 bits, but with this size the clear code would be 4096,
    // which needs 13.
    Bytes codeSize12 = GifBuilder(4, 2, Ramp(4)).Raw({0x2C, 0, 0, 0, 0, 4, 0, 2, 0, 0, 12, 1, 0xFF, 0}).Finish();
    // About 4.3 billion pixels are declared, with data for two of them, so the refusal has to come
    // from the declared size.
    Bytes huge = GifBuilder(0xFFFF, 0xFFFF, Ramp(256)).Raw({0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0}).Raw(LzwData({1, 2}, 8)).Finish();
    // A code chain that comes back to itself: 7 is defined with itself as prefix.
    Bytes loopData{2};
    // The second 7 is the code being defined; after it the next free code is 8, so codes become 4
    // bits wide. Following the third 7 through its prefixes would never end unless the loop is
    // noticed.
    Bytes loopBlocks = PackCodes({{4, 3}, {0, 3}, {7, 3}, {7, 3}, {7, 4}, {5, 4}});
    loopData.insert(loopData.end(), loopBlocks.begin(), loopBlocks.end());
    Bytes looping = GifBuilder(64, 1, Ramp(4)).Raw({0x2C, 0, 0, 0, 0, 64, 0, 1, 0, 0}).Raw(loopData).Finish();

    // In these cases a file without a usable frame fails, while damage inside the pixel data, a
    // loop or a cut, still gives an image and true.
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
        const char* error;  // a part of the last-error text
    } cases[] = {
        {"empty", {}, false, ""},
        {"header cut", Bytes(good.begin(), good.begin() + 8), false, ""},
        {"colour table cut", Bytes(good.begin(), good.begin() + 16), false, ""},
        {"no frame", Bytes(good.begin(), good.begin() + 25), false, "No frames"},
        {"cut inside the frame descriptor", Bytes(good.begin(), good.begin() + 30), false, "No frames"},
        {"minimum code size 12", codeSize12, false, "LZW minimum code size not valid"},
        {"65535 x 65535 frame", huge, false, "PXIMAGE_MAX_MEMORY exceeded"},
        {"looping chain", looping, true, ""},
        {"cut inside the data", Bytes(good.begin(), good.end() - 4), true, ""},
    };
    for (const auto& c : cases) {
        // A fresh image for each case keeps the error text of one from passing for that of the
        // next.
        PxImageGIF image;
        EXPECT_EQ(DecodeGif(image, c.bytes), c.ok) << c.name;
        EXPECT_NE(std::strstr(image.GetLastError(), c.error), nullptr) << c.name << ": " << image.GetLastError();
    }
}
