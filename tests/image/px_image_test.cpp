/*
 * Checks PxImage, which keeps a picture as one DIB block (header, palette, then rows padded to 4
 * bytes) beside its own copy of the header and other information. The first tests cover the
 * initial values, how Create computes and bounds the block, resolution, transparency and loading.
 * The later ones cover who owns the block when an image is copied, assigned, shadowed or
 * transferred; they use Fill to make blocks with known bytes. The memory bound belongs to the
 * process and not to an image, so a test that changes it must hold a MaxMemoryGuard.
 */
#include "image/px_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/px_file.h"
#include "image/px_image_gif.h"
#include "tests/support/test_env.h"

namespace {

// Restores the process-wide bound after a test changed it.
struct MaxMemoryGuard {
    // Read when the guard is constructed, so the guard has to be declared before the first
    // SetMaxMemory.
    uint64_t saved = PxImage::GetMaxMemory();
    // Runs as well when a failed ASSERT leaves the test early, so later tests still see the former
    // bound.
    ~MaxMemoryGuard() { PxImage::SetMaxMemory(saved); }
};

TEST(PxImageTest, NewImageHasItsInitialValues) {
    PxImage image;
    EXPECT_EQ(image.GetType(), IMAGE_TYPE_NONE);
    EXPECT_EQ(image.GetXDPI(), 96);
    EXPECT_EQ(image.GetYDPI(), 96);
    // 96 dots per inch are 96 / 0.0254 = 3779.5 pixels per metre, rounded to 3780.
    EXPECT_EQ(image.GetHeader().biXPelsPerMeter, 3780);
    EXPECT_EQ(image.GetHeader().biYPelsPerMeter, 3780);
    EXPECT_EQ(image.GetJpegQuality(), 90);
    EXPECT_EQ(image.GetJpegScale(), 0);
    EXPECT_EQ(image.GetTransIndex(), -1);
    EXPECT_FALSE(image.IsTransparent());
    EXPECT_TRUE(image.IsEnabled());
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetDIB(), nullptr);
    EXPECT_EQ(image.GetBits(0), nullptr);
    EXPECT_STREQ(image.GetLastError(), "");
    EXPECT_EQ(image.GetBitmap(), 0u);
    EXPECT_EQ(std::u16string(PxImage::GetVersion()), u"PxImage 1.0");
    EXPECT_EQ(PxImageGIF().GetType(), IMAGE_TYPE_GIF);
}

// A depth is raised to the next one supported: 0 gives 1, 3 gives 4, 9 gives 24. Rows are padded
// to 4 bytes: 10 pixels at 4 bits are 5 bytes, stored as 8, so a 10 x 10 picture takes 40 + 64 +
// 80 bytes. A picture of 0 x 0 is accepted and consists of header and palette alone.
TEST(PxImageTest, CreateNormalisesDepthAndLaysOutTheBlock) {
    struct Case {
        DWORD width, height, bpp;
        WORD bits;
        DWORD colors, effWidth, size;
    } cases[] = {
        {10, 10, 3, 4, 16, 8, 40 + 64 + 80}, {1, 1, 24, 24, 0, 4, 44},        {5, 2, 9, 24, 0, 16, 40 + 32},
        {5, 2, 0, 1, 2, 4, 40 + 8 + 8},      {33, 1, 1, 1, 2, 8, 40 + 8 + 8}, {3, 3, 8, 8, 256, 4, 40 + 1024 + 12},
        {0, 0, 4, 4, 16, 0, 40 + 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.bpp);
        PxImage image;
        BYTE* dib = image.Create(c.width, c.height, c.bpp, IMAGE_TYPE_GIF);
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(image.GetDIB(), dib);
        EXPECT_EQ(image.GetBpp(), c.bits);
        EXPECT_EQ(image.GetNumColors(), c.colors);
        EXPECT_EQ(image.IsIndexed(), c.colors != 0);
        EXPECT_EQ(image.GetEffWidth(), c.effWidth);
        EXPECT_EQ(image.GetSize(), c.size);
        EXPECT_EQ(image.GetHeader().biSizeImage, c.effWidth * c.height);
        EXPECT_EQ(image.GetType(), IMAGE_TYPE_GIF);
        // The block starts with a copy of the header; the palette is zeroed.
        EXPECT_EQ(memcmp(dib, &image.GetHeader(), sizeof(BITMAPINFOHEADER)), 0);
        for (DWORD i = 0; i < c.colors * 4; ++i) ASSERT_EQ(dib[40 + i], 0);
        // Rows run from 0 to height - 1; the first one past the end gives null and not a pointer
        // behind the block.
        EXPECT_EQ(image.GetBits(c.height), nullptr);
        // With a height of 0 there is no row to ask for, and height - 1 would wrap around.
        if (c.height) {
            EXPECT_EQ(image.GetBits(0), dib + 40 + c.colors * 4);
            // The last row ends exactly where the block does, so nothing follows the pixels.
            EXPECT_EQ(image.GetBits(c.height - 1), dib + c.size - c.effWidth);
        }
    }
}

