// A see-through screen (bgcolor="transparent" on the layout's root, or
// --transparent): what a band fills is opaque, what no band paints shows
// the backdrop, and `render` writes the alpha into an RGBA PNG.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

using hs_test::Picture;

constexpr long kScreen = 0xE0E0E0;

// The tasks band is 30 high with its own fill; the clock band below it 50
// high, unfilled, its hands in the 48 pixels at its left, texts from x=60
// and a black rule on its last row.
std::string Layout(const std::string& bgcolor) {
    return "<home bgcolor='" + bgcolor +
           "'><scheme><color name='COLOR_HOMETEXT' value='#FFFFFF'/></scheme>"
           "<default font-face='DejaVu Sans' font-size='12' padding-left='2'/>"
           "<plugin clsid='" +
           std::string(hs_test::kTasksClsid) +
           "' height='30'>"
           "<background bgcolor='#204080'/><label><pendingTasks/> open</label></plugin>"
           "<plugin clsid='" +
           hs_test::kClockClsid +
           "' height='50' font-size='12'>"
           "<analogueclock hand-center='24,24' radius='20'/><clock mode='24' x='60' y='2'/><internetTime mode='1' "
           "x='60' y='20'/></plugin>"
           "</home>";
}

// The colour type in the PNG's header: 2 for RGB, 6 for RGBA.
int PngColourType(const std::string& path) {
    const std::string bytes = hs_test::ReadFile(path);
    return bytes.size() > 25 ? static_cast<unsigned char>(bytes[25]) : -1;
}

int AlphaAt(const Picture& p, int x, int y) { return p.rgba[(static_cast<size_t>(y) * p.width + x) * 4 + 3]; }

class Transparent : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        std::string error;
        ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
        dir = hs_test::MakeTempDir("transparent");
        store = hs_test::WriteFile(dir + "/tasks.ics", hs_test::Calendar({hs_test::Todo("a", "20261222")}));
        opaque = hs_test::WriteFile(dir + "/opaque.xml", Layout("#E0E0E0"));
        seeThrough = hs_test::WriteFile(dir + "/see-through.xml", Layout("transparent"));
    }

    // The picture of a render of the layout, and its drawing log's lines.
    // `alpha`: whether the PNG is to be RGBA.
    void Render(const std::string& layout, const std::vector<std::string>& extra, Picture* p, size_t* logLines,
                bool alpha = true) {
        const std::string out = dir + "/out.png", log = dir + "/draw.jsonl";
        std::vector<std::string> args = {"render",           layout,    "-o",  out,          "--now",
                                         "2026-12-22T09:41", "--tasks", store, "--draw-log", log};
        args.insert(args.end(), extra.begin(), extra.end());
        const hs_test::ProcessResult r = hs_test::RunHost(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(PngColourType(out), alpha ? 6 : 2) << "an RGBA PNG exactly when the screen is see-through";
        ASSERT_TRUE(hs_test::ReadPng(out, p));
        *logLines = hs_test::ReadDrawLog(log).size();
    }

    std::string dir, store, opaque, seeThrough;
};

