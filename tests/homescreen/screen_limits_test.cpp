// A screen too high for its scale: render, run and check refuse it in one
// line that names the limit the scale leaves, the scale and the size asked.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

constexpr const char* kProbe = "{7E57C1A5-0000-4000-8000-00000000F00D}";

std::string ProbeLayout(const std::vector<int>& heights) {
    std::string text = "<home bgcolor='#101010'><scheme/><default/>";
    for (int h : heights)
        text += std::string("<plugin clsid='") + kProbe + "' height='" + std::to_string(h) + "' color='#FFFFFF'/>";
    return text + "</home>";
}

class ScreenLimits : public ::testing::Test {
protected:
    void SetUp() override {
        dir = hs_test::MakeTempDir("limits");
        setenv("HS_PROBE_LOG", (dir + "/probe.log").c_str(), 1);
        const hs_test::ProcessResult r =
            hs_test::RunHost({"register", std::string(HS_BIN_DIR) + "/hs_probe_plugin.so"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        layout = dir + "/home.xml";
        out = dir + "/out.png";
    }
    std::string dir, layout, out;
};

TEST_F(ScreenLimits, TooHighForTheScaleNamesTheLimitAndTheScale) {
    struct Case {
        std::vector<int> heights;
        const char* scale;
        const char* refusal;  // null: it fits
    };
    const Case cases[] = {
        {{4096, 4096},
         "3",
         "the bands are more than 5461 pixels high in all at --scale 3: their 8192 pixels are 24576 device pixels, "
         "and a screen is at most 16384"},
        {{4096, 1366},
         "3",
         "the bands are more than 5461 pixels high in all at --scale 3: their 5462 pixels are 16386 device pixels, "
         "and a screen is at most 16384"},
        {{4096, 1365}, "3", nullptr},
        {{4096, 1}, "4", "the bands are more than 4096 pixels high in all at --scale 4"},
        {{4096, 4096, 4096, 4096, 1}, "1", "the bands are more than 16384 pixels high in all"},
    };
    for (const Case& c : cases) {
        hs_test::WriteFile(layout, ProbeLayout(c.heights));
        // A narrow screen keeps the pictures that fit small.
        const hs_test::ProcessResult rendered =
            hs_test::RunHost({"render", layout, "-o", out, "--width", "1", "--scale", c.scale});
        if (!c.refusal) {
            EXPECT_EQ(rendered.exitCode, 0) << rendered.err;
            continue;
        }
        const std::string line = "homescreen: " + layout + ": " + c.refusal;
        EXPECT_EQ(rendered.exitCode, 1) << rendered.err;
        EXPECT_EQ(rendered.err.rfind(line, 0), 0u) << rendered.err;
    }
}

// A band whose plug-in offers no check takes its height attribute in check,
// as the plug-ins that say nothing read it, so check refuses at --scale what
// render refuses; a band of no known height is said once.
TEST_F(ScreenLimits, CheckTakesTheHeightOfBandsWithoutACheck) {
    struct Case {
        std::string layout;
        const char* scale;
        std::string err;  // what check says on stderr
    };
    const std::string tooHigh =
        "the bands are more than 5461 pixels high in all at --scale 3: their 8192 pixels are "
        "24576 device pixels, and a screen is at most 16384";
    const std::string unheighted = std::string("<plugin clsid='") + kProbe + "' color='#FFFFFF'/>";
    const std::string unknown = std::string("the height of plugin 2 ") + kProbe +
                                " and 1 other band is not known to check (its plug-in does not say it, and no height "
                                "attribute gives it): the screen at --scale 2 is checked without it";
    const Case cases[] = {
        {ProbeLayout({4096, 4096}), "3", tooHigh},
        {ProbeLayout({4096, 1365}), "3", ""},
        {"<home><scheme/><default/><plugin clsid='" + std::string(kProbe) + "' height='100'/>" + unheighted +
             unheighted + "</home>",
         "2", unknown},
        {"<home><scheme/><default/>" + unheighted + "</home>", "1", ""},
    };
    for (const Case& c : cases) {
        hs_test::WriteFile(layout, c.layout);
        const hs_test::ProcessResult checked = hs_test::RunHost({"check", layout, "--scale", c.scale});
        EXPECT_EQ(checked.err, c.err.empty() ? "" : "homescreen: " + layout + ": " + c.err + "\n") << c.layout;
        if (!c.err.empty() && c.err == tooHigh) EXPECT_EQ(checked.exitCode, 1);
    }
}

// check knows the heights that the bands' own checks read, as the plug-ins
// will, and refuses at its --scale what render refuses, in render's words.
TEST(ScreenLimitsCheck, CheckTakesTheScaleAndRefusesWhatRenderRefuses) {
    std::string error;
    ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
    const std::string dir = hs_test::MakeTempDir("limits-check");
    const std::string band = std::string("<plugin clsid='") + hs_test::kTasksClsid + "' height='4096'/>";
    const std::string clock = std::string("<plugin clsid='") + hs_test::kClockClsid + "' height='4096'/>";
    const std::string layout =
        hs_test::WriteFile(dir + "/home.xml", "<home><scheme/><default/>" + band + clock + "</home>");
    const std::string line = "homescreen: " + layout +
                             ": the bands are more than 5461 pixels high in all at --scale 3: their 8192 pixels are "
                             "24576 device pixels, and a screen is at most 16384\n";
    const hs_test::ProcessResult at3 = hs_test::RunHost({"check", layout, "--scale", "3"});
    EXPECT_EQ(at3.exitCode, 1) << at3.err;
    EXPECT_EQ(at3.err, line) << at3.out;
    const hs_test::ProcessResult at2 = hs_test::RunHost({"check", layout, "--scale=2"});
    EXPECT_EQ(at2.err, "") << "8192 pixels fit at --scale 2";
}

}  // namespace
