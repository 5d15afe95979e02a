// A panel's frames from screen pixels: the threshold that keeps text, the
// dithering tables, rotation, and the pictures as netpbm reads them back.
#include "homescreen/panel_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace {

using homescreen::ConvertFrame;
using homescreen::Dither;
using homescreen::PanelFrame;
using homescreen::PanelLook;
using homescreen::SurfacePixels;

// A 32-bit screen of grey pixels, given row by row.
struct GreyScreen {
    int width = 0, height = 0;
    std::vector<uint8_t> bits;

    GreyScreen(int w, int h, uint8_t fill) : width(w), height(h), bits(size_t(w) * h * 4, fill) {}
    GreyScreen(const std::vector<std::vector<uint8_t>>& rows) : GreyScreen(int(rows[0].size()), int(rows.size()), 0) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) Set(x, y, rows[size_t(y)][size_t(x)]);
    }
    void Set(int x, int y, uint8_t grey) {
        uint8_t* p = &bits[(size_t(y) * width + x) * 4];
        p[0] = p[1] = p[2] = grey;
    }
    SurfacePixels Pixels() const { return SurfacePixels{bits.data(), width, height, 32, size_t(width) * 4}; }
};

PanelFrame Convert(const GreyScreen& s, int levels, Dither dither, std::vector<int> tops = {}, int rotation = 0) {
    PanelLook look;
    look.levels = levels;
    look.dither = dither;
    look.rotation = rotation;
    return ConvertFrame(s.Pixels(), tops, look);
}

int CountOf(const PanelFrame& f, uint8_t level) {
    int n = 0;
    for (uint8_t v : f.samples) n += v == level;
    return n;
}

TEST(PanelThreshold, KeepsEveryStrokeThatStandsOffItsBand) {
    // A white band with light grey text and its antialiased edge, one just
    // off white (paper noise), and a dark band with light text: whatever is
    // more than kInkDistance from its band's background is the opposite
    // level, however light it is.
    struct Case {
        uint8_t background, pixel;
        int levels;
        uint8_t expected;
    };
    const Case cases[] = {
        {255, 200, 2, 0},                      // light grey text: black, where 128 would lose it
        {255, 236, 2, 0},                      // a faint antialiased edge
        {255, 245, 2, 1},                      // within kInkDistance: the paper
        {255, 20, 2, 0},    {30, 90, 2, 1},    // light text on a dark band goes white
        {30, 40, 2, 0},     {255, 235, 4, 2},  // four levels: one level below the paper's
        {255, 100, 4, 1},                      // far enough to be its own nearest level
        {0, 30, 4, 1},                         // black band, dim text: the next level up
        {20, 0, 4, 1},                         // darker text on a band already at black: the other way
        {255, 180, 16, 11},
    };
    for (const Case& c : cases) {
        GreyScreen s(8, 4, c.background);
        s.Set(3, 2, c.pixel);
        const PanelFrame f = Convert(s, c.levels, Dither::kNone);
        EXPECT_EQ(f.samples[2 * 8 + 3], c.expected) << int(c.background) << " " << int(c.pixel) << " at " << c.levels;
        EXPECT_EQ(CountOf(f, f.samples[0]), c.expected == f.samples[0] ? 32 : 31) << "the background stays one level";
    }
}

TEST(PanelThreshold, TakesEachBandsOwnBackground) {
    // The same grey is ink on the white band above and background on the
    // grey band below.
    GreyScreen s(4, 4, 255);
    for (int y = 2; y < 4; ++y)
        for (int x = 0; x < 4; ++x) s.Set(x, y, 150);
    s.Set(1, 0, 150);
    s.Set(1, 3, 255);
    const PanelFrame f = Convert(s, 2, Dither::kNone, {2});
    EXPECT_EQ(f.samples[1], 0);
    EXPECT_EQ(f.samples[0], 1);
    EXPECT_EQ(f.samples[2 * 4], 1) << "150 is nearer white: the band's background is white";
    EXPECT_EQ(f.samples[3 * 4 + 1], 0) << "white on that band is ink: the other level";
}

TEST(PanelDither, OrderedFlatGreysGiveTheirShareExactly) {
    // Over each 8x8 tile every threshold of the matrix is met once.
    struct Case {
        uint8_t grey;
        int levels;
        int white;  // pixels at the top level of 64
    };
    const Case cases[] = {{0, 2, 0}, {64, 2, 16}, {128, 2, 32}, {192, 2, 48}, {255, 2, 64}};
    for (const Case& c : cases) {
        const PanelFrame f = Convert(GreyScreen(8, 8, c.grey), c.levels, Dither::kOrdered);
        EXPECT_EQ(CountOf(f, 1), c.white) << int(c.grey);
    }
    // Four levels: 128 lies between 85 and 170, half the way.
    const PanelFrame f = Convert(GreyScreen(8, 8, 128), 4, Dither::kOrdered);
    EXPECT_EQ(CountOf(f, 1) + CountOf(f, 2), 64);
    EXPECT_EQ(CountOf(f, 2), 32);
}

