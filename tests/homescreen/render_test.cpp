// Rendering through the built host with both plug-ins: band stacking,
// heights, the selected look, the counters of the first pass over the
// store, the clock's texts, and what a failing band leaves.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/base/wide_string.h"
#include "tests/support/pe_fixture.h"
#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

using hs_test::Picture;

// Pinned: Tuesday 22 December 2026, 09:41 local time (UTC here).
constexpr const char* kNow = "2026-12-22T09:41";

// The tasks band is 30 high with its own fill in each state; the clock band
// 50 high, unfilled, with its one-pixel black rule at the bottom.
std::string Layout(const std::string& extraBands = "", bool withScheme = true) {
    return std::string("<home bgcolor='#E0E0E0'>") +
           (withScheme ? "<scheme><color name='COLOR_HOMETEXT' value='#FFFFFF'/></scheme>" : "") +
           "<default font-face='DejaVu Sans' font-size='12' padding-left='2'/>"
           "<plugin clsid='" + hs_test::kTasksClsid + "' height='30'>"
           "<background bgcolor='#204080'><format state='selected' bgcolor='#C04020'/></background>"
           "<label><pendingTasks/>/<completedTasks/> <overdueTasks/> <todaysTasks/> <tomorrowsTasks/></label>"
           "</plugin>" +
           extraBands +
           "<plugin clsid='" + hs_test::kClockClsid + "' height='50' font-size='12'>"
           "<clock mode='24' x='60' y='2'/><internetTime mode='1' x='60' y='20'/></plugin>"
           "</home>";
}

class Render : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        std::string error;
        ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
        dir = hs_test::MakeTempDir("render");
        store = hs_test::WriteFile(
            dir + "/tasks.ics",
            hs_test::Calendar({hs_test::Todo("a", "20261222"), hs_test::Todo("b", "20261222"),
                               hs_test::Todo("c", "20261223"), hs_test::Todo("d", "20261219"),
                               hs_test::Todo("e", ""), hs_test::Todo("f", "20261221", true)}));
        layout = hs_test::WriteFile(dir + "/home.xml", Layout());
        out = dir + "/out.png";
        log = dir + "/draw.jsonl";
    }

    hs_test::ProcessResult RenderWith(std::vector<std::string> extra) {
        // Quiet: these layouts keep a few of an author's mistakes on purpose.
        std::vector<std::string> args = {"render", layout, "-o", out, "--now", kNow, "--tasks", store,
                                         "--draw-log", log, "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        return hs_test::RunHost(args);
    }

    std::string dir, store, layout, out, log;
};

TEST_F(Render, StacksBandsAtTheirHeightsWithTheFirstCounts) {
    hs_test::ProcessResult r = RenderWith({});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Picture p;
    ASSERT_TRUE(hs_test::ReadPng(out, &p));
    EXPECT_EQ(p.width, 240);
    EXPECT_EQ(p.height, 80) << "30 + 50, the heights the plug-ins gave";
    EXPECT_EQ(p.At(230, 1), 0x204080) << "the tasks band's own fill, normal state";
    EXPECT_EQ(p.At(230, 29), 0x204080);
    EXPECT_EQ(p.At(230, 30), 0xE0E0E0) << "the clock band starts at 30 and shows the screen";
    EXPECT_EQ(p.At(120, 79), 0x000000) << "the clock's rule on its last row";
    EXPECT_EQ(p.At(120, 78), 0xE0E0E0);

    const std::vector<hs_test::DrawCall> calls = hs_test::ReadDrawLog(log);
    // Five pending (a to e), one completed (f), one overdue (d), two today,
    // one tomorrow: the first pass over the store, not the zeros before it.
    // The blanks between the fields are blank-only texts, which make no node.
    EXPECT_EQ(hs_test::TextsOfBand(calls, 0), (std::vector<std::string>{"5", "/", "1", "1", "2", "1"}));
    EXPECT_EQ(hs_test::TextsOfBand(calls, 1), (std::vector<std::string>{"09:41", "@445"}));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().band, -1) << "the host's own background comes first";
}

TEST_F(Render, TheSelectedBandShowsItsSelectedLook) {
    struct Case {
        const char* select;
        long tasksFill;
    };
    // The clock is not selectable: selecting it selects nothing.
    const Case cases[] = {{"1", 0xC04020}, {"2", 0x204080}, {"0", 0x204080}};
    for (const Case& c : cases) {
        hs_test::ProcessResult r = RenderWith({"--select", c.select});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        Picture p;
        ASSERT_TRUE(hs_test::ReadPng(out, &p));
        EXPECT_EQ(p.At(230, 15), c.tasksFill) << "--select " << c.select;
    }
    hs_test::ProcessResult beyond = RenderWith({"--select", "3"});
    EXPECT_EQ(beyond.exitCode, 1);
    EXPECT_NE(beyond.err.find("--select 3: the layout has 2 plugin elements"), std::string::npos) << beyond.err;
}

