/*
 * Runs the built pximage program through a shell and judges it by what a user would see: exit
 * status, stdout and stderr. Pictures are either assembled in memory and written to a temporary
 * file, or taken from the data directories the build names. For convert, two tests read the output
 * back with libpng and compare pixels; the others look at JSON or messages. The statuses expected
 * follow the tool's main: 0 for success, 1 for a picture that cannot be loaded or drawn, 2 for a
 * command line it cannot parse.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <png.h>

#include "tests/support/fixtures.h"
#include "tests/support/gdi_probe.h"

using namespace fixtures;

namespace {

struct ToolRun {
    // The tool's own exit code, or -1 when it did not exit normally, for instance when a signal
    // ended it; no expected status matches that.
    int status;
    std::string out, err;
};

// Passes args to the shell as they stand, so spaces separate arguments and nothing is quoted. The
// pipe carries only stdout, which is why stderr is sent to a file and read back.
ToolRun Pximage(const std::string& args) {
    std::string errFile = hs_test::MakeTempDir("stderr") + "/err.txt";
    std::string command = std::string(HS_BIN_DIR) + "/pximage " + args + " 2>" + errFile;
    ToolRun r;
    FILE* p = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    // Waits for the tool to end, so this has to come before errFile is read; otherwise the last
    // message could be absent.
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = hs_test::ReadFile(errFile);
    return r;
}

// A 3 x 2 GIF: top row 1 2 3, bottom row 3 1 0, with index 3 transparent.
std::string TransparentGif() {
    // The Loop count 5, the delay 25 and the transparent index 3 come back as loops, delay and
    // transIndex in InfoIsJson. Index 3 has the colour 9, 9, 9, distinct from the others, so
    // transColor must read #090909.
    Bytes gif = GifBuilder(3, 2, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}})
                    .Loop(5)
                    .Control(0x01, 25, 3)
                    .Image(0, 0, 3, 2, {1, 2, 3, 3, 1, 0})
                    .Finish();
    return probe::TempFile("sprite.gif", gif);
}

// The RGBA of a PNG the tool wrote, top row first; empty when it does not read.
std::vector<uint8_t> ReadPng(const std::string& path, uint32_t& width, uint32_t& height) {
    // libpng's simplified API wants the struct zeroed and its version set before the first call.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: 3 x 2 in RGBA gives 24 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
    // The outputs are written only on success, so the zeros callers start with remain after a
    // failed read.
    width = image.width;
    height = image.height;
    return rgba;
}

}  // namespace

TEST(PximageTool, InfoIsJson) {
    ToolRun r = Pximage("info " + TransparentGif());
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole output is compared, so field order and the final newline count too. The colour
    // table has four entries, yet the expected depth is 4 bits and colors is 16.
    EXPECT_EQ(r.out,
              "{\"type\":\"gif\",\"width\":3,\"height\":2,\"bpp\":4,\"colors\":16,\"frames\":1,\"frame\":0,"
              "\"transIndex\":3,\"transColor\":\"#090909\",\"delay\":25,\"loops\":5,\"loaded\":true,\"error\":\"\"}\n");
}

TEST(PximageTool, ConvertLeavesOutWhatDrawLeavesOut) {
    std::string png = hs_test::MakeTempDir("out") + "/sprite.png";
    ToolRun r = Pximage("convert " + TransparentGif() + " " + png);
    ASSERT_EQ(r.status, 0) << r.err;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba = ReadPng(png, width, height);
    ASSERT_EQ(width, 3u);
    ASSERT_EQ(height, 2u);
    // Four channels of one pixel, y counted from the top: px(2, 1) starts at byte (1 * 3 + 2) * 4
    // = 20. The size assertions above must hold first, or the iterators would run past the data.
    auto px = [&](int x, int y) { return std::vector<int>(rgba.begin() + (y * 3 + x) * 4, rgba.begin() + (y * 3 + x) * 4 + 4); };
    EXPECT_EQ(px(0, 0), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(px(1, 0), (std::vector<int>{0, 0, 255, 255}));
    // A pixel Draw leaves out is 0 over black and 255 over white, so Convert computes 255 - (765 +
    // 1) / 3 = 0 for its alpha. A drawn pixel is the same in both and gets 255.
    EXPECT_EQ(px(2, 0)[3], 0);  // index 3: transparent
    EXPECT_EQ(px(0, 1)[3], 0);
    EXPECT_EQ(px(2, 1), (std::vector<int>{255, 0, 0, 255}));
}

// What convert writes for an icon with alpha: its own pixels, the alpha
// recovered from the drawings over black and over white.
TEST(PximageTool, ConvertRecoversTheAlphaOfAPng) {
    std::string png = hs_test::MakeTempDir("out") + "/icon.png";
    ToolRun r = Pximage("convert " + std::string(HS_TEST_DATA_DIR) + "/png/icon_alpha_4x4.png " + png);
    ASSERT_EQ(r.status, 0) << r.err;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba = ReadPng(png, width, height);
    EXPECT_EQ(width, 4u);
    std::string want = hs_test::ReadFile(std::string(HS_TEST_DATA_DIR) + "/png/icon_alpha_4x4.rgba");
    // Must stop the test on a mismatch, since the loop uses one index for both buffers. It also
    // covers the height, which has no check of its own.
    ASSERT_EQ(rgba.size(), want.size());
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // The cast matters where char is signed: a stored alpha of 200 would otherwise read as
        // -56. Convert divides by alpha, so at 64 an error of one in the black drawing grows to
        // 255 / 64, about 4, which is the colour tolerance below.
        const int alpha = uint8_t(want[i + 3]);
        EXPECT_NEAR(rgba[i + 3], alpha, 1) << i / 4;
        // Colours are recovered only as well as the alpha lets them.
        for (int k = 0; alpha >= 64 && k < 3; ++k) EXPECT_NEAR(rgba[i + k], uint8_t(want[i + k]), 4) << i / 4;
    }
}

TEST(PximageTool, FailuresExitNonZeroWithTheReason) {
    // The stray 0 byte sits where a block should begin. The load fails, but info prints its JSON
    // before it checks the result, so both streams have something to test.
    Bytes bad = GifBuilder(2, 1, {{0, 0, 0}, {1, 1, 1}}).Raw({0x00}).Image(0, 0, 2, 1, {0, 1}).Finish();
    std::string path = probe::TempFile("stray.gif", bad);
    ToolRun r = Pximage("info " + path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("DEF 1"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"loaded\":false"), std::string::npos) << r.out;

    // Words found by reopening the file come first, with the library's "Null File Handle" in
    // brackets; both parts are checked.
    ToolRun missing = Pximage("convert /no/such/file.gif /tmp/never.png");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Null File Handle"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("/no/such/file.gif: No such file or directory"), std::string::npos) << missing.err;

    // The GIF has one frame, so 0 is the only valid number.
    ToolRun frame = Pximage("info " + TransparentGif() + " --frame 4");
    EXPECT_EQ(frame.status, 1);

    // The type is chosen from the name before anything is opened, so no such file is needed.
    EXPECT_EQ(Pximage("info picture.svg").status, 1);

    // The platform decoder's own reason follows the library's text.
    Bytes rleCut = MakeBmp({4, 2, 8, 1, {0, 0xFFFFFF}, {}, {2, 1, 0}});
    // The RLE data holds one run, two pixels of index 1, then a lone 0 that starts an escape
    // without its second byte.
    ToolRun bmp = Pximage("info " + probe::TempFile("cut.bmp", rleCut));
    EXPECT_EQ(bmp.status, 1);
    EXPECT_NE(bmp.err.find("SHLoadDIBitmap returned NULL: BMP RLE data truncated"), std::string::npos) << bmp.err;

    // A picture that decodes but is too wide to draw names the limit.
    Bytes wide = GifBuilder(65535, 1, {{0, 0, 0}, {255, 255, 255}}).Image(0, 0, 65535, 1, Bytes(65535, 1)).Finish();
    // Here Load succeeds and Draw fails, so the text comes from Convert, which appends the image's
    // last error.
    ToolRun tooWide = Pximage("convert " + probe::TempFile("wide.gif", wide) + " " +
                              hs_test::MakeTempDir("out") + "/wide.png");
    EXPECT_EQ(tooWide.status, 1);
    EXPECT_NE(tooWide.err.find("65535 x 1 pixels, larger than the drawing surface limit of 16384 x 16384"),
              std::string::npos)
        << tooWide.err;
    // Both fail in ParseArguments, before x.gif is looked for: one on the unknown command, the
    // other on a number that is not one.
    EXPECT_EQ(Pximage("frobnicate x.gif").status, 2);
    EXPECT_EQ(Pximage("info x.gif --frame seven").status, 2);
}

// A load that fails is one line that says what is wrong in words; the
// library's own text follows in brackets where it adds something.
TEST(PximageTool, SaysWhatIsWrongInWords) {
    const std::string data = std::string(HS_SOURCE_DIR) + "/tests/data/";
    struct Case {
        std::string file;
        // Begins with a space because it is appended straight after the paths.
        const char* options;
        std::string line;  // after "pximage: FILE: "
    } cases[] = {
        {"gif/animation_3frames.gif", " --frame 3", "frame 3: the picture has 3 frames (0 to 2)"},
        {"gif/interlaced_9rows.gif", " --frame -1", "frame -1: the picture has 1 frame (0)"},
        {"ico/two_sizes_4bit.ico", " --frame 2", "frame 2: the picture has 2 frames (0 to 1)"},
        {"ico/two_sizes_4bit.ico", " --size 24",
         "no entry 24 pixels wide; the entries are 16 (frame 0) and 32 (frame 1) pixels wide: pick one with --size or "
         "--frame"},
        {"jpeg/truncated_gradient.jpg", "",
         "the picture does not decode (the image library says: DecompressImageIndirect returned an error. JPEG: "
         "premature end of data)"},
    };
    for (const Case& c : cases) {
        const std::string path = data + c.file;
        for (const char* command : {"info ", "convert "}) {
            // Only convert takes an output path; a second path given to info would be a usage
            // error with status 2.
            const std::string out = std::string(command) == "convert " ? " " + hs_test::MakeTempDir("words") + "/o.png" : "";
            ToolRun r = Pximage(command + path + out + c.options);
            EXPECT_EQ(r.status, 1) << c.file << c.options;
            // Equality, not a search, so a second line on stderr or a bracketed library text that
            // adds nothing would fail here.
            EXPECT_EQ(r.err, "pximage: " + path + ": " + c.line + "\n") << command << c.file << c.options;
        }
    }
}

// The fixture files kept in tests/data, as a user would look at them.
TEST(PximageTool, FixtureFilesAsTheToolShowsThem) {
    struct Case {
        // The path below tests/data, followed by any options.
        const char* args;
        int status;
        std::vector<const char*> fields;  // parts of the JSON, or of stderr when the load fails
    } cases[] = {
        {"gif/animation_3frames.gif --frame 2", 0, {"\"width\":12", "\"frames\":3", "\"delay\":30", "\"loops\":5", "\"transIndex\":3"}},
        {"gif/interlaced_9rows.gif", 0, {"\"width\":9", "\"height\":9", "\"bpp\":4"}},
        {"gif/canvas_no_global_table.gif", 0, {"\"width\":20", "\"height\":20", "\"bpp\":24", "\"transIndex\":0"}},
        {"gif/offscreen_frame.gif", 0, {"\"frames\":2", "\"width\":4", "\"height\":4"}},
        {"gif/frame_one_row_past_screen.gif", 0, {"\"frames\":1", "\"width\":4", "\"height\":3"}},
        {"gif/zero_screen.gif", 0, {"\"width\":4", "\"height\":4"}},
        {"ico/short_palette_8bit.ico --size 4", 0, {"\"bpp\":8", "\"transIndex\":16"}},
        {"ico/two_sizes_4bit.ico --size 32", 0, {"\"width\":32", "\"bpp\":4", "\"transIndex\":15"}},
        {"ico/truecolor_24_32.ico --size 16", 0, {"\"bpp\":24", "\"transIndex\":0", "\"transColor\":\"#FF00FF\""}},
        {"ico/truecolor_24_32.ico", 0, {"\"width\":16", "\"frame\":0", "\"bpp\":24"}},  // size 0: the first entry
        {"bmp/rle8.bmp", 0, {"\"type\":\"bmp\"", "\"width\":4", "\"bpp\":8", "\"colors\":256"}},
        {"bmp/rle4.bmp", 0, {"\"bpp\":4"}},
        {"bmp/rgb16_565.bmp", 0, {"\"bpp\":24", "\"colors\":0"}},
        {"bmp/topdown_8bit.bmp", 0, {"\"height\":2"}},
        {"bmp/rle8_run_overflows_row.bmp", 0, {"\"width\":4", "\"bpp\":8"}},
        {"bmp/rle8_odd_width_imagemagick.bmp", 0, {"\"width\":7", "\"height\":3"}},
        {"jpeg/gradient_24x16.jpg", 0, {"\"type\":\"jpeg\"", "\"width\":24", "\"height\":16", "\"bpp\":32"}},
        {"jpeg/truncated_gradient.jpg", 1, {"DecompressImageIndirect returned an error. JPEG: premature end of data"}},
        {"png/icon_alpha_4x4.png", 0, {"\"type\":\"png\"", "\"width\":4", "\"bpp\":32"}},
        {"png/opaque_3x2.png", 0, {"\"type\":\"png\"", "\"width\":3", "\"height\":2"}},
        {"pe/two_groups_pe32.exe --size 16", 0, {"\"type\":\"icon-resource\"", "\"width\":16"}},
        {"pe/two_groups_pe64.dll --frame 1", 0, {"\"width\":32", "\"frame\":1"}},
    };
    for (const auto& c : cases) {
        ToolRun r = Pximage("info " + std::string(HS_SOURCE_DIR) + "/tests/data/" + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out << r.err;
        // A failed load still prints JSON on stdout, but its fields are looked for in stderr,
        // where the reason is given.
        const std::string& where = c.status == 0 ? r.out : r.err;
        for (const char* field : c.fields) EXPECT_NE(where.find(field), std::string::npos) << c.args << ": " << where;
    }
    // Checks the status alone: 0 means that the load, both drawings and the PNG write succeeded,
    // as a failure in one of them returns 1.
    std::string png = hs_test::MakeTempDir("pe") + "/icon.png";
    EXPECT_EQ(Pximage("convert " + std::string(HS_SOURCE_DIR) + "/tests/data/pe/two_groups_pe32.exe " + png).status, 0);
}
