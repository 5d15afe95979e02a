/*
 * Checks the bitmap loader by writing BMP bytes to temporary files, loading them through
 * SHLoadDIBitmap and reading the pixels back from the handle. Hand-built pictures cover the
 * accepted layouts, run-length edge cases and damaged files, and a corpus is set against netpbm as
 * a second decoder. The last test compares the row copy with the general decoder byte for byte. A
 * picture of width 0 stands for a refused file, so the helpers need no separate error flag.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/corpus.h"
#include "tests/support/fixtures.h"
#include "tests/support/gdi_probe.h"
#include "platform/picture/dib_conversion.h"
#include "platform/shell/shell_images.h"

using namespace fixtures;

namespace {

// The pixels are read before the handle is deleted, because the section's memory goes with it. A
// refused file gives width 0, which the callers' first assertion catches.
probe::Bitmap Load(const Bytes& bytes) {
    std::string path = probe::TempFile("picture.bmp", bytes);
    HBITMAP bitmap = SHLoadDIBitmap(probe::Wide(path).c_str());
    probe::Bitmap out = probe::Read(bitmap);
    if (bitmap) DeleteObject(bitmap);
    return out;
}

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255),
                   kBlack = 0;

}  // namespace

// Every layout holds the same 4 x 2 picture: top row red green blue white,
// bottom row black white red green.
TEST(BmpLoader, LayoutsGiveTheSamePicture) {
    const std::vector<uint32_t> pal = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};
    auto rows8 = Bytes{0, 1, 2, 3, 2, 3, 4, 1};  // bottom row first
    // Rows are padded to 4 bytes: the 4-bit row 0x01 0x23 holds indices 0 1 2 3 and needs two zero
    // bytes. In the RLE8 case four runs of one pixel make the bottom row, 0 0 ends it, 0 4
    // announces four literal indices and 0 1 ends the picture.
    struct Case {
        const char* name;
        BmpSpec spec;
        int bits;  // depth of the section made
    } cases[] = {
        {"8 bit", {4, 2, 8, 0, pal, {}, rows8}, 8},
        {"8 bit top-down", {4, -2, 8, 0, pal, {}, {2, 3, 4, 1, 0, 1, 2, 3}}, 8},
        {"4 bit", {4, 2, 4, 0, pal, {}, {0x01, 0x23, 0, 0, 0x23, 0x41, 0, 0}}, 4},
        {"24 bit",
         {4, 2, 24, 0, {}, {},
          {0, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}},
         24},
        {"32 bit",
         {4, 2, 32, 0, {}, {},
          {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255,
           255, 0}},
         24},
        {"16 bit 5-5-5",
         {4, 2, 16, 0, {}, {}, {0, 0, 0xFF, 0x7F, 0, 0x7C, 0xE0, 0x03, 0, 0x7C, 0xE0, 0x03, 0x1F, 0, 0xFF, 0x7F}},
         24},
        {"16 bit 5-6-5 bit fields",
         {4, 2, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, {0, 0, 0xFF, 0xFF, 0, 0xF8, 0xE0, 0x07, 0, 0xF8, 0xE0, 0x07, 0x1F, 0, 0xFF, 0xFF}},
         24},
        {"RLE8",
         {4, 2, 8, 1, pal, {}, {1, 0, 1, 1, 1, 2, 1, 3, 0, 0, 0, 4, 2, 3, 4, 1, 0, 1}},
         8},
        {"RLE4", {4, 2, 4, 2, pal, {}, {2, 0x01, 2, 0x23, 0, 0, 0, 4, 0x23, 0x41, 0, 1}}, 4},
    };
    const COLORREF want[2][4] = {{kRed, kGreen, kBlue, kWhite}, {kBlack, kWhite, kRed, kGreen}};
    for (const auto& c : cases) {
        probe::Bitmap b = Load(MakeBmp(c.spec));
        ASSERT_EQ(b.width, 4) << c.name;
        ASSERT_EQ(b.height, 2) << c.name;
        EXPECT_EQ(b.bits, c.bits) << c.name;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(b.at(x, y), want[y][x]) << c.name << " " << x << "," << y;
    }
}

TEST(BmpLoader, OneBitKeepsItsTwoColours) {
    // Nine pixels need a second byte: 0x80 0x80 sets pixels 0 and 8 and leaves 1 to 7 at index 0.
    // The colours are neither black nor white, so a loader that put in default ones would fail.
    probe::Bitmap b = Load(MakeBmp({9, 1, 1, 0, {0x102030, 0xF0E0D0}, {}, {0x80, 0x80, 0, 0}}));
    ASSERT_EQ(b.width, 9);
    EXPECT_EQ(b.bits, 1);
    EXPECT_EQ(b.at(0, 0), RGB(0xF0, 0xE0, 0xD0));
    EXPECT_EQ(b.at(1, 0), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(b.at(8, 0), RGB(0xF0, 0xE0, 0xD0));
}

// Runs past the row's end are cut there and the next escape is read, as
// ImageMagick and Pillow read them; the row after is untouched.
TEST(BmpLoader, RlePixelsPastTheRowAreDropped) {
    const std::vector<uint32_t> pal = {0, 0xFFFFFF, 0xFF0000};
    // In the first case 5 1 asks for five pixels where four fit. The 0 0 after it must still end
    // the row, so that 1 2 puts one red pixel at the start of the top row.
    const struct {
        const char* name;
        uint16_t bits;
        Bytes rle;  // bottom row all index 1, then one pixel of index 2
    } cases[] = {
        {"encoded run of 5 in a row of 4", 8, {5, 1, 0, 0, 1, 2, 0, 1}},
        {"absolute run of 6", 8, {0, 6, 1, 1, 1, 1, 1, 1, 0, 0, 1, 2, 0, 1}},
        {"RLE4 run of 7", 4, {7, 0x11, 0, 0, 1, 0x22, 0, 1}},
    };
    for (const auto& c : cases) {
        probe::Bitmap b = Load(MakeBmp({4, 2, c.bits, c.bits == 4 ? 2u : 1u, pal, {}, c.rle}));
        ASSERT_EQ(b.width, 4) << c.name;
        for (int x = 0; x < 4; ++x) EXPECT_EQ(b.at(x, 1), kWhite) << c.name << " " << x;
        EXPECT_EQ(b.at(0, 0), kRed) << c.name;
        // The stream never sets this pixel, so it keeps index 0; the two extra pixels of the run
        // of 6 would show here as white if they spilled over.
        EXPECT_EQ(b.at(1, 0), kBlack) << c.name;
    }
}

TEST(BmpLoader, DamagedFilesGiveNull) {
    const std::vector<uint32_t> pal = {0, 0xFFFFFF};
    // The altered copies of this file differ from it in one respect, so a failure points at that
    // one. Byte 10 starts the pixel offset, 14 the header size and 26 the plane count.
    Bytes good = MakeBmp({4, 2, 8, 0, pal, {}, {0, 1, 0, 1, 1, 0, 1, 0}});
    Bytes truncated(good.begin(), good.end() - 3);
    Bytes badMagic = good;
    badMagic[0] = 'X';
    Bytes afterLastRow = MakeBmp({4, 1, 8, 1, pal, {}, {4, 1, 0, 0, 2, 1, 0, 1}});  // a run after the only row
    Bytes deltaOut = MakeBmp({4, 2, 8, 1, pal, {}, {0, 2, 9, 0, 0, 1}});
    Bytes rleTopDown = MakeBmp({4, -2, 8, 1, pal, {}, {4, 1, 0, 1}});
    Bytes rleCut = MakeBmp({4, 2, 8, 1, pal, {}, {2, 1, 0}});
    Bytes badIndex = MakeBmp({4, 2, 8, 0, pal, {}, {0, 1, 2, 1, 1, 0, 1, 0}});
    // A row takes 9,000,000 bytes and the picture 18,000,000,000,000, far beyond 32 bits, so a
    // wrapped size must not pass for a small one.
    Bytes huge = MakeBmp({3000000, 2000000, 24, 0, {}, {}, {0, 0, 0, 0}});
    Bytes zeroWidth = MakeBmp({0, 2, 8, 0, pal, {}, {}});
    Bytes planes = good;
    planes[26] = 2;
    Bytes headerSize = good;
    headerSize[14] = 41;
    Bytes depth = MakeBmp({4, 2, 7, 0, pal, {}, Bytes(8, 0)});
    // 0xF0F0 sets bits 4 to 7 and 12 to 15; with the gap between them the channel cannot be read
    // by one shift and width.
    Bytes masks = MakeBmp({4, 2, 16, 3, {}, {0xF0F0, 0x0F00, 0x000F}, Bytes(16, 0)});
    Bytes pixelsBeyond = good;
    pixelsBeyond[10] = 0xFF;
    pixelsBeyond[11] = 0xFF;
    const std::pair<const char*, Bytes> cases[] = {
        {"truncated pixels", truncated},       {"signature", badMagic},         {"RLE run after the last row", afterLastRow},
        {"RLE delta outside", deltaOut},
        {"RLE top-down", rleTopDown},          {"RLE cut", rleCut},             {"index outside the palette", badIndex},
        {"3000000 x 2000000", huge},           {"zero width", zeroWidth},       {"two planes", planes},
        {"header size 41", headerSize},        {"7 bits", depth},               {"mask with holes", masks},
        {"pixels beyond the file", pixelsBeyond}, {"empty", {}},
    };
    for (const auto& [name, bytes] : cases) {
        std::string path = probe::TempFile("bad.bmp", bytes);
        HBITMAP bitmap = SHLoadDIBitmap(probe::Wide(path).c_str());
        EXPECT_EQ(bitmap, 0u) << name;
        if (bitmap) DeleteObject(bitmap);
    }
    EXPECT_EQ(SHLoadDIBitmap(u"/no/such/file.bmp"), 0u);
    EXPECT_EQ(SHLoadDIBitmap(nullptr), 0u);
}

namespace {

// The picture as netpbm's bmptopnm (an independent decoder) reads it; empty
// when it refuses the file or is not installed.
probe::Bitmap Netpbm(const std::string& path) {
    probe::Bitmap out;
    // ppmtoppm turns the grey and black-and-white kinds into PPM as well, so one P6 header check
    // is enough. A refusal shows as an empty stream.
    std::string command = "bmptopnm '" + path + "' 2>/dev/null | ppmtoppm 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    int w = 0, h = 0, maxval = 0;
    // fgetc takes the single whitespace byte after the 255. A space in the format would go on
    // skipping and swallow first pixel bytes such as 10 or 32.
    if (fscanf(p, "P6 %d %d %d", &w, &h, &maxval) == 3 && maxval == 255 && w > 0 && h > 0 && fgetc(p) != EOF) {
        std::vector<uint8_t> rgb(size_t(w) * h * 3);
        if (fread(rgb.data(), 1, rgb.size(), p) == rgb.size()) {
            out.width = w;
            out.height = h;
            for (size_t i = 0; i < rgb.size(); i += 3) out.pixels.push_back(RGB(rgb[i], rgb[i + 1], rgb[i + 2]));
        }
    }
    pclose(p);
    return out;
}

}  // namespace

// Bit-field and 16-bit files are compared with the suite's 24-bit rendering of
// the same picture (netpbm widens 5- and 6-bit channels by its own rule, and
// misreads some bit fields): exact for 8-bit channels, within half a step of
// the narrowest channel otherwise. Everything else must match netpbm exactly.
TEST(BmpCorpus, AgreesWithNetpbmAndTheSuitesReference) {
    if (corpus::Files("bmpsuite/g", ".bmp").empty()) GTEST_SKIP() << "no corpus";
    if (system("command -v bmptopnm >/dev/null 2>&1") != 0) GTEST_SKIP() << "netpbm not installed";
    const probe::Bitmap reference = Netpbm(corpus::Dir("bmpsuite/g") + "/rgb24.bmp");
    ASSERT_EQ(reference.width, 127);
    int compared = 0;
    for (const char* folder : {"g", "q", "b"}) {
        const std::string kind = folder;
        for (const auto& path : corpus::Files("bmpsuite/" + kind, ".bmp")) {
            std::string raw = hs_test::ReadFile(path);
            // The file's own depth and compression come from its header, since ours.bits tells the
            // depth of the section made. Files too short for the fields count as 0.
            const uint16_t bits = raw.size() > 30 ? uint16_t(uint8_t(raw[28]) | (uint8_t(raw[29]) << 8)) : 0;
            const uint32_t compression = raw.size() > 34 ? uint8_t(raw[30]) : 0;
            const bool fields = bits == 16 || compression == 3 || compression == 6;
            probe::Bitmap theirs = Netpbm(path);
            HBITMAP bitmap = SHLoadDIBitmap(probe::Wide(path).c_str());
            probe::Bitmap ours = probe::Read(bitmap);
            if (bitmap) DeleteObject(bitmap);
            if (kind == "g") {
                ASSERT_NE(ours.width, 0) << path;
            }
            if (kind == "b" && theirs.width == 0) {
                EXPECT_EQ(ours.width, 0) << path;  // what netpbm refuses as bad, we refuse too
                continue;
            }
            // The reference shows the picture of the g files, so bit-field files of the other
            // folders have nothing to be compared with.
            if (ours.width == 0 || (kind != "g" && fields)) continue;
            const probe::Bitmap& want = fields ? reference : theirs;
            if (want.width == 0) continue;
            ASSERT_EQ(ours.width, want.width) << path;
            ASSERT_EQ(ours.height, want.height) << path;
            // A 5-bit channel has steps of 255/31, about 8.2, so half a step is 4.1 and 5 leaves
            // room for rounding.
            const int tolerance = bits == 16 ? 5 : 0;
            int mismatches = 0;
            for (size_t i = 0; i < ours.pixels.size(); ++i) {
                COLORREF a = ours.pixels[i], b = want.pixels[i];
                for (int shift : {0, 8, 16})
                    if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) {
                        ++mismatches;
                        break;
                    }
            }
            EXPECT_EQ(mismatches, 0) << path;
            ++compared;
        }
    }
    // Keeps the test from passing when the loop skipped nearly everything.
    EXPECT_GT(compared, 25);
}

// Files whose stored rows already match the section are copied row by row (or
// read from the file into it); the result must be exactly what the general
// decoder makes of them, down to the padding, which the file fills with junk here.
TEST(BmpLoader, RowCopyMatchesTheGeneralDecoder) {
    // The widths leave unused bits at the end of the stored row, as 13 bits of 32 or 40 of 64; a
    // negative height stores the top row first.
    struct Case {
        int32_t width, height;
        uint16_t bits;
    } cases[] = {{13, 5, 1}, {13, -5, 1}, {7, 3, 4}, {7, -3, 4}, {5, 4, 8}, {5, -4, 8}, {3, 3, 24}, {3, -3, 24}, {33, 2, 1}};
    uint32_t seed = 12345;
    // The fixed seed gives the same bytes on each run. The comma expression updates the seed and
    // returns bits 16 to 23 of it.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, uint8_t(seed >> 16); };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.bits);
        BmpSpec spec{c.width, c.height, c.bits, 0, {}, {}, {}};
        if (c.bits <= 8)
            for (uint32_t i = 0; i < (1u << c.bits); ++i) spec.palette.push_back(next() << 16 | next() << 8 | next());
        // Rounds up to whole 32-bit units: 5 pixels of 8 bits give (40 + 31) / 32 * 4 = 8 bytes,
        // three of them padding.
        size_t stride = (size_t(c.width) * c.bits + 31) / 32 * 4;
        for (size_t i = 0; i < stride * size_t(std::abs(c.height)); ++i) spec.pixels.push_back(next());
        Bytes file = MakeBmp(spec);
        // false forces the general decoder, true lets rows be copied.
        HBITMAP decoded = hs::SectionFromBmpBytes(file.data(), file.size(), false);
        ASSERT_NE(decoded, 0u);
        DIBSECTION b;
        ASSERT_EQ(GetObjectW(decoded, sizeof b, &b), int(sizeof b));
        const probe::Bitmap pb = probe::Read(decoded);
        // Copied from the bytes in memory, and read from a file straight into the section.
        const std::string path = probe::TempFile("rows.bmp", file);
        for (HBITMAP copied : {hs::SectionFromBmpBytes(file.data(), file.size(), true), SHLoadDIBitmap(probe::Wide(path).c_str())}) {
            ASSERT_NE(copied, 0u);
            DIBSECTION a;
            ASSERT_EQ(GetObjectW(copied, sizeof a, &a), int(sizeof a));
            EXPECT_EQ(0, std::memcmp(&a.dsBmih, &b.dsBmih, sizeof a.dsBmih));
            ASSERT_EQ(a.dsBm.bmWidthBytes, b.dsBm.bmWidthBytes);
            ASSERT_EQ(a.dsBm.bmHeight, b.dsBm.bmHeight);
            EXPECT_EQ(0, std::memcmp(a.dsBm.bmBits, b.dsBm.bmBits, size_t(a.dsBm.bmWidthBytes) * a.dsBm.bmHeight));
            probe::Bitmap pa = probe::Read(copied);
            EXPECT_EQ(pa.bits, pb.bits);
            // The colour table lies outside the memory compared above; a wrong one would show in
            // these colours.
            EXPECT_EQ(pa.pixels, pb.pixels);
            DeleteObject(copied);
        }
        // Kept until both copies are checked, since b.dsBm.bmBits points into its memory.
        DeleteObject(decoded);
    }
}