// Create over an image that already has a block (kept when the sizes match)
// lays it out as a fresh image's Create does, whatever the block held.
TEST(PxImageTest, CreateOverAnEarlierBlockMatchesAFreshCreate) {
    struct Case {
        DWORD fromWidth, fromHeight, fromBpp;
        // Two cases match in total size while the layout differs: 4 x 2 and 8 x 1 at 8 bits both
        // take 40 + 1024 + 8 bytes, and 2 x 1 at 24 bits takes 40 + 8 just as 1 x 0 at 1 bit does,
        // where the 8 bytes are now the palette.
        DWORD width, height, bpp;
    } cases[] = {
        {16, 16, 8, 16, 16, 8},  // the same geometry again
        {4, 2, 8, 8, 1, 8},      // the same size, other rows
        {2, 1, 24, 1, 0, 1},     // the same size, a palette where there was none
        {16, 16, 8, 48, 48, 8},  // larger
        {48, 48, 8, 16, 16, 4},  // smaller
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromWidth << "x" << c.fromHeight << "@" << c.fromBpp << " -> " << c.width
                                        << "x" << c.height << "@" << c.bpp);
        PxImage fresh;
        ASSERT_NE(fresh.Create(c.width, c.height, c.bpp, IMAGE_TYPE_GIF), nullptr);
        PxImage image;
        ASSERT_NE(image.Create(c.fromWidth, c.fromHeight, c.fromBpp, IMAGE_TYPE_BMP), nullptr);
        // Everything behind the header is dirtied, so a palette that Create failed to zero in a
        // reused block would differ from the fresh one.
        std::memset(image.GetDIB() + sizeof(BITMAPINFOHEADER), 0xA5, image.GetSize() - sizeof(BITMAPINFOHEADER));
        // Gives the image a bitmap made from the old pixels, which Create then has to drop.
        image.SetBitmap(image.MakeBitmap());
        ASSERT_NE(image.GetBitmap(), 0u);

        BYTE* dib = image.Create(c.width, c.height, c.bpp, IMAGE_TYPE_GIF);
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(image.GetBitmap(), 0u);  // drawn from the old pixels: gone
        EXPECT_EQ(image.GetType(), IMAGE_TYPE_GIF);
        EXPECT_EQ(memcmp(&image.GetHeader(), &fresh.GetHeader(), sizeof(BITMAPINFOHEADER)), 0);
        EXPECT_EQ(image.GetEffWidth(), fresh.GetEffWidth());
        ASSERT_EQ(image.GetSize(), fresh.GetSize());
        // Header copy and palette as fresh; the pixels are left to the caller.
        const size_t laidOut = sizeof(BITMAPINFOHEADER) + fresh.GetPaletteSize();
        EXPECT_EQ(memcmp(dib, fresh.GetDIB(), laidOut), 0);
        if (c.height) {
            EXPECT_EQ(image.GetBits(0), dib + laidOut);
        }
    }
}

