/*
 * Builds small icon files in memory and checks what PxImageICO makes of them. Icon packs pixel and
 * mask rows from two callbacks, IcoFile joins one or more such pictures into file bytes, and
 * DecodeIco runs a decoder over them. The requested size or the frame has to be set before
 * decoding, because Decode uses it to pick the directory entry. The tests that patch or cut bytes
 * rely on the layout: a 6-byte directory header, 16 bytes per entry, then for each picture a
 * 40-byte header, palette, pixel rows and mask rows.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/fixtures.h"
#include "image/px_image_ico.h"

using namespace fixtures;

namespace {

// The file object ends with this call, so whatever a test reads from the image afterwards must
// have been taken over during Decode.
bool DecodeIco(PxImageICO& image, const Bytes& bytes) {
    MemoryFile file(bytes);
    return image.Decode(file.get());
}

// A square icon whose pixel values come from `value(x, y)` (y from the bottom)
// and whose mask marks `transparent(x, y)`.
template <class Value, class Transparent>
IconImage Icon(uint8_t size, uint16_t bits, Value value, Transparent transparent, size_t paletteSize = 0) {
    IconImage img{size, size, bits, {}, {}, {}};
    if (bits <= 8) {
        // A palette size of 0 asks for the full table of the depth: 16 entries for 4 bits, 256 for
        // 8.
        if (paletteSize == 0) paletteSize = size_t(1) << bits;
        for (size_t i = 0; i < paletteSize; ++i) img.palette.push_back(uint32_t(i * 0x010203));
    }
    // The mask has one bit per pixel whatever the picture's depth, so it needs a stride of its
    // own.
    size_t stride = Stride(size, bits), maskStride = Stride(size, 1);
    // The rows must start at zero because pixels of 1 and 4 bits, and the mask bits, are ORed in
    // below.
    img.xorRows.assign(stride * size, 0);
    img.maskRows.assign(maskStride * size, 0);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            uint8_t* row = &img.xorRows[y * stride];
            uint32_t v = value(x, y);
            // The leftmost pixel takes the highest bits of a byte: at 4 bits, values 5 and 2 at x
            // = 0 and 1 give 0x52, and at 1 bit x = 0 lands in bit 7. Deeper pixels are stored low
            // byte first, so 0x102030 becomes 30 20 10, which is blue, green, red.
            if (bits == 4) row[x / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4));
            else if (bits == 8) row[x] = uint8_t(v);
            else if (bits == 1) row[x / 8] |= uint8_t((v & 1) << (7 - x % 8));
            else
                for (uint32_t b = 0; b < bits / 8u; ++b) row[x * (bits / 8) + b] = uint8_t(v >> (8 * b));
            // A set bit means transparent, again from the top bit down: x = 9 sets 0x40 in the
            // second byte of the row.
            if (transparent(x, y)) img.maskRows[y * maskStride + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    return img;
}

// Uses only the indices 0 to 6 and masks nothing, so a decoded picture keeps its pixel values and
// has no transparent index.
IconImage Plain(uint8_t size, uint16_t bits = 8) {
    return Icon(size, bits, [](uint32_t x, uint32_t y) { return (x + y) % 7; }, [](uint32_t, uint32_t) { return false; });
}

}  // namespace

TEST(IcoDecoder, EntryChosenByRequestedSizeOrFrame) {
    Bytes two = IcoFile({Plain(16), Plain(32)});
    PxImageICO bySize;
    bySize.SetRequestedSize(32);
    ASSERT_TRUE(DecodeIco(bySize, two));
    EXPECT_EQ(bySize.GetWidth(), 32u);
    // The frame reported after a search by size is the entry's position in the directory, counted
    // from 0.
    EXPECT_EQ(bySize.GetFrame(), 1);
    EXPECT_EQ(bySize.GetNumFrames(), 2);
    // The search by size leaves one line per entry in the error text, width then position, even
    // when it succeeds.
    EXPECT_STREQ(bySize.GetLastError(), "W: 16 0\nW: 32 1\n");

    PxImageICO missing;
    missing.SetRequestedSize(24);
    EXPECT_FALSE(DecodeIco(missing, two));
    // With no entry 24 wide, the list of widths is all the text there is to explain the failure.
    EXPECT_STREQ(missing.GetLastError(), "W: 16 0\nW: 32 1\n");

    PxImageICO byFrame;
    byFrame.SetFrame(1);
    ASSERT_TRUE(DecodeIco(byFrame, two));
    EXPECT_EQ(byFrame.GetWidth(), 32u);
    // Plain gives (3 + 2) % 7 = 5 here.
    EXPECT_EQ(byFrame.GetPixelIndex(3, 2), 5);

    PxImageICO beyond;
    beyond.SetFrame(5);
    EXPECT_FALSE(DecodeIco(beyond, two));

    // Requested size 0 and frame 0 look for a width byte of 0 (a 256-pixel entry).
    PxImageICO zero;
    EXPECT_FALSE(DecodeIco(zero, two));
    EXPECT_STREQ(zero.GetLastError(), "W: 16 0\nW: 32 1\n");
}

TEST(IcoDecoder, DirectoryHeaderIsChecked) {
    struct Case {
        uint16_t type, reserved;
        bool ok;
    } cases[] = {{1, 0, true}, {2, 0, true}, {3, 0, false}, {1, 1, false}, {0, 0, false}};
    // The requested size matches the only entry, so the type and reserved fields alone decide the
    // result.
    for (const auto& c : cases) {
        PxImageICO image;
        image.SetRequestedSize(16);
        EXPECT_EQ(DecodeIco(image, IcoFile({Plain(16)}, c.type, c.reserved)), c.ok) << c.type << "/" << c.reserved;
        if (!c.ok) {
            EXPECT_STREQ(image.GetLastError(), "ICODecode Directory failed.");
        }
    }
    PxImageICO direct;  // by frame: no directory search, no text at all
    direct.SetFrame(1);
    EXPECT_FALSE(DecodeIco(direct, IcoFile({Plain(16), Plain(16)}, 3)));
    EXPECT_STREQ(direct.GetLastError(), "");
}

TEST(IcoDecoder, MaskBecomesTransparency) {
    // The left column and the bottom row, 31 of the 256 pixels.
    auto border = [](uint32_t x, uint32_t y) { return x == 0 || y == 0; };
    struct Case {
        const char* name;
        IconImage icon;
        // For indexed pictures this is the lowest index no pixel uses: 15 when 0 to 14 are taken,
        // 1 when only 0 and 2 are, and -1 when all 256 are. A true-colour picture gives 0 if a
        // single colour lies under the mask, which then becomes the transparent colour, and -1 if
        // there are several.
        LONG transIndex;
        int written;  // index expected under transparent pixels, -1 when untouched
        uint32_t transColor;
    } cases[] = {
        {"4-bit using 0..14", Icon(16, 4, [](uint32_t x, uint32_t y) { return (x + y) % 15; }, border), 15, 15, 0},
        {"4-bit using 0 and 2", Icon(16, 4, [](uint32_t x, uint32_t) { return x % 2 ? 2 : 0; }, border), 1, 1, 0},
        {"1-bit using only 0", Icon(16, 1, [](uint32_t, uint32_t) { return 0u; }, border), 1, 1, 0},
        {"8-bit using all 256", Icon(16, 8, [](uint32_t x, uint32_t y) { return y * 16 + x; }, border), -1, -1, 0},
        {"24-bit magenta under the mask",
         Icon(16, 24, [](uint32_t x, uint32_t y) { return x == 0 || y == 0 ? 0xFF00FFu : 0x102030u; }, border), 0, -1,
         0xFF00FF},
        {"24-bit two colours under the mask",
         Icon(16, 24, [](uint32_t x, uint32_t) { return x == 0 ? 0xFF00FFu : 0x00FF00u; }, border), -1, -1, 0},
    };
    for (const auto& c : cases) {
        PxImageICO image;
        image.SetRequestedSize(16);
        ASSERT_TRUE(DecodeIco(image, IcoFile({c.icon}))) << c.name;
        EXPECT_EQ(image.GetTransIndex(), c.transIndex) << c.name;
        if (c.written >= 0) {
            // Two masked pixels must now hold the free index, one on the left column and one on
            // the bottom row, while (5, 5) outside the mask must not.
            EXPECT_EQ(image.GetPixelIndex(0, 5), c.written) << c.name;
            EXPECT_EQ(image.GetPixelIndex(5, 0), c.written) << c.name;
            EXPECT_NE(image.GetPixelIndex(5, 5), c.written) << c.name;
        }
        // A transColor of 0 marks the cases that expect no particular colour.
        if (c.transColor) {
            RGBQUAD t = image.GetTransColor();
            EXPECT_EQ((t.rgbRed << 16) | (t.rgbGreen << 8) | t.rgbBlue, int(c.transColor)) << c.name;
        }
    }
}

TEST(IcoDecoder, ThirtyTwoBitRowsLandAtTheTwentyFourBitStride) {
    // The column goes into red and the row into green, so a pixel read from the wrong place shows
    // at once. The top byte, 0x80, has no room in the 24-bit result.
    IconImage icon = Icon(15, 32, [](uint32_t x, uint32_t y) { return 0x80000000u | (x << 16) | (y << 8) | 7; },
                          [](uint32_t, uint32_t) { return false; });
    PxImageICO image;
    image.SetRequestedSize(15);
    ASSERT_TRUE(DecodeIco(image, IcoFile({icon})));
    EXPECT_EQ(image.GetBpp(), 24);
    // 15 pixels of 3 bytes are 45, rounded up to 48; the source rows are 60 bytes long, so they
    // can't be copied at their own stride.
    EXPECT_EQ(image.GetEffWidth(), 48u);
    for (uint32_t y : {0u, 7u, 14u})
        for (uint32_t x : {0u, 9u, 14u}) {
            RGBQUAD c = image.GetPixelColor(LONG(x), LONG(y));
            EXPECT_EQ(c.rgbRed, x);
            EXPECT_EQ(c.rgbGreen, y);
            EXPECT_EQ(c.rgbBlue, 7);
        }
    EXPECT_EQ(image.GetTransIndex(), -1);
}

TEST(IcoDecoder, AllTransparentMaskNegates) {
    IconImage icon = Icon(16, 24, [](uint32_t, uint32_t) { return 0x102030u; }, [](uint32_t, uint32_t) { return true; });
    // Icon sets bits only for pixels, which leaves the padding bytes of each 4-byte mask row at 0.
    std::fill(icon.maskRows.begin(), icon.maskRows.end(), 0xFF);  // row padding too: every byte
    PxImageICO image;
    image.SetRequestedSize(16);
    ASSERT_TRUE(DecodeIco(image, IcoFile({icon})));
    EXPECT_EQ(image.GetTransIndex(), 0);
    RGBQUAD c = image.GetPixelColor(3, 3);
    // Each channel is inverted: 0x10 becomes 0xEF.
    EXPECT_EQ(c.rgbRed, 0xFF - 0x10);
    EXPECT_EQ(c.rgbBlue, 0xFF - 0x30);
}

// An 8-bit entry whose header names 16 colours: when the file stores just
// those, the pixels follow them; when it stores all 256, all are read.
TEST(IcoDecoder, PaletteAsLongAsTheFileStoresIt) {
    // Entry i is the grey of level i, so the red of a decoded pixel tells which index it was
    // looked up with.
    std::vector<uint32_t> full(256);
    for (uint32_t i = 0; i < 256; ++i) full[i] = i * 0x010101u;
    Bytes rows = {15, 200, 0, 0, 1, 2, 0, 0};  // two rows of 2 pixels at a 4-byte stride
    Bytes mask(8, 0);
    IconImage shortOne{2, 2, 8, std::vector<uint32_t>(full.begin(), full.begin() + 16), rows, mask};
    IconImage fullOne{2, 2, 8, full, rows, mask};
    Bytes longPalette = IcoFile({fullOne});
    // 22 skips the directory header and one entry; the colours used lie 32 bytes into the
    // picture's header.
    longPalette[22 + 32] = 16;  // the header's colours used says 16; the file holds 256
    struct Case {
        const char* name;
        Bytes bytes;
        // An index past the stored entries, as 200 is past 16, is expected to read as black.
        BYTE at200;  // red of the pixel with index 200
    } cases[] = {
        {"16 stored", IcoFile({shortOne}), 0},
        {"256 stored", longPalette, 200},
        // The entry after it is not the rest of its palette.
        {"16 stored, another entry after", IcoFile({shortOne, Plain(16)}), 0},
    };
    for (const auto& c : cases) {
        PxImageICO image;
        image.SetRequestedSize(2);
        ASSERT_TRUE(DecodeIco(image, c.bytes)) << c.name << ": " << image.GetLastError();
        EXPECT_EQ(image.GetPixelColor(0, 0).rgbRed, 15) << c.name;
        EXPECT_EQ(image.GetPixelColor(1, 0).rgbRed, c.at200) << c.name;
        EXPECT_EQ(image.GetPixelColor(1, 1).rgbRed, 2) << c.name;
    }
}

TEST(IcoDecoder, HostileInputFailsCleanly) {
    Bytes good = IcoFile({Plain(16)});
    Bytes pastEnd = good;
    // The offset is the last field of the entry, at bytes 12 to 15, low byte first. It becomes
    // 0x7F0000F0, still positive as a signed 32-bit number.
    pastEnd[6 + 12] = 0xF0;  // image offset far beyond the file
    pastEnd[6 + 15] = 0x7F;
    Bytes manyEntries = good;
    manyEntries[4] = 0xFF;  // 65535 entries claimed, one stored
    manyEntries[5] = 0xFF;
    Bytes png = good;
    // The PNG signature takes the place of the first four bytes of the picture's header.
    std::memcpy(&png[22], "\x89PNG", 4);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"empty", {}, "ICODecode Directory failed."},
        {"directory cut", Bytes(good.begin(), good.begin() + 12), "ICODecode Directory failed."},
        {"entries claimed beyond the file", manyEntries, "ICODecode Directory failed."},
        {"entry past the end", pastEnd, "ICO image beyond the end of the file"},
        {"pixels cut", Bytes(good.begin(), good.begin() + 22 + 40 + 1024 + 100), "ICO pixel data truncated"},
        {"palette cut", Bytes(good.begin(), good.begin() + 22 + 40 + 100), "ICO palette truncated"},
        {"embedded PNG", png, "PNG"},
    };
    for (const auto& c : cases) {
        PxImageICO image;
        image.SetRequestedSize(16);
        EXPECT_FALSE(DecodeIco(image, c.bytes)) << c.name;
        // Only a part of the text is compared, because the lines of the directory search can stand
        // before the reason.
        EXPECT_NE(std::strstr(image.GetLastError(), c.error), nullptr) << c.name << ": " << image.GetLastError();
    }
    // A cut mask only costs the transparency.
    PxImageICO noMask;
    noMask.SetRequestedSize(16);
    // The file ends with 64 mask bytes, 16 rows of 4, so dropping ten leaves header, palette and
    // pixels whole.
    EXPECT_TRUE(DecodeIco(noMask, Bytes(good.begin(), good.end() - 10)));
    EXPECT_EQ(noMask.GetTransIndex(), -1);
}