TEST(PanelDither, DiffusionCarriesTheErrorAlongAndKeepsTheMean) {
    // One row of 128: white (error -127), then 128 - 56 = 72 is black
    // (error 72), then 128 + 32 = 160 white, then 128 - 42 = 86 black.
    EXPECT_EQ(Convert(GreyScreen({{128, 128, 128, 128}}), 2, Dither::kDiffusion).samples,
              (std::vector<uint8_t>{1, 0, 1, 0}));
    // The second row runs right to left (left to right, it would be 1 0 0).
    const PanelFrame two = Convert(GreyScreen({{255, 255, 255}, {128, 128, 0}}), 2, Dither::kDiffusion);
    EXPECT_EQ(two.samples, (std::vector<uint8_t>{1, 1, 1, 0, 1, 0}));
    struct Case {
        uint8_t grey;
        int levels;
        uint8_t level;  // whose share of the pixels is counted
        double share;
    };
    const Case cases[] = {{64, 2, 1, 0.25}, {191, 2, 1, 0.75}, {128, 4, 2, 0.5}, {17 * 5 + 8, 16, 6, 8.0 / 17}};
    for (const Case& c : cases) {
        const PanelFrame f = Convert(GreyScreen(32, 32, c.grey), c.levels, Dither::kDiffusion);
        EXPECT_NEAR(CountOf(f, c.level) / 1024.0, c.share, 0.02) << int(c.grey) << " at " << c.levels;
    }
}

TEST(PanelDither, DiffusionStartsAfreshInEachBand) {
    // A band painted again changes the panel inside that band only, so a
    // partial refresh of its rectangle is the whole truth.
    GreyScreen before(16, 8, 100), after(16, 8, 100);
    for (int x = 0; x < 16; ++x) after.Set(x, 1, 230);
    const PanelFrame a = Convert(before, 2, Dither::kDiffusion, {4});
    const PanelFrame b = Convert(after, 2, Dither::kDiffusion, {4});
    EXPECT_NE(std::vector<uint8_t>(a.samples.begin(), a.samples.begin() + 64),
              std::vector<uint8_t>(b.samples.begin(), b.samples.begin() + 64));
    EXPECT_EQ(std::vector<uint8_t>(a.samples.begin() + 64, a.samples.end()),
              std::vector<uint8_t>(b.samples.begin() + 64, b.samples.end()));
}

TEST(PanelFrame, RotatesPixelsAndRectanglesAlike) {
    // Every rotation of a 3x2 screen, and a rectangle marked on a 5x3 one
    // lands where RotateRect says.
    const GreyScreen small({{10, 20, 30}, {40, 50, 60}});
    struct Case {
        int rotation, width, height;
        std::vector<uint8_t> samples;
    };
    const Case cases[] = {
        {0, 3, 2, {10, 20, 30, 40, 50, 60}},
        {90, 2, 3, {40, 10, 50, 20, 60, 30}},
        {180, 3, 2, {60, 50, 40, 30, 20, 10}},
        {270, 2, 3, {30, 60, 20, 50, 10, 40}},
    };
    for (const Case& c : cases) {
        const PanelFrame f = Convert(small, 256, Dither::kNone, {}, c.rotation);
        EXPECT_EQ(f.width, c.width) << c.rotation;
        EXPECT_EQ(f.height, c.height) << c.rotation;
        EXPECT_EQ(f.samples, c.samples) << c.rotation;

        GreyScreen marked(5, 3, 0);
        const RECT r{1, 1, 4, 3};
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) marked.Set(int(x), int(y), 255);
        const PanelFrame m = Convert(marked, 256, Dither::kNone, {}, c.rotation);
        const RECT turned = homescreen::RotateRect(r, 5, 3, c.rotation);
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) {
                const bool inside = x >= turned.left && x < turned.right && y >= turned.top && y < turned.bottom;
                EXPECT_EQ(m.samples[size_t(y) * m.width + x] == 255, inside) << c.rotation << " at " << x << "," << y;
            }
    }
}