TEST(PxImageTest, CreateRefusesBlocksBeyondTheBoundWithoutWrapping) {
    struct Case {
        DWORD width, height, bpp;
    } refused[] = {
        {0x80000000u, 0x80000000u, 24},  // 2^31 x 2^31: wraps 32-bit arithmetic
        {0xFFFFFFFFu, 1, 1},
        {1, 0xFFFFFFFFu, 24},
        {8192, 2731, 24},  // just above 64 MiB of pixels
        {65536, 65536, 1},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.bpp);
        PxImage image;
        // The image starts with a block of its own, so that the check below can show a refused
        // Create leaving none behind.
        ASSERT_NE(image.Create(2, 2, 8, 2), nullptr);
        EXPECT_EQ(image.Create(c.width, c.height, c.bpp, 2), nullptr);
        EXPECT_STREQ(image.GetLastError(), "PXIMAGE_MAX_MEMORY exceeded");
        EXPECT_FALSE(image.IsValid());  // the earlier content is gone too
    }
    // Exactly the bound is accepted: 64 MiB of pixels and palette together.
    PxImage exact;
    EXPECT_NE(exact.Create(4096, 16383, 8, 2), nullptr);
    // GetSize includes the 40-byte header, which is taken off here to leave pixels and palette.
    EXPECT_EQ(exact.GetSize() - 40, 4096u * 16383u + 1024u);
    // One more row makes the pixels alone 67108864 bytes, which is 64 MiB, and the 1024 bytes of
    // palette go beyond it.
    EXPECT_EQ(exact.Create(4096, 16384, 8, 2), nullptr);
}

TEST(PxImageTest, MaxMemoryIsASetting) {
    // Must stand before the first SetMaxMemory, since it saves the bound it finds.
    MaxMemoryGuard guard;
    PxImage image;
    PxImage::SetMaxMemory(1024);
    EXPECT_EQ(image.Create(32, 32, 8, 2), nullptr);  // 1024 pixels + 1024 palette
    // 32 pixels at 1 bit are 4 bytes a row, so 128 bytes of pixels and 8 of palette fit in 1024.
    EXPECT_NE(image.Create(32, 32, 1, 2), nullptr);  // 128 + 8
    // A generous bound still cannot make sizes wrap.
    PxImage::SetMaxMemory(UINT64_MAX);
    // About 6.4e9 bytes a row times 2.1e9 rows is 1.4e19, which is still below UINT64_MAX. The
    // bound alone would let it pass, so the size must also be refused for not fitting the header's
    // 32-bit fields.
    EXPECT_EQ(image.Create(0x80000000u, 0x80000000u, 24, 2), nullptr);
    EXPECT_EQ(image.Create(0x7FFFFFFFu, 0x7FFFFFFFu, 24, 2), nullptr);
}

TEST(PxImageTest, ResolutionSetsPixelsPerMetre) {
    PxImage image;
    image.SetXDPI(300);
    image.SetYDPI(72);
    EXPECT_EQ(image.GetXDPI(), 300);
    // 300 / 0.0254 = 11811.02 and 72 / 0.0254 = 2834.6, each rounded to the nearest whole number.
    EXPECT_EQ(image.GetHeader().biXPelsPerMeter, 11811);
    EXPECT_EQ(image.GetHeader().biYPelsPerMeter, 2835);
    // Create leaves the pixels per metre alone.
    ASSERT_NE(image.Create(1, 1, 1, 1), nullptr);
    EXPECT_EQ(image.GetHeader().biXPelsPerMeter, 11811);
}

TEST(PxImageTest, TransparentColourAndIndex) {
    PxImage image;
    // RGBQUAD lists blue, green, red and then the reserved byte, which is stored as 0 whatever is
    // passed.
    image.SetTransColor(RGBQUAD{1, 2, 3, 255});
    RGBQUAD stored = image.GetTransColor();
    EXPECT_EQ(stored.rgbBlue, 1);
    EXPECT_EQ(stored.rgbRed, 3);
    EXPECT_EQ(stored.rgbReserved, 0);

    ASSERT_NE(image.Create(2, 2, 4, 2), nullptr);
    RGBQUAD palette[2] = {{0, 0, 0, 0}, {10, 20, 30, 0}};
    image.SetPalette(palette, 2);
    image.SetTransIndex(1);
    EXPECT_TRUE(image.IsTransparent());
    EXPECT_EQ(image.GetTransColor().rgbGreen, 20);  // the palette entry
    // A 4-bit palette ends at index 15. Past it the answer is black, not the stored colour, whose
    // green is 2 and blue 1.
    image.SetTransIndex(16);                        // outside the palette
    EXPECT_EQ(image.GetTransColor().rgbGreen, 0);
    EXPECT_EQ(image.GetTransColor().rgbBlue, 0);

    // Neither this Create nor the one before it clears the stored colour, which counts again once
    // there is no palette.
    ASSERT_NE(image.Create(2, 2, 24, 2), nullptr);
    image.SetTransIndex(1);  // true colour: the stored colour counts
    EXPECT_EQ(image.GetTransColor().rgbBlue, 1);
}

