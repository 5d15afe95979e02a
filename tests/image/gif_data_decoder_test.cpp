// The GIF data decoder on compressed data written by another encoder, cut into
// sub-blocks of awkward sizes, and what the frame count leaves in the image
// when a decode fails before reaching its frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "tests/support/fixtures.h"
#include "image/px_image_gif.h"

#ifdef HS_HAVE_GIFLIB
#include <gif_lib.h>
#endif

using namespace fixtures;

namespace {

BYTE TopIndex(const PxImage& image, LONG x, LONG yFromTop) {
    return image.GetPixelIndex(x, LONG(image.GetHeight()) - 1 - yFromTop);
}

// Three frames of their own sizes, each filled with its own index.
Bytes ThreeFrames(const Bytes& beforeFirst = {}) {
    return GifBuilder(8, 8, Ramp(4))
        .Raw(beforeFirst)
        .Image(0, 0, 8, 8, std::vector<uint8_t>(64, 1))
        .Image(1, 1, 3, 2, std::vector<uint8_t>(6, 2))
        .Image(2, 2, 5, 4, std::vector<uint8_t>(20, 3))
        .Finish();
}

}  // namespace

TEST(GifDataDecoder, FailureBeforeTheFrameShowsTheCountsLastFrame) {
    struct Case {
        const char* name;
        Bytes bytes;
        LONG frame;
        LONG escape;
    } cases[] = {
        {"frame beyond the count", ThreeFrames(), 3, 0},
        {"cancelled", ThreeFrames(), 0, 1},
        {"stray byte before the first frame", ThreeFrames({0x00}), 0, 0},
    };
    for (const auto& c : cases) {
        PxImageGIF image;
        image.SetFrame(c.frame);
        image.SetEscape(c.escape);
        MemoryFile file(c.bytes);
        EXPECT_FALSE(image.Decode(file.get())) << c.name;
        ASSERT_EQ(image.GetWidth(), 5u) << c.name;
        ASSERT_EQ(image.GetHeight(), 4u) << c.name;
        int wrong = 0;
        for (LONG y = 0; y < 4; ++y)
            for (LONG x = 0; x < 5; ++x) wrong += TopIndex(image, x, y) != 3;
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST(GifDataDecoder, FrameBeyondTheCountLeavesTheStreamAfterTheScreen) {
    Bytes bytes = ThreeFrames();
    FILE* fp = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(fp, nullptr);
    PxImageGIF image;
    image.SetFrame(3);
    EXPECT_FALSE(image.Decode(fp));
    EXPECT_EQ(ftell(fp), 13 + 3 * 4);  // header, screen and the 4-colour table
    fclose(fp);
}

TEST(GifDataDecoder, CodeBeyondTheNextFreeKeepsItsChainsExact) {
    // Minimum size 2: clear 4, end 5, first free 6. After 1, the code 7 lies beyond
    // the next free code 6: "1 1". The next 7 is the code being defined: "0 0 1",
    // through the still empty entry 7, which then gets itself as its prefix. The
    // third 7 (now 4 bits) chains round that loop, which ends the data with the
    // second row unwritten.
    Bytes data{2};
    Bytes blocks = PackCodes({{4, 3}, {1, 3}, {7, 3}, {7, 3}, {7, 4}, {5, 4}});
    data.insert(data.end(), blocks.begin(), blocks.end());
    Bytes bytes = GifBuilder(6, 2, Ramp(4)).Raw({0x2C, 0, 0, 0, 0, 6, 0, 2, 0, 0}).Raw(data).Finish();
    PxImageGIF image;
    MemoryFile file(bytes);
    ASSERT_TRUE(image.Decode(file.get()));
    const BYTE rows[2][6] = {{1, 1, 1, 0, 0, 1}, {0, 0, 0, 0, 0, 0}};
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 6; ++x) EXPECT_EQ(TopIndex(image, x, y), rows[y][x]) << x << "," << y;
}

#ifdef HS_HAVE_GIFLIB
namespace {

int Collect(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Rows of indices through giflib's encoder, with a table of `colors` (a power of two).
Bytes EncodeIndices(int width, int height, const std::vector<uint8_t>& indices, int colors) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, Collect, &error);
    std::vector<GifColorType> table(static_cast<size_t>(colors));
    for (int i = 0; i < colors; ++i) table[size_t(i)] = {GifByteType(i), GifByteType(255 - i), GifByteType(i / 2)};
    ColorMapObject* map = GifMakeMapObject(colors, table.data());
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    // giflib takes rows as writable; it does not write them.
    for (int y = 0; y < height; ++y) EGifPutLine(gif, const_cast<uint8_t*>(&indices[size_t(y) * width]), width);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// A 256-colour picture through giflib's encoder: flat runs above (long chains),
// noise below (codes of every size up to 12 bits and full tables).
Bytes EncodeWithGiflib(int width, int height, std::vector<uint8_t>& indices) {
    indices.resize(size_t(width) * height);
    unsigned seed = 7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            indices[size_t(y) * width + x] = uint8_t(y < height / 2 ? (x / 37 + y / 11) : (seed >> 16));
        }
    return EncodeIndices(width, height, indices, 256);
}

// The same file with its image data cut into sub-blocks of `size` bytes.
Bytes Reblock(const Bytes& gif, size_t size) {
    size_t pos = 13 + 3 * 256;  // header, screen, global table
    EXPECT_EQ(gif[pos], 0x2C);
    pos += 10;  // descriptor without a local table
    Bytes out(gif.begin(), gif.begin() + long(pos) + 1);  // up to the minimum code size
    Bytes data;
    for (++pos; gif[pos] != 0; pos += 1 + gif[pos]) data.insert(data.end(), gif.begin() + long(pos) + 1, gif.begin() + long(pos) + 1 + gif[pos]);
    for (size_t i = 0; i < data.size(); i += size) {
        size_t n = std::min(size, data.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    out.insert(out.end(), gif.begin() + long(pos), gif.end());  // terminator and trailer
    return out;
}

}  // namespace

TEST(GifDataDecoder, CompressedDataInAnySubBlockSizeGivesTheSamePixels) {
    const int width = 401, height = 160;
    std::vector<uint8_t> indices;
    const Bytes original = EncodeWithGiflib(width, height, indices);
    ASSERT_GT(original.size(), size_t(PxImageGIF::kReadAhead));  // sub-blocks cross the read-ahead
    for (size_t size : {1, 2, 7, 8, 9, 100, 254, 255}) {
        Bytes bytes = Reblock(original, size);
        PxImageGIF image;
        MemoryFile file(bytes);
        ASSERT_TRUE(image.Decode(file.get())) << size << ": " << image.GetLastError();
        ASSERT_EQ(image.GetWidth(), DWORD(width));
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) wrong += TopIndex(image, x, y) != indices[size_t(y) * width + x];
        EXPECT_EQ(wrong, 0) << "sub-blocks of " << size;
    }
}

// Pictures that make every kind of string: runs of one colour (each code the
// one being defined, strings up to thousands long), short periods (long
// strings copied from a few pixels back), two colours (the smallest code
// size), and noise in 16 and 256 colours (mostly roots, a clear every few
// thousand codes). Giflib writes them; our indices must be its.
TEST(GifDataDecoder, EveryKindOfStringGivesTheEncodersIndices) {
    struct Kind {
        const char* name;
        int colors;
        uint8_t (*pixel)(int x, int y, unsigned& seed);
    } kinds[] = {
        {"one colour", 4, [](int, int, unsigned&) { return uint8_t(3); }},
        {"period 3", 16, [](int x, int y, unsigned&) { return uint8_t((x + y) % 3); }},
        {"two colours", 2, [](int x, int y, unsigned&) { return uint8_t((x / 5 + y / 2) & 1); }},
        {"noise 16", 16, [](int, int, unsigned& seed) { return uint8_t((seed = seed * 1103515245u + 12345u) >> 28); }},
        {"noise 256", 256, [](int, int, unsigned& seed) { return uint8_t((seed = seed * 1103515245u + 12345u) >> 24); }},
        {"runs and noise", 64, [](int x, int y, unsigned& seed) {
             seed = seed * 1103515245u + 12345u;
             return uint8_t(((x / 9) ^ (y / 4) ^ ((seed >> 30) ? 0 : (seed >> 16))) & 63);
         }},
    };
    for (const Kind& kind : kinds)
        for (int width : {1, 13, 300}) {
            const int height = 97;
            std::vector<uint8_t> indices(size_t(width) * height);
            unsigned seed = 11;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) indices[size_t(y) * width + x] = kind.pixel(x, y, seed);
            const Bytes bytes = EncodeIndices(width, height, indices, kind.colors);
            PxImageGIF image;
            MemoryFile file(bytes);
            ASSERT_TRUE(image.Decode(file.get())) << kind.name << " " << width << ": " << image.GetLastError();
            int wrong = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) wrong += TopIndex(image, x, y) != indices[size_t(y) * width + x];
            EXPECT_EQ(wrong, 0) << kind.name << ", " << width << " wide";
        }
}

// The largest minimum code size (9) has roots above the byte range; a root's
// pixel is its low byte, also where a later string copies it.
TEST(GifDataDecoder, RootsAboveTheByteRangeGiveTheirLowByte) {
    Bytes data{9};
    // Clear, roots 7 and 300, the string 7 300 (code 514), the end.
    const Bytes blocks = PackCodes({{512, 10}, {7, 10}, {300, 10}, {514, 10}, {513, 10}});
    data.insert(data.end(), blocks.begin(), blocks.end());
    const Bytes bytes = GifBuilder(4, 1, Ramp(256)).Raw({0x2C, 0, 0, 0, 0, 4, 0, 1, 0, 0}).Raw(data).Finish();
    PxImageGIF image;
    MemoryFile file(bytes);
    ASSERT_TRUE(image.Decode(file.get())) << image.GetLastError();
    const BYTE expected[4] = {7, 300 & 0xFF, 7, 300 & 0xFF};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(TopIndex(image, x, 0), expected[x]) << x;
}
#endif