TEST_F(Transparent, BandsFillsAreOpaqueAndTheRestShowsThrough) {
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(std::string("--scale ") + scale);
        const int n = std::atoi(scale);
        Picture solid, root, flag;
        size_t solidLines = 0, rootLines = 0, flagLines = 0;
        ASSERT_NO_FATAL_FAILURE(Render(opaque, {"--scale", scale}, &solid, &solidLines, false));
        ASSERT_NO_FATAL_FAILURE(Render(seeThrough, {"--scale", scale}, &root, &rootLines));
        ASSERT_NO_FATAL_FAILURE(Render(opaque, {"--scale", scale, "--transparent"}, &flag, &flagLines));

        EXPECT_EQ(solid.At(230 * n, 40 * n), kScreen) << "without it, the layout's colour as before";
        EXPECT_EQ(root.At(230 * n, 15 * n), 0x204080) << "the tasks band's fill";
        EXPECT_EQ(AlphaAt(root, 230 * n, 15 * n), 255);
        EXPECT_EQ(AlphaAt(root, 230 * n, 40 * n), 0) << "where the clock band paints nothing";
        EXPECT_EQ(root.At(120 * n, 79 * n), 0x000000) << "the clock's rule";
        EXPECT_EQ(AlphaAt(root, 120 * n, 79 * n), 255);
        // Whatever colour the layout gives, the flag makes it see-through
        // alike; each band's calls reach the log once, as without it.
        EXPECT_TRUE(flag.rgba == root.rgba);
        EXPECT_EQ(rootLines, solidLines);
        EXPECT_EQ(flagLines, solidLines);

        // Laid over the layout's colour, the see-through picture is the
        // opaque one, the edges of the texts included (to rounding).
        ASSERT_EQ(root.rgba.size(), solid.rgba.size());
        int worst = 0, partial = 0;
        for (size_t i = 0; i < root.rgba.size(); i += 4) {
            const int a = root.rgba[i + 3];
            partial += a > 0 && a < 255;
            for (int c = 0; c < 3; ++c) {
                const int backdrop = (kScreen >> (16 - 8 * c)) & 0xFF;
                const int over = (root.rgba[i + c] * a + backdrop * (255 - a) + 127) / 255;
                worst = std::max(worst, std::abs(over - solid.rgba[i + c]));
            }
        }
        EXPECT_LE(worst, 2);
        EXPECT_GT(partial, 0) << "the texts' edges are partly see-through";
    }
}

TEST_F(Transparent, A16BitScreenHasNoAlphaAndShowsWhite) {
    Picture p;
    size_t lines = 0;
    ASSERT_NO_FATAL_FAILURE(Render(seeThrough, {"--depth", "16"}, &p, &lines, false));
    EXPECT_EQ(p.At(230, 40), 0xFFFFFF) << "the colour of a layout that names none";
}

TEST_F(Transparent, CheckAcceptsItOnTheRootAsAColour) {
    const hs_test::ProcessResult clean = hs_test::RunHost({"check", seeThrough, "--tasks", store});
    EXPECT_EQ(clean.exitCode, 0) << clean.out << clean.err;
    EXPECT_EQ(clean.out, seeThrough + ": no problems\n");
    const std::string wrong = hs_test::WriteFile(dir + "/wrong.xml", Layout("clear"));
    const hs_test::ProcessResult r = hs_test::RunHost({"check", wrong, "--tasks", store});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("bgcolor 'clear' is not a colour of the form #RRGGBB, nor transparent"), std::string::npos)
        << r.err;
}

// A live screen repaints one band at a time: that band's pixels take their
// alpha anew, and the others keep theirs.
TEST_F(Transparent, ABandRepaintedAloneKeepsTheScreenSeeThrough) {
    const std::string out = dir + "/live.png", log = dir + "/draw.jsonl";
    hs_test::HostProcess host({"run", seeThrough, "-o", out, "--tasks", store, "--draw-log", log, "--interval", "50",
                               "--now", "2026-12-22T09:41"});
    auto counted = [&](const std::string& count) {
        const std::vector<std::string> texts = hs_test::TextsOfBand(hs_test::ReadDrawLog(log), 0);
        return std::find(texts.begin(), texts.end(), count) != texts.end();
    };
    ASSERT_TRUE(hs_test::Eventually(30000, [&] { return counted("1"); })) << hs_test::ReadFile(log);
    hs_test::WriteFile(store, hs_test::Calendar({hs_test::Todo("a", "20261222"), hs_test::Todo("b", "")}));
    ASSERT_TRUE(hs_test::Eventually(30000, [&] { return counted("2"); })) << hs_test::ReadFile(log);
    Picture p;
    ASSERT_TRUE(hs_test::ReadPng(out, &p));
    EXPECT_EQ(p.At(230, 15), 0x204080);
    EXPECT_EQ(AlphaAt(p, 230, 15), 255);
    EXPECT_EQ(AlphaAt(p, 230, 40), 0);
    host.Signal(SIGTERM);
    const hs_test::ProcessResult r = host.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

}  // namespace
