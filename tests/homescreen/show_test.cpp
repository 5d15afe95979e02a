// `show` in a real X server of the test's own, driven with real key presses
// and clicks: the window holds exactly what `render` writes, the selection
// keys and the action key work as on a phone, a click selects, the width
// follows the window, a store change reaches the screen, and every way out
// ends as it should.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/homescreen/x_server.h"
#include "tests/support/marked_programs.h"
#include "tests/support/test_env.h"

namespace {

constexpr const char* kProbe = "{7E57C1A5-0000-4000-8000-00000000F00D}";
// Far from a minute's end and from a new beat of the Internet Time (in
// UTC), so that a running clock still shows what `render` paints.
constexpr const char* kNow = "2026-12-22T09:41";

class Show : public ::testing::Test {
protected:
    explicit Show(int dpi = 0) : x(dpi) {}

    void SetUp() override {
        setenv("TZ", "UTC", 1);
        ASSERT_TRUE(x.Ready()) << "Xvfb did not start (scripts/setup.sh installs it)";
        std::string error;
        ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
        dir = hs_test::MakeTempDir("show");
        store = hs_test::WriteFile(dir + "/tasks.ics",
                                   hs_test::Calendar({hs_test::Todo("a", "20261222"), hs_test::Todo("b", "")}));
    }

