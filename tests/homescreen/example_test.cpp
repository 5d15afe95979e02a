// The shipped example renders as the README shows it: both bands, the
// counters of its generated store, the clock face of our own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

// A text's cell in a drawing-log line.
struct Cell {
    int left, top, right, bottom;
};

// The example's store for today and the time pinned to 10:08 today.
struct PinnedExample {
    std::string source = HS_SOURCE_DIR;
    std::string dir, tasks;
    char pinned[32] = {};
};

PinnedExample PrepareExample(const char* name) {
    PinnedExample e;
    setenv("HOMESCREEN_DATA", (e.source + "/examples/data").c_str(), 1);
    std::string error;
    EXPECT_TRUE(hs_test::RegisterPlugins(&error)) << error;
    e.dir = hs_test::MakeTempDir(name);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char day[16];
    std::strftime(e.pinned, sizeof e.pinned, "%Y-%m-%dT10:08", &local);
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    e.tasks = e.dir + "/tasks";
    EXPECT_EQ(std::system(("bash " + e.source + "/examples/make_tasks.sh " + e.tasks + " " + day + " >/dev/null").c_str()),
              0);
    return e;
}

TEST(Example, AtScaleTwoTheScreenIsTwiceAsLargeAndItsFlatAreasAreTheScaleOneFillsDoubled) {
    const PinnedExample e = PrepareExample("example-scale");
    hs_test::Picture pictures[2];
    std::vector<hs_test::DrawCall> calls[2];
    std::vector<Cell> texts;
    std::vector<std::string> hands[2];  // the clock hands' Polygon lines
    for (int scale : {1, 2}) {
        const std::string out = e.dir + "/home" + std::to_string(scale) + ".png";
        const std::string log = e.dir + "/home" + std::to_string(scale) + ".jsonl";
        hs_test::ProcessResult r = hs_test::RunHost({"render", e.source + "/examples/home.xml", "--tasks", e.tasks,
                                                     "--now", e.pinned, "-o", out, "--draw-log", log, "--scale",
                                                     std::to_string(scale)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_TRUE(hs_test::ReadPng(out, &pictures[scale - 1]));
        calls[scale - 1] = hs_test::ReadDrawLog(log);
        std::ifstream in(log);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, "{\"scale\":" + std::to_string(scale) + "}");
        // Texts are measured at each scale (rounded up to layout pixels), so
        // what follows a text may sit a pixel or two apart: their cells are
        // left out of the comparison below.
        while (std::getline(in, line)) {
            if (line.find("\"op\":\"Polygon\"") != std::string::npos) hands[scale - 1].push_back(line);
            Cell r{};
            const size_t at = line.find("\"rect\":[");
            if (line.find("\"op\":\"DrawTextW\"") == std::string::npos || at == std::string::npos) continue;
            if (std::sscanf(line.c_str() + at, "\"rect\":[%d,%d,%d,%d]", &r.left, &r.top, &r.right, &r.bottom) == 4)
                texts.push_back(r);
        }
    }
    const hs_test::Picture &one = pictures[0], &two = pictures[1];
    ASSERT_EQ(two.width, 2 * one.width);
    ASSERT_EQ(two.height, 2 * one.height);
    // The clock's triangles are the same layout points at both scales (the
    // device doubles them); the plug-ins asked for the same calls.
    EXPECT_EQ(hands[0].size(), 4u);
    EXPECT_EQ(hands[0], hands[1]);
    ASSERT_EQ(calls[0].size(), calls[1].size());
    for (size_t i = 0; i < calls[0].size(); ++i) {
        EXPECT_EQ(calls[0][i].op, calls[1][i].op) << i;
        EXPECT_EQ(calls[0][i].text, calls[1][i].text) << i;
    }
    // Outside the texts, where the scale-1 picture is one colour over a 5 x 5
    // neighbourhood (fills, rules, the flat parts of the face), the scale-2 picture has
    // that colour on the pixel's 2 x 2 block.
    int flat = 0;
    for (int y = 2; y + 2 < one.height; ++y)
        for (int x = 2; x + 2 < one.width; ++x) {
            const long colour = one.At(x, y);
            bool inText = false;
            for (const Cell& r : texts) inText = inText || (x >= r.left - 2 && x < r.right + 2 && y >= r.top && y < r.bottom);
            if (inText) continue;
            bool uniform = true;
            for (int dy = -2; dy <= 2 && uniform; ++dy)
                for (int dx = -2; dx <= 2 && uniform; ++dx) uniform = one.At(x + dx, y + dy) == colour;
            if (!uniform) continue;
            ++flat;
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(two.At(2 * x + k % 2, 2 * y + k / 2), colour) << x << "," << y;
        }
    EXPECT_GT(flat, one.width * one.height / 3);
    // The clock face's dial and the band's bottom rule are there, doubled.
    EXPECT_EQ(two.At(2 * 38, 2 * 170), 0xFAFAFF);
    EXPECT_EQ(two.At(2 * 100, 2 * 118), one.At(100, 118));
    EXPECT_EQ(two.At(2 * 100 + 1, 2 * 118 + 1), one.At(100, 118));
}

// The example ships its pictures for scale 2: at that scale its three icons
// come from 32-pixel pictures (the icon file's entry, the GIFs' @2x) and its
// face from the 128-pixel one, each into the layout size it has at scale 1.
TEST(Example, AtScaleTwoItsIconsAndFaceComeFromTheirDensePictures) {
    const PinnedExample e = PrepareExample("example-dense");
    for (int scale : {1, 2}) {
        const std::string log = e.dir + "/home" + std::to_string(scale) + ".jsonl";
        hs_test::ProcessResult r = hs_test::RunHost({"render", e.source + "/examples/home.xml", "--tasks", e.tasks,
                                                     "--now", e.pinned, "-o", e.dir + "/home.png", "--draw-log", log,
                                                     "--scale", std::to_string(scale)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> blits;  // dest and source size of each picture drawn
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            if (line.find("\"op\":\"TransparentImage\"") == std::string::npos) continue;
            const size_t dest = line.find("\"dest\":"), size = line.find("\"srcSize\":");
            ASSERT_NE(dest, std::string::npos) << line;
            ASSERT_NE(size, std::string::npos) << line;
            blits.push_back(line.substr(dest, line.find(']', dest) - dest + 1) + " " +
                            line.substr(size, line.find(']', size) - size + 1));
        }
        const std::string icon = scale == 2 ? "[32,32]" : "[16,16]";
        const std::string face = scale == 2 ? "[128,128]" : "[64,64]";
        ASSERT_EQ(blits.size(), 4u) << scale;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NE(blits[i].find(",16,16] \"srcSize\":" + icon), std::string::npos) << scale << ": " << blits[i];
        }
        EXPECT_EQ(blits[3], "\"dest\":[6,123,64,64] \"srcSize\":" + face) << scale;
    }
}

TEST(Example, RendersBothBandsWithItsStoreIconsAndFace) {
    const PinnedExample e = PrepareExample("example");
    const std::string &source = e.source, &dir = e.dir, &tasks = e.tasks;
    const char* pinned = e.pinned;
    const std::string out = dir + "/home.png", log = dir + "/home.jsonl";
    hs_test::ProcessResult r = hs_test::RunHost({"render", source + "/examples/home.xml", "--tasks", tasks, "--now",
                                                 pinned, "-o", out, "--draw-log", log});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    hs_test::Picture p;
    ASSERT_TRUE(hs_test::ReadPng(out, &p));
    EXPECT_EQ(p.width, 240);
    EXPECT_EQ(p.height, 119 + 94);

    const auto calls = hs_test::ReadDrawLog(log);
    const auto tasksTexts = hs_test::TextsOfBand(calls, 0);
    // Six pending, two due today (by their titles), one tomorrow, the next
    // appointment, one overdue.
    ASSERT_EQ(tasksTexts.size(), 16u);
    EXPECT_EQ(std::vector<std::string>(tasksTexts.begin(), tasksTexts.begin() + 8),
              (std::vector<std::string>{"6 tasks", " pending", "2", " due today, ", "1", " tomorrow", "Call the garage",
                                        "Water the plants"}));
    EXPECT_TRUE(tasksTexts[8] == "14:30" || tasksTexts[8] == "2:30\u202fPM" || tasksTexts[8] == "2:30 PM")
        << tasksTexts[8] << ": the time of today's appointment in the locale's short form";
    EXPECT_EQ(std::vector<std::string>(tasksTexts.begin() + 9, tasksTexts.end()),
              (std::vector<std::string>{"Optician", ", ", "High Street 12", "1", " overdue", ": ",
                                        "Return library books"}));
    int icons = 0, face = 0;
    for (const auto& c : calls) {
        if (c.op != "TransparentImage") continue;
        icons += c.band == 0;
        face += c.band == 1;
    }
    EXPECT_EQ(icons, 3) << "the ICO and the two GIFs";
    EXPECT_EQ(face, 1);
    const auto clockTexts = hs_test::TextsOfBand(calls, 1);
    ASSERT_EQ(clockTexts.size(), 3u);
    EXPECT_EQ(clockTexts[0], "10:08");
    EXPECT_EQ(clockTexts[1].front(), '@');

    // The face's magenta ground is left out; its dial shows, below the hands.
    EXPECT_EQ(p.At(6, 123), 0xF4F6FA);
    EXPECT_EQ(p.At(38, 170), 0xFAFAFF);
}

// The README's command, from the build tree with nothing set: the build's
// own registry gets the build's plug-ins, and the example's pictures are
// found after the (here empty) data folders of the machine.
TEST(Example, RunsFromTheBuildTreeWithNothingSet) {
    const std::string source = HS_SOURCE_DIR;
    const std::string dir = hs_test::MakeTempDir("example-fresh");
    const std::string tasks = dir + "/tasks";
    ASSERT_EQ(std::system(("bash " + source + "/examples/make_tasks.sh " + tasks + " >/dev/null").c_str()), 0);
    const std::string savedRegistry = getenv("HOMESCREEN_REGISTRY"), savedData = getenv("HOMESCREEN_DATA");
    unsetenv("HOMESCREEN_REGISTRY");
    unsetenv("HOMESCREEN_DATA");
    const std::string layout = source + "/examples/home.xml";
    const hs_test::ProcessResult checked = hs_test::RunHost({"check", layout, "--tasks", tasks});
    const hs_test::ProcessResult rendered = hs_test::RunHost({"render", layout, "--tasks", tasks, "-o", dir + "/home.png"});
    setenv("HOMESCREEN_REGISTRY", savedRegistry.c_str(), 1);
    setenv("HOMESCREEN_DATA", savedData.c_str(), 1);
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out, layout + ": no problems\n");
    EXPECT_EQ(rendered.exitCode, 0) << rendered.err;
    EXPECT_EQ(rendered.err, "");
}

}  // namespace