TEST(PxImageTest, BaseLoadAndDecodeFailWithTheirTexts) {
    // The file exists, so the first failure below can only come from the image having no type.
    std::string path = hs_test::WriteFile(hs_test::MakeTempDir("load") + "/x.gif", "GIF89a");
    std::u16string wide(path.begin(), path.end());
    PxImage plain;
    EXPECT_FALSE(plain.Load(wide.c_str()));
    EXPECT_STREQ(plain.GetLastError(), "Not initialized for any type.");
    PxImage typed(IMAGE_TYPE_GIF);
    // The checks run in order: type, then name, then opening the file, each with a text of its
    // own.
    EXPECT_FALSE(typed.Load(nullptr));
    EXPECT_STREQ(typed.GetLastError(), "Null File Name");
    EXPECT_FALSE(typed.Load(u"/no/such/dir/x.gif"));
    EXPECT_STREQ(typed.GetLastError(), "Null File Handle");

    PxMemFile file;
    EXPECT_FALSE(typed.Decode(&file));
    EXPECT_STREQ(typed.GetLastError(), "Not Applicable for base class");
}

// Records what the base Load hands to Decode.
class RecordingImage : public PxImage {
public:
    explicit RecordingImage(bool result) : PxImage(IMAGE_TYPE_GIF), m_result(result) {}
    bool Decode(PxFile* file) override {
        char bytes[4] = {};
        // With items of 1 byte, Read's result is the number of bytes read, so the string holds
        // only what the file really gave.
        got = file ? std::string(bytes, file->Read(bytes, 1, 4)) : "null";
        // -2 stands for a null file, and the initial -3 remains if Decode was never called.
        size = file ? file->Size() : -2;
        return m_result;
    }
    std::string got;
    long size = -3;

private:
    bool m_result;
};

TEST(PxImageTest, BaseLoadOpensTheFileAndDecodesFromIt) {
    std::string dir = hs_test::MakeTempDir("load");
    std::string path = hs_test::WriteFile(dir + "/pic.gif", "GIF89a!");
    std::u16string wide(path.begin(), path.end());
    // Load must pass on Decode's answer, whether true or false.
    for (bool result : {true, false}) {
        RecordingImage image(result);
        EXPECT_EQ(image.Load(wide.c_str()), result);
        EXPECT_EQ(image.got, "GIF8");
        // "GIF89a!" has 7 characters; the size is the whole file's, although 4 bytes have been
        // read by then.
        EXPECT_EQ(image.size, 7);
        // Nothing decoded into a DIB block, so there is nothing to make a bitmap of.
        EXPECT_EQ(image.GetBitmap(), 0u);
    }
}

TEST(PxImageTest, LastErrorNeverExceeds255Characters) {
    PxImage image;
    std::string long_text(300, 'a');
    image.SetLastErrorText(long_text.c_str());
    EXPECT_EQ(strlen(image.GetLastError()), 255u);
    image.SetLastErrorText("W: ");
    // 3 + 1000 characters are offered; the text is cut at 255 and keeps its beginning, so the
    // earliest messages survive.
    for (int i = 0; i < 100; ++i) image.AppendLastErrorText("0123456789");
    EXPECT_EQ(strlen(image.GetLastError()), 255u);
    EXPECT_EQ(std::string(image.GetLastError()).substr(0, 5), "W: 01");
    // Formatting with the old text as an argument, as decoders append.
    image.SetLastErrorText("x");
    // The argument is the very text being replaced, so the result must be complete before the old
    // text is overwritten.
    image.FormatLastError("%sDEF %d", image.GetLastError(), 1);
    EXPECT_STREQ(image.GetLastError(), "xDEF 1");
    // Sixty lines of 8 or 9 characters run far past the limit, with the text itself as input each
    // time.
    for (int i = 0; i < 60; ++i) image.FormatLastError("%sW: %d %d\n", image.GetLastError(), 32, i);
    EXPECT_EQ(strlen(image.GetLastError()), 255u);
}