    // What `render` writes for the same inputs.
    hs_test::Picture Rendered(const std::string& layout, std::vector<std::string> extra = {}) {
        const std::string out = dir + "/rendered.png";
        std::vector<std::string> args = {"render", layout, "-o", out, "--now", kNow, "--tasks", store};
        args.insert(args.end(), extra.begin(), extra.end());
        hs_test::ProcessResult r = hs_test::RunHost(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        hs_test::Picture p;
        EXPECT_TRUE(hs_test::ReadPng(out, &p));
        return p;
    }

    // The window comes to show `expected` (the first count, a repaint after
    // a key, a new width: each takes its moment).
    bool Shows(const std::string& window, const hs_test::Picture& expected, std::string* why) {
        return hs_test::Eventually(20000, [&] {
            hs_test::Picture seen;
            return hs_test::Capture(window, &seen) && hs_test::SamePixels(seen, expected, why);
        });
    }

    hs_test::XServer x;
    std::string dir, store;
};

TEST_F(Show, TheWindowHoldsWhatRenderWritesAndDownAndEnterStartTheProgram) {
    const std::string source = HS_SOURCE_DIR;
    setenv("HOMESCREEN_DATA", (source + "/examples/data").c_str(), 1);
    hs_test::MarkedPrograms programs(true);
    const std::string program = hs_test::WriteFile(programs.Bin() + "/tasks.exe",
                                                   "#!/bin/sh\ntouch \"$HS_MARK_DIR/$(basename \"$0\").mark\"\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    const std::string layout = source + "/examples/home.xml";

    hs_test::HostProcess host({"show", layout, "--now", kNow, "--tasks", store});
    const std::string window = hs_test::FindHostWindow();
    ASSERT_FALSE(window.empty()) << host.ErrSoFar();
    EXPECT_EQ(hs_test::WindowName(window), "homescreen: " + layout);
    std::string why;
    EXPECT_TRUE(Shows(window, Rendered(layout), &why)) << why;

    // Down selects the first selectable band: the tasks band, in its
    // selected look; Enter starts its program.
    ASSERT_TRUE(hs_test::PressKeys(window, "Down"));
    EXPECT_TRUE(Shows(window, Rendered(layout, {"--select", "1"}), &why)) << why;
    ASSERT_TRUE(hs_test::PressKeys(window, "Return"));
    EXPECT_TRUE(
        hs_test::Eventually(20000, [&] { return programs.Marks() == std::vector<std::string>{"tasks.exe.mark"}; }));
    EXPECT_TRUE(hs_test::Eventually(20000, [&] { return hs_test::ChildrenOf(host.Pid()).empty(); }))
        << "the program's process is reaped";

    // A third task: the next count shows on screen.
    hs_test::WriteFile(store, hs_test::Calendar({hs_test::Todo("a", "20261222"), hs_test::Todo("b", ""),
                                                 hs_test::Todo("c", "20261223")}));
    EXPECT_TRUE(Shows(window, Rendered(layout, {"--select", "1"}), &why)) << why;

    ASSERT_TRUE(hs_test::PressKeys(window, "Escape"));
    hs_test::ProcessResult r = host.Wait(30000);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// The tasks band asks for a repaint on every timer event; one that changes
// no pixel is neither presented nor logged, and a store change is both.
TEST_F(Show, RepaintsThatChangeNothingLeaveTheScreenAndTheLogAlone) {
    const std::string layout = hs_test::WriteFile(
        dir + "/counter.xml", std::string("<home><scheme/><default/><plugin clsid='") + hs_test::kTasksClsid +
                                  "' height='20'><label><pendingTasks/></label></plugin></home>");
    const std::string log = dir + "/draw.jsonl";
    hs_test::HostProcess host({"show", layout, "--now", kNow, "--tasks", store, "--interval", "50", "--draw-log", log});
    const std::string window = hs_test::FindHostWindow();
    ASSERT_FALSE(window.empty()) << host.ErrSoFar();
    auto shown = [&] {
        const auto texts = hs_test::TextsOfBand(hs_test::ReadDrawLog(log), 0);
        return texts.empty() ? std::string() : texts.back();
    };
    ASSERT_TRUE(hs_test::Eventually(20000, [&] { return shown() == "2"; })) << host.ErrSoFar();
    const size_t lines = hs_test::ReadDrawLog(log).size();
    usleep(2000000);  // some forty timer events
    EXPECT_EQ(hs_test::ReadDrawLog(log).size(), lines);

    hs_test::WriteFile(
        store, hs_test::Calendar({hs_test::Todo("a", "20261222"), hs_test::Todo("b", ""), hs_test::Todo("c", "")}));
    std::string why;
    EXPECT_TRUE(hs_test::Eventually(20000, [&] { return shown() == "3"; }));
    EXPECT_TRUE(Shows(window, Rendered(layout), &why)) << why;
    ASSERT_TRUE(hs_test::PressKeys(window, "Escape"));
    EXPECT_EQ(host.Wait(30000).exitCode, 0);
}

// Probe bands, whose every call is logged: which band is painted selected
// after each key and click, and what the others receive.
class ShowProbes : public Show {
protected:
    explicit ShowProbes(int dpi = 0) : Show(dpi) {}

    void SetUp() override {
        Show::SetUp();
        if (HasFatalFailure()) return;
        probeLog = dir + "/probe.log";
        setenv("HS_PROBE_LOG", probeLog.c_str(), 1);
        ASSERT_EQ(hs_test::RunHost({"register", std::string(HS_BIN_DIR) + "/hs_probe_plugin.so"}).exitCode, 0);
        // Selectable, not selectable, selectable: 20 pixels each.
        layout = hs_test::WriteFile(
            dir + "/probes.xml", std::string("<home bgcolor='#101010'><scheme/><default/>") + "<plugin clsid='" +
                                     kProbe + "' height='20' color='#FF0000' selectable='1'/><plugin clsid='" + kProbe +
                                     "' height='20' color='#00FF00'/><plugin clsid='" + kProbe +
                                     "' height='20' color='#0000FF' selectable='1'/></home>");
    }

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(hs_test::ReadFile(probeLog));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The band painted selected last ("" for none yet), as "top,bottom".
    std::string LastSelected() const {
        const std::vector<std::string> lines = Lines();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->rfind("OnEvent PE_PAINT selected=1 rc=", 0) == 0) {
                std::istringstream rc(it->substr(31));
                std::string left, top, right, bottom;
                std::getline(rc, left, ',');
                std::getline(rc, top, ',');
                std::getline(rc, right, ',');
                std::getline(rc, bottom, ',');
                return top + "," + bottom;
            }
        return "";
    }
    size_t Count(const std::string& line) const {
        const std::vector<std::string> lines = Lines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }

    std::string probeLog, layout;
};

TEST_F(ShowProbes, KeysMoveTheSelectionAmongSelectableBandsAndStopAtTheEnds) {
    hs_test::HostProcess host({"show", layout, "--width", "100", "--interval", "3600000", "--position", "30,40"});
    const std::string window = hs_test::FindHostWindow();
    ASSERT_FALSE(window.empty()) << host.ErrSoFar();
    EXPECT_EQ(hs_test::WindowSize(window), "100x60");
    EXPECT_EQ(hs_test::WindowPosition(window), "30,40");

    struct Step {
        const char* keys;
        const char* selected;  // the band painted selected after them
    };
    const Step steps[] = {
        {"Up", "40,60"},        // from nothing, Up takes the last selectable band
        {"Up", "0,20"},         // past the one that cannot be selected
        {"Up Down", "40,60"},   // the first is the end: Up stays, Down moves
        {"Down Tab", "40,60"},  // the last is the end
        {"shift+Tab", "0,20"},
    };
    // Each step ends with a key of no meaning to the host: it reaches the
    // selected band as PE_KEYDOWN, which shows the keys before it were taken
    // (and the probe's repaint after it shows the selection).
    size_t keys = 0;
    for (const Step& s : steps) {
        ASSERT_TRUE(hs_test::PressKeys(window, std::string(s.keys) + " a"));
        ++keys;
        EXPECT_TRUE(
            hs_test::Eventually(20000, [&] { return Count("OnEvent 0") == keys && LastSelected() == s.selected; }))
            << s.keys << ": " << LastSelected();
    }

    // Enter is the action key.
    ASSERT_TRUE(hs_test::PressKeys(window, "Return"));
    EXPECT_TRUE(hs_test::Eventually(20000, [&] { return Count("OnEvent 1") == 1; })) << hs_test::ReadFile(probeLog);

    ASSERT_TRUE(hs_test::PressKeys(window, "Escape"));
    hs_test::ProcessResult r = host.Wait(30000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Count("Release 0"), 3u) << "every plug-in released";
}

TEST_F(ShowProbes, AClickSelectsAndActsAndTheWidthFollowsTheWindow) {
    hs_test::HostProcess host({"show", layout, "--width", "100", "--interval", "3600000"});
    const std::string window = hs_test::FindHostWindow();
    ASSERT_FALSE(window.empty()) << host.ErrSoFar();

    // On the band that cannot be selected: nothing.
    ASSERT_TRUE(hs_test::Click(window, 50, 30));
    ASSERT_TRUE(hs_test::Click(window, 50, 45));
    ASSERT_TRUE(hs_test::Eventually(20000, [&] { return LastSelected() == "40,60"; })) << hs_test::ReadFile(probeLog);
    EXPECT_EQ(Count("OnEvent 1"), 0u) << "the click on the middle band did nothing";
    // A click on the selected band is the action key.
    ASSERT_TRUE(hs_test::Click(window, 10, 50));
    EXPECT_TRUE(hs_test::Eventually(20000, [&] { return Count("OnEvent 1") == 1; }));

    // Wider and taller: the bands are laid out at the new width, the height
    // stays theirs, and the window holds what `render` paints at that width.
    ASSERT_TRUE(hs_test::Resize(window, 150, 90));
    EXPECT_TRUE(hs_test::Eventually(20000, [&] { return Count("OnEvent PE_PAINT selected=1 rc=0,40,150,60") >= 1; }))
        << hs_test::ReadFile(probeLog);
    EXPECT_TRUE(hs_test::Eventually(20000, [&] { return hs_test::WindowSize(window) == "150x60"; }))
        << hs_test::WindowSize(window);
    std::string why;
    EXPECT_TRUE(Shows(window, Rendered(layout, {"--width", "150", "--select", "3"}), &why)) << why;

    // Closing the window ends `show` as SIGTERM does.
    ASSERT_TRUE(hs_test::CloseWindow(window));
    hs_test::ProcessResult r = host.Wait(30000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(ShowProbes, FullScreenTakesTheScreensWidthAndFillsTheRestWithTheBackground) {
    hs_test::HostProcess host({"show", layout, "--fullscreen", "--select", "1"});
    const std::string window = hs_test::FindHostWindow();
    ASSERT_FALSE(window.empty()) << host.ErrSoFar();
    EXPECT_EQ(hs_test::WindowSize(window), "1024x768");
    const hs_test::Picture rendered = Rendered(layout, {"--width", "1024", "--select", "1"});
    std::string why;
    EXPECT_TRUE(hs_test::Eventually(20000, [&] {
        hs_test::Picture seen;
        if (!hs_test::Capture(window, &seen) || seen.width != 1024 || seen.height != 768) return false;
        for (int y = 0; y < seen.height; ++y)
            for (int x = 0; x < seen.width; ++x) {
                const long want = y < rendered.height ? rendered.At(x, y) : 0x101010;
                if (seen.At(x, y) != want) return why = std::to_string(x) + "," + std::to_string(y), false;
            }
        return true;
    })) << why;
    host.Signal(SIGINT);
    EXPECT_EQ(host.Wait(30000).exitCode, 0);
}

TEST_F(ShowProbes, AtScaleTwoTheWindowIsTwiceAsLargeAndTakesLayoutPixels) {
    hs_test::HostProcess host({"show", layout, "--width", "100", "--interval", "3600000", "--scale", "2"});
    const std::string window = hs_test::FindHostWindow();
    ASSERT_FALSE(window.empty()) << host.ErrSoFar();
    EXPECT_EQ(hs_test::WindowSize(window), "200x120");
    std::string why;
    EXPECT_TRUE(Shows(window, Rendered(layout, {"--width", "100", "--scale", "2"}), &why)) << why;

    // Window pixel (20, 100) is layout pixel (10, 50): the third band.
    ASSERT_TRUE(hs_test::Click(window, 20, 100));
    EXPECT_TRUE(hs_test::Eventually(20000, [&] { return LastSelected() == "40,60"; })) << hs_test::ReadFile(probeLog);
    // 300 window pixels are 150 layout pixels.
    ASSERT_TRUE(hs_test::Resize(window, 300, 120));
    EXPECT_TRUE(hs_test::Eventually(20000, [&] { return Count("OnEvent PE_PAINT selected=1 rc=0,40,150,60") >= 1; }))
        << hs_test::ReadFile(probeLog);
    EXPECT_TRUE(Shows(window, Rendered(layout, {"--width", "150", "--scale", "2", "--select", "3"}), &why)) << why;
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(30000).exitCode, 0);

    // Full screen: the screen's width in layout pixels of the scale.
    hs_test::HostProcess full({"show", layout, "--fullscreen", "--scale", "2"});
    const std::string fullWindow = hs_test::FindHostWindow();
    ASSERT_FALSE(fullWindow.empty()) << full.ErrSoFar();
    EXPECT_TRUE(hs_test::Eventually(20000, [&] { return Count("OnEvent PE_PAINT selected=0 rc=0,0,512,20") >= 1; }))
        << hs_test::ReadFile(probeLog);
    full.Signal(SIGTERM);
    EXPECT_EQ(full.Wait(30000).exitCode, 0);
}

// An X server of 192 dots per inch: twice the 96 a layout pixel is drawn for.
class ShowOnADenseScreen : public ShowProbes {
protected:
    ShowOnADenseScreen() : ShowProbes(192) {}
};

TEST_F(ShowOnADenseScreen, WithoutScaleTheWindowTakesTheDisplaysScaleFactor) {
    // Xvfb gives its RandR output no physical size, so SDL finds no
    // resolution there; without RandR it reads the screen's.
    setenv("SDL_VIDEO_X11_XRANDR", "0", 1);
    const std::string log = dir + "/draw.jsonl";
    hs_test::HostProcess host({"show", layout, "--width", "100", "--draw-log", log});
    const std::string window = hs_test::FindHostWindow();
    ASSERT_FALSE(window.empty()) << host.ErrSoFar();
    EXPECT_EQ(hs_test::WindowSize(window), "200x120");
    std::string why;
    EXPECT_TRUE(Shows(window, Rendered(layout, {"--width", "100", "--scale", "2"}), &why)) << why;
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(30000).exitCode, 0);
    EXPECT_EQ(hs_test::ReadFile(log).rfind("{\"scale\":2}\n", 0), 0u);

    // --scale is the user's word over the display's.
    hs_test::HostProcess given({"show", layout, "--width", "100", "--scale", "1"});
    const std::string plain = hs_test::FindHostWindow();
    ASSERT_FALSE(plain.empty()) << given.ErrSoFar();
    EXPECT_EQ(hs_test::WindowSize(plain), "100x60");
    given.Signal(SIGTERM);
    EXPECT_EQ(given.Wait(30000).exitCode, 0);
}

// As the installed user unit starts it: no layout named.
TEST_F(ShowProbes, WithoutALayoutItShowsTheDefaultOne) {
    const std::string defaultLayout = std::string(getenv("XDG_CONFIG_HOME")) + "/homescreen/layout.xml";
    mkdir((std::string(getenv("XDG_CONFIG_HOME")) + "/homescreen").c_str(), 0755);
    hs_test::WriteFile(defaultLayout, hs_test::ReadFile(layout));
    hs_test::HostProcess host({"show", "--width", "100", "--select", "3"});
    const std::string window = hs_test::FindHostWindow();
    ASSERT_FALSE(window.empty()) << host.ErrSoFar();
    EXPECT_EQ(hs_test::WindowName(window), "homescreen: " + defaultLayout);
    std::string why;
    EXPECT_TRUE(Shows(window, Rendered(layout, {"--width", "100", "--select", "3"}), &why)) << why;
    host.Signal(SIGTERM);
    hs_test::ProcessResult r = host.Wait(30000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// A closed terminal ends it as SIGTERM does.
TEST_F(ShowProbes, SighupEndsItCleanly) {
    hs_test::HostProcess host({"show", layout});
    ASSERT_FALSE(hs_test::FindHostWindow().empty()) << host.ErrSoFar();
    host.Signal(SIGHUP);
    hs_test::ProcessResult r = host.Wait(30000);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Count("Release 0"), 3u) << "every plug-in released";
}

TEST_F(ShowProbes, TheDisplayGoingAwayEndsItWithOneLine) {
    hs_test::HostProcess host({"show", layout});
    ASSERT_FALSE(hs_test::FindHostWindow().empty()) << host.ErrSoFar();
    x.Stop();
    hs_test::ProcessResult r = host.Wait(30000);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "homescreen: the display " + x.Display() + " went away\n");
    EXPECT_EQ(Count("Release 0"), 3u) << "ended cleanly: every plug-in released";
}

// A stop that comes as the display goes away (a session ending) still ends
// the process: closing its window does not wait for a server that is gone.
TEST_F(ShowProbes, AStopAsTheDisplayGoesAwayEndsIt) {
    for (int attempt = 0; attempt < 6; ++attempt) {
        SCOPED_TRACE(attempt);
        hs_test::XServer server;  // a display of its own each time
        ASSERT_TRUE(server.Ready());
        hs_test::HostProcess host({"show", layout});
        ASSERT_FALSE(hs_test::FindHostWindow().empty()) << host.ErrSoFar();
        host.Signal(SIGTERM);
        server.Stop();
        const hs_test::ProcessResult r = host.Wait(20000);
        EXPECT_EQ(r.signal, 0) << "still running after 20 s";
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << ": " << r.err;
    }
}

TEST(ShowWithoutADisplay, SaysSoInOneLine) {
    // No X server, no compositor, no console driver chosen.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"}) unsetenv(name);
    const std::string layout =
        hs_test::WriteFile(hs_test::MakeTempDir("nodisplay") + "/home.xml", "<home><scheme/><default/></home>");
    hs_test::ProcessResult r = hs_test::RunHost({"show", layout});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind("homescreen: cannot open a window: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