TEST_F(Render, SixteenBitScreenAndWidth) {
    hs_test::ProcessResult r = RenderWith({"--depth", "16", "--width", "176"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Picture p;
    ASSERT_TRUE(hs_test::ReadPng(out, &p));
    EXPECT_EQ(p.width, 176);
    EXPECT_EQ(p.height, 80);
    // #204080 through 5-6-5 and back: each channel keeps its top bits.
    const long c = p.At(170, 15);
    EXPECT_EQ(c >> 16 & 0xF8, 0x20);
    EXPECT_EQ(c >> 8 & 0xFC, 0x40);
    EXPECT_EQ(c & 0xF8, 0x80);
}

TEST_F(Render, AScaledScreenTakesTheLargerEntryOfAShortcutsIconFile) {
    // A shortcut whose icon file holds a red 16-pixel and a green 32-pixel
    // image, shown as a small icon at the band's top left corner.
    const std::string data = hs_test::MakeTempDir("scaled-icon-data");
    setenv("HOMESCREEN_DATA", data.c_str(), 1);
    const std::string home = data + "/Home";
    const fixtures::Bytes ico =
        fixtures::IcoFile({fixtures::SolidIconImage(16, 0xFF0000), fixtures::SolidIconImage(32, 0x00FF00)});
    const std::string icon = hs_test::WriteFile(home + "/two.ico", std::string(ico.begin(), ico.end()));
    hs_test::WriteFile(home + "/app.lnk", "8#app?" + icon + ",0\n");
    hs_test::WriteFile(layout, std::string("<home bgcolor='#E0E0E0'>") +
                                   "<scheme><color name='COLOR_HOMETEXT' value='#FFFFFF'/></scheme><default/>"
                                   "<plugin clsid='" + hs_test::kTasksClsid + "' height='20'>"
                                   "<label><icon filename='app.lnk' iconsize='small'/></label></plugin></home>");
    struct Case {
        int scale;
        long colour;  // the entry the icon shows
    } cases[] = {{1, 0xFF0000}, {2, 0x00FF00}};
    for (const Case& c : cases) {
        hs_test::ProcessResult r = RenderWith({"--scale", std::to_string(c.scale)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        Picture p;
        ASSERT_TRUE(hs_test::ReadPng(out, &p));
        ASSERT_EQ(p.height, 20 * c.scale);
        // 16 layout pixels, every device pixel of them from the entry.
        int inked = 0, other = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                inked += p.At(x, y) == c.colour;
                other += p.At(x, y) == (c.colour ^ 0xFFFF00);
            }
        EXPECT_EQ(inked, 16 * 16 * c.scale * c.scale) << "scale " << c.scale;
        EXPECT_EQ(other, 0) << "scale " << c.scale;
    }
}

TEST_F(Render, AFailingBandIsReportedAndTheOthersPaint) {
    // Without a scheme the tasks plug-in refuses its configuration, and the
    // message says so in the layout's words rather than with a result code.
    hs_test::WriteFile(layout, Layout("", false));
    hs_test::ProcessResult r = RenderWith({});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("homescreen: " + layout + ": plugin 1 " + hs_test::kTasksClsid + ": the layout has no scheme element\n"),
              std::string::npos)
        << r.err;
    Picture p;
    ASSERT_TRUE(hs_test::ReadPng(out, &p));
    EXPECT_EQ(p.height, 50) << "only the clock band is stacked";
    EXPECT_EQ(p.At(120, 49), 0x000000);
}

TEST_F(Render, AModuleThatDoesNotLoadIsNamed) {
    // A class registered to a file that is no module.
    const std::string fake = hs_test::WriteFile(dir + "/broken.so", "not a module");
    const char* clsid = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    HKEY key = 0;
    const std::u16string path = u"CLSID\\" + hs::ToUtf16(clsid) + u"\\InprocServer32";
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string value = hs::ToUtf16(fake);
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    hs_test::WriteFile(layout, Layout(std::string("<plugin clsid='") + clsid + "' height='20'/>"));
    hs_test::ProcessResult r = RenderWith({});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("homescreen: " + fake + ": plugin 2 " + clsid + ": the module does not load"),
              std::string::npos)
        << r.err;
    Picture p;
    ASSERT_TRUE(hs_test::ReadPng(out, &p));
    EXPECT_EQ(p.height, 80) << "the broken band takes no room";
}

TEST_F(Render, AnUnwritableOutputLeavesNothing) {
    const std::string target = dir + "/no-such-folder/out.png";
    hs_test::ProcessResult r =
        hs_test::RunHost({"render", layout, "-o", target, "--now", kNow, "--tasks", store});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("homescreen: " + target + ": "), std::string::npos) << r.err;
    struct stat st;
    EXPECT_NE(stat((dir + "/no-such-folder").c_str(), &st), 0);

    // A previous picture stays whole when the new one cannot be made.
    ASSERT_EQ(RenderWith({}).exitCode, 0);
    const std::string before = hs_test::ReadFile(out);
    hs_test::WriteFile(layout, "<home>");
    EXPECT_EQ(RenderWith({}).exitCode, 1);
    EXPECT_EQ(hs_test::ReadFile(out), before);
}

}  // namespace