// A small paletted image with recognisable pixels.
void Fill(PxImage& image, DWORD w, DWORD h, DWORD bpp) {
    // A failed ASSERT in a helper returns from the helper only; the calling test goes on.
    ASSERT_NE(image.Create(w, h, bpp, IMAGE_TYPE_GIF), nullptr);
    BYTE* bits = image.GetBits(0);
    // 7 is odd, so the pattern repeats only after 256 bytes and misplaced rows don't compare equal
    // by chance.
    for (DWORD i = 0; i < image.GetHeader().biSizeImage; ++i) bits[i] = static_cast<BYTE>(i * 7 + 1);
    RGBQUAD* palette = image.GetPalette();
    // A 24-bit image has no palette, and the null pointer skips the loop. Entry i has blue i and
    // red 255 - i.
    for (DWORD i = 0; palette && i < image.GetNumColors(); ++i) palette[i] = RGBQUAD{BYTE(i), 0, BYTE(255 - i), 0};
}

TEST(PxImageTest, CopyAndAssignmentCopyPixelsAndInformation) {
    PxImageGIF source;
    Fill(source, 7, 3, 8);
    source.SetTransIndex(4);
    source.SetFrameDelay(25);
    source.SetXDPI(200);

    PxImageGIF copy(source);
    ASSERT_TRUE(copy.IsValid());
    // The copy has a block of its own, so either image can go first.
    EXPECT_NE(copy.GetDIB(), source.GetDIB());
    ASSERT_EQ(copy.GetSize(), source.GetSize());
    EXPECT_EQ(memcmp(copy.GetDIB(), source.GetDIB(), source.GetSize()), 0);
    EXPECT_EQ(copy.GetTransIndex(), 4);
    EXPECT_EQ(copy.GetFrameDelay(), 25u);
    EXPECT_EQ(copy.GetHeader().biXPelsPerMeter, source.GetHeader().biXPelsPerMeter);
    // The row pointer must lead into the copy's own block, behind 40 bytes of header and 1024 of
    // palette.
    EXPECT_EQ(copy.GetBits(0), copy.GetDIB() + 40 + 1024);

    PxImage assigned;
    // The target starts with a block of another depth and size, which the assignment has to
    // replace.
    Fill(assigned, 2, 2, 24);
    assigned = source;
    EXPECT_EQ(assigned.GetBpp(), 8);
    // Rows of 7 pixels are 8 bytes apart, so this is byte 2 * 8 + 3 = 19 of the pixels, holding 19
    // * 7 + 1 = 134.
    EXPECT_EQ(assigned.GetPixelIndex(3, 2), source.GetPixelIndex(3, 2));
    assigned = assigned;  // self-assignment keeps everything
    EXPECT_EQ(assigned.GetPixelIndex(3, 2), source.GetPixelIndex(3, 2));

    // The second argument leaves the pixels out; palette and dimensions are still taken over.
    // Entry 9 has red 255 - 9 = 246.
    PxImage paletteOnly(source, false);
    EXPECT_EQ(paletteOnly.GetPaletteColor(9).rgbRed, 246);
    EXPECT_EQ(paletteOnly.GetWidth(), 7u);
}

TEST(PxImageTest, CopyOfAnImageWithoutBlockStaysEmpty) {
    PxImage empty(IMAGE_TYPE_JPG);
    empty.SetFrame(3);
    PxImage copy(empty);
    EXPECT_FALSE(copy.IsValid());
    EXPECT_EQ(copy.GetFrame(), 3);
    EXPECT_EQ(copy.GetType(), IMAGE_TYPE_JPG);

    PxImage target;
    // The target has pixels first, so assigning an empty image must remove its block and not just
    // keep it.
    Fill(target, 4, 4, 8);
    target = empty;
    EXPECT_FALSE(target.IsValid());
    // Without a block a pixel query answers 0.
    EXPECT_EQ(target.GetPixelIndex(0, 0), 0);
}