TEST(PanelFrame, ReadsFiveSixFivePixels) {
    // White, pure red and a mid green of a 16-bit screen, widened as the
    // PNG writer widens them.
    const uint16_t pixels[4] = {0xFFFF, 0xF800, 0x0400, 0x0000};
    const SurfacePixels p{reinterpret_cast<const uint8_t*>(pixels), 4, 1, 16, 8};
    PanelLook look;
    look.levels = 256;
    EXPECT_EQ(ConvertFrame(p, {}, look).samples,
              (std::vector<uint8_t>{255, homescreen::Luminance(255, 0, 0), homescreen::Luminance(0, 130, 0), 0}));
    look.levels = 0;
    EXPECT_EQ(ConvertFrame(p, {}, look).samples, (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 130, 0, 0, 0, 0}));
}

TEST(PanelFrame, AlignsRectanglesOutwardWithinThePanel) {
    const RECT r = homescreen::AlignRect(RECT{3, 9, 17, 30}, 8, 20, 28);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 8);
    EXPECT_EQ(r.right, 20);
    EXPECT_EQ(r.bottom, 28);
}

// The numbers netpbm reads out of a picture: width, height, maxval and the
// samples, through its plain (text) form.
std::vector<long> NetpbmValues(const std::string& command) {
    std::vector<long> values;
    std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return values;
    std::string text;
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) text.append(block, n);
    pclose(pipe);
    std::istringstream in(text);
    std::string magic;
    long width = 0, height = 0;
    in >> magic >> width >> height;
    values = {width, height};
    if (magic == "P1") {
        // No maxval, and the bits may stand without blanks between them.
        values.push_back(1);
        for (char c; in.get(c);)
            if (c == '0' || c == '1') values.push_back(c - '0');
        return values;
    }
    long v;
    while (in >> v) values.push_back(v);
    return values;
}

TEST(PanelPicture, NetpbmReadsBackEveryFormatAndDepth) {
    // Levels 0 to 3 of a 4-level frame and a black-and-white one, 9 wide so
    // that a PBM row ends inside its second byte.
    PanelFrame four{9, 1, 4, {0, 1, 2, 3, 3, 2, 1, 0, 2}};
    PanelFrame two{9, 2, 2, {0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0}};
    PanelFrame sixteen{4, 1, 16, {0, 5, 10, 15}};
    PanelFrame colour{2, 1, 0, {255, 0, 0, 1, 2, 3}};
    struct Case {
        const PanelFrame& frame;
        std::string file;
        const char* reader;
        std::vector<long> expected;
    };
    const std::string dir = hs_test::MakeTempDir("panel-pictures");
    const Case cases[] = {
        {four, "four.pgm", "pnmtoplainpnm", {9, 1, 255, 0, 85, 170, 255, 255, 170, 85, 0, 170}},
        {four, "four.png", "pngtopnm", {9, 1, 3, 0, 1, 2, 3, 3, 2, 1, 0, 2}},
        // PBM: 1 is black.
        {two, "two.pbm", "pnmtoplainpnm", {9, 2, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        // A 1-bit grey PNG comes back as a PBM too.
        {two, "two.png", "pngtopnm", {9, 2, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {sixteen, "sixteen.png", "pngtopnm", {4, 1, 15, 0, 5, 10, 15}},
        {colour, "colour.png", "pngtopnm", {2, 1, 255, 255, 0, 0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(homescreen::EncodeFrame(c.frame, homescreen::PictureFormatOf(c.file), &bytes, &error)) << error;
        const std::string path = hs_test::WriteFile(dir + "/" + c.file, std::string(bytes.begin(), bytes.end()));
        const std::string reader = std::string(c.reader) == "pngtopnm" ? "pngtopnm " + path + " | pnmtoplainpnm"
                                                                       : std::string(c.reader) + " " + path;
        EXPECT_EQ(NetpbmValues(reader), c.expected) << c.file;
    }
}

TEST(PanelPicture, RefusesWhatTheFormatCannotHold) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(homescreen::EncodeFrame(PanelFrame{1, 1, 4, {0}}, homescreen::PictureFormat::kPbm, &bytes, &error));
    EXPECT_EQ(error, "a PBM picture holds two levels");
    EXPECT_FALSE(
        homescreen::EncodeFrame(PanelFrame{1, 1, 0, {0, 0, 0}}, homescreen::PictureFormat::kPgm, &bytes, &error));
    EXPECT_EQ(error, "a PBM or PGM picture holds grey levels, not colours");
    EXPECT_EQ(homescreen::PictureFormatOf("/a/b.PGM"), homescreen::PictureFormat::kPgm);
    EXPECT_EQ(homescreen::PictureFormatOf("pbm"), homescreen::PictureFormat::kPng);
}

}  // namespace
