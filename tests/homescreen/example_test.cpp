// The shipped example renders as the README shows it: both bands, the
// counters of its generated store, the clock face of our own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <string>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

TEST(Example, RendersBothBandsWithItsStoreIconsAndFace) {
    const std::string source = HS_SOURCE_DIR;
    setenv("HOMESCREEN_DATA", (source + "/examples/data").c_str(), 1);
    std::string error;
    ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
    const std::string dir = hs_test::MakeTempDir("example");
    // Today at 10:08, and the store's dates made for that same day.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char pinned[32], day[16];
    std::strftime(pinned, sizeof pinned, "%Y-%m-%dT10:08", &local);
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    const std::string tasks = dir + "/tasks";
    ASSERT_EQ(std::system(("bash " + source + "/examples/make_tasks.sh " + tasks + " " + day + " >/dev/null").c_str()), 0);

    const std::string out = dir + "/home.png", log = dir + "/home.jsonl";
    hs_test::ProcessResult r = hs_test::RunHost({"render", source + "/examples/home.xml", "--tasks", tasks, "--now",
                                                 pinned, "-o", out, "--draw-log", log});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    hs_test::Picture p;
    ASSERT_TRUE(hs_test::ReadPng(out, &p));
    EXPECT_EQ(p.width, 240);
    EXPECT_EQ(p.height, 62 + 94);

    const auto calls = hs_test::ReadDrawLog(log);
    const auto tasksTexts = hs_test::TextsOfBand(calls, 0);
    // Six pending, two due today, one tomorrow, one overdue.
    EXPECT_EQ(tasksTexts, (std::vector<std::string>{"6", " tasks", " pending", "2", " due today, ", "1", " tomorrow",
                                                    "1", " overdue"}));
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
    EXPECT_EQ(p.At(6, 66), 0xF4F6FA);
    EXPECT_EQ(p.At(38, 113), 0xFAFAFF);
}

}  // namespace