TEST(PxImageTest, ShadowIsNeverFreedOrOverwritten) {
    PxImage owner;
    Fill(owner, 4, 4, 8);
    // A snapshot of the whole block, compared once the shadow is gone.
    std::string before(reinterpret_cast<char*>(owner.GetDIB()), owner.GetSize());
    {
        // The shadow lives in an inner scope, so its destructor runs before the owner is checked.
        PxImage shadow;
        ASSERT_TRUE(shadow.Shadow(&owner));
        EXPECT_EQ(shadow.GetDIB(), owner.GetDIB());
        EXPECT_FALSE(shadow.Destroy());
        EXPECT_EQ(shadow.Create(100, 100, 24, 1), nullptr);

        PxImage larger;
        // 12288 bytes of pixels against a shared block of 40 + 1024 + 16, so a copy into that
        // block would run past its end.
        Fill(larger, 64, 64, 24);
        shadow = larger;  // refused: the shared block is neither freed nor overrun
        EXPECT_EQ(shadow.GetDIB(), owner.GetDIB());
        PxImage taker;
        // Moving the block out of a shadow would give it a second owner, so Transfer refuses.
        EXPECT_FALSE(taker.Transfer(shadow));
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(owner.GetDIB()), owner.GetSize()), before);
}

TEST(PxImageTest, TransferMovesTheBlockAndEmptiesTheSource) {
    PxImage from(IMAGE_TYPE_GIF);
    Fill(from, 5, 5, 4);
    from.SetTransIndex(2);
    // Remembered to show that the same block changes hands and no copy is made.
    BYTE* dib = from.GetDIB();
    PxImage to;
    // The target's own block has to give way to the transferred one.
    Fill(to, 3, 3, 24);
    ASSERT_TRUE(to.Transfer(from));
    EXPECT_EQ(to.GetDIB(), dib);
    EXPECT_EQ(to.GetWidth(), 5u);
    EXPECT_EQ(to.GetBpp(), 4);
    EXPECT_EQ(to.GetTransIndex(), 2);
    EXPECT_EQ(to.GetType(), IMAGE_TYPE_GIF);
    // A 4-bit palette has 16 entries of 4 bytes, so the rows begin 64 bytes behind the header.
    EXPECT_EQ(to.GetBits(0), dib + 40 + 64);
    EXPECT_EQ(from.GetDIB(), nullptr);
    EXPECT_EQ(from.GetWidth(), 0u);
    EXPECT_EQ(from.GetTransIndex(), 0);  // the information is zeroed, not reset
    EXPECT_EQ(from.GetType(), 0u);
    // A transfer to itself is refused, as it would empty the image it had just filled.
    EXPECT_FALSE(to.Transfer(to));
}

TEST(PxImageTest, CopyInfoOnlyIntoAnEmptyImage) {
    PxImage from;
    from.SetFrame(7);
    from.SetEscape(-1);
    PxImage empty;
    empty.CopyInfo(from);
    EXPECT_EQ(empty.GetFrame(), 7);
    EXPECT_EQ(empty.GetEscape(), -1);
    PxImage full;
    Fill(full, 1, 1, 1);
    full.CopyInfo(from);
    // The image has a block, so CopyInfo changes nothing and the frame stays 0.
    EXPECT_EQ(full.GetFrame(), 0);
}

TEST(PxImageTest, IsInsideHoldsExactlyThePixels) {
    PxImage empty;
    // Without a block no position is inside, not even the origin.
    EXPECT_FALSE(empty.IsInside(0, 0));
    PxImage image;
    // 6 x 4 pixels: x runs from 0 to 5 and y from 0 to 3. The cases take both corners, one step
    // beyond each edge and the extremes of the 32-bit range.
    ASSERT_NE(image.Create(6, 4, 4, 2), nullptr);
    const struct {
        LONG x, y;
        bool inside;
    } cases[] = {
        {0, 0, true},   {5, 3, true},   {6, 0, false},         {0, 4, false},        {-1, 0, false},
        {0, -1, false}, {6, 4, false},  {INT32_MIN, 0, false}, {0, INT32_MAX, false},
    };
    for (const auto& c : cases) EXPECT_EQ(image.IsInside(c.x, c.y), c.inside) << c.x << ", " << c.y;
}

}  // namespace
