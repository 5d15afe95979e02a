// The widget under sway (headless, two screens, the second at scale 2): it
// sits at its anchor and margin on the screen it is given, holds exactly
// what `render` paints at that screen's scale (and at a new scale of its
// screen), stays below windows unless asked to be above them, reserves its
// strip when exclusive, takes the keyboard only when clicked and gives it
// back on Escape, selects the band clicked, follows screens that come with
// `--output all`, and `--list-outputs` names the screens.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/desktop/desktop_servers.h"
#include "tests/desktop/widget_files.h"
#include "tests/homescreen/host_process.h"

namespace {

using hs_test::Rect;

constexpr int kBoundMs = 20000;

class OnSway : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = hs_test::MissingProgram({"sway", "swaymsg", "grim", "setpriv"});
        if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/setup.sh installs it)";
        sway = std::make_unique<hs_test::Sway>();
        ASSERT_EQ(sway->Error(), "");
        std::string error;
        ASSERT_TRUE(files.Make(&error)) << error;
    }

    hs_test::Screen ScreenNamed(const std::string& name) {
        for (const hs_test::Screen& s : sway->Screens())
            if (s.name == name) return s;
        return {};
    }

    // Where the widget's picture is on the screen's pixels once it is
    // there (or where it was last seen: {-1,-1} for nowhere).
    Rect Seen(const std::string& screen, const hs_test::Picture& widget, const Rect& expected) {
        Rect seen;
        hs_test::Eventually(kBoundMs, [&] {
            hs_test::Picture shot;
            if (!sway->Screenshot(screen, &shot)) return false;
            seen = hs_test::FindPicture(shot, widget);
            return seen == expected;
        });
        return seen;
    }
    bool Gone(const std::string& screen, const hs_test::Picture& widget) {
        return hs_test::Eventually(kBoundMs, [&] {
            hs_test::Picture shot;
            return sway->Screenshot(screen, &shot) && hs_test::FindPicture(shot, widget).x < 0;
        });
    }

    // Presses and releases the keys on the surface that has the keyboard.
    static bool Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> argv = {std::string(HS_BIN_DIR) + "/hs_virtual_input", "keys"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        hs_test::Child typing(argv);
        const bool ended = hs_test::Eventually(kBoundMs, [&] { return !typing.Running(); });
        return ended && typing.Output().empty();
    }

    static void Stop(hs_test::HostProcess& widget) {
        widget.Signal(SIGTERM);
        const hs_test::ProcessResult r = widget.Wait(30000);
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }

    std::unique_ptr<hs_test::Sway> sway;  // first made, last gone: the widgets are its clients
    hs_test::WidgetFiles files;
};

// The widget's rectangle on a screen's own pixels: `width` x `height`
// layout pixels placed by the anchor's sides (-1 the near edge, 1 the far
// one, 0 centred) `margin` from the anchored edges, at the screen's scale.
Rect Placed(const hs_test::Screen& screen, int horizontal, int vertical, int margin, int width, int height) {
    auto along = [&](int side, int room, int size) {
        return side < 0 ? margin : side > 0 ? room - size - margin : (room - size) / 2;
    };
    const int n = screen.scale;
    return Rect{along(horizontal, screen.rect.width, width) * n, along(vertical, screen.rect.height, height) * n,
                width * n, height * n};
}

TEST_F(OnSway, TheWidgetSitsAtItsAnchorAndMarginOnTheScreenItIsGiven) {
    struct Case {
        const char* anchor;  // null: the default
        int horizontal, vertical;
        const char* margin;  // null: the default
    };
    const Case cases[] = {
        {nullptr, 1, -1, nullptr},  // top-right, 16 pixels in
        {"top-left", -1, -1, "10"},   {"top", 0, -1, "10"},   {"top-right", 1, -1, "0"},
        {"left", -1, 0, "10"},        {"center", 0, 0, "10"}, {"right", 1, 0, "10"},
        {"bottom-left", -1, 1, "24"}, {"bottom", 0, 1, "10"}, {"bottom-right", 1, 1, "10"},
    };
    const hs_test::Picture atOne = files.RenderedProbes();
    const hs_test::Picture atTwo = files.RenderedProbes({"--scale", "2"});
    ASSERT_EQ(atOne.width, 200);
    ASSERT_EQ(atOne.height, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor ? c.anchor : "(the default anchor)");
        std::vector<std::string> extra;
        if (c.anchor) extra.insert(extra.end(), {"--anchor", c.anchor});
        if (c.margin) extra.insert(extra.end(), {"--margin", c.margin});
        const int margin = c.margin ? std::stoi(c.margin) : 16;
        auto on = [&](const char* screen) {
            std::vector<std::string> args = files.ProbeArgs(extra);
            args.insert(args.end(), {"--output", screen});
            return args;
        };
        hs_test::HostProcess first(on("HEADLESS-1"));
        hs_test::HostProcess second(on("HEADLESS-2"));
        const Rect one = Placed(ScreenNamed("HEADLESS-1"), c.horizontal, c.vertical, margin, 200, 60);
        const Rect two = Placed(ScreenNamed("HEADLESS-2"), c.horizontal, c.vertical, margin, 200, 60);
        EXPECT_EQ(hs_test::ToString(Seen("HEADLESS-1", atOne, one)), hs_test::ToString(one)) << first.ErrSoFar();
        EXPECT_EQ(hs_test::ToString(Seen("HEADLESS-2", atTwo, two)), hs_test::ToString(two)) << second.ErrSoFar();
        Stop(first);
        Stop(second);
        if (HasFailure()) break;  // one anchor's failure says it; the rest would repeat it
    }
}

// The real plug-ins with their pictures: at scale 2 the widget takes the
// screen's scale by itself and shows the 2x pictures `render --scale 2`
// paints.
TEST_F(OnSway, ItHoldsWhatRenderPaintsAtEachScreensScale) {
    for (const hs_test::Screen& screen : sway->Screens()) {
        SCOPED_TRACE(screen.name);
        const hs_test::Picture rendered = files.RenderedExample({"--scale", std::to_string(screen.scale)});
        ASSERT_GT(rendered.width, 0);
        hs_test::HostProcess widget(files.ExampleArgs({"--output", screen.name}));
        const int n = screen.scale;
        const Rect expected = Placed(screen, 1, -1, 16, rendered.width / n, rendered.height / n);
        EXPECT_EQ(hs_test::ToString(Seen(screen.name, rendered, expected)), hs_test::ToString(expected))
            << widget.ErrSoFar();
        Stop(widget);
    }
}

// The screen's scale changes under a running widget: it is drawn anew at
// the new scale, as `render` paints it there, in the same layout place.
// (The example's text and pictures: solid bands would look the same
// stretched by the compositor.)
TEST_F(OnSway, AWidgetFollowsItsScreensNewScale) {
    const hs_test::Picture one = files.RenderedExample({"--scale", "1"});
    const hs_test::Picture two = files.RenderedExample({"--scale", "2"});
    ASSERT_GT(one.width, 0);
    hs_test::HostProcess widget(files.ExampleArgs({"--output", "HEADLESS-1"}));
    const Rect atOne = Placed(ScreenNamed("HEADLESS-1"), 1, -1, 16, one.width, one.height);
    ASSERT_EQ(hs_test::ToString(Seen("HEADLESS-1", one, atOne)), hs_test::ToString(atOne)) << widget.ErrSoFar();
    ASSERT_TRUE(sway->Command("output HEADLESS-1 scale 2"));
    const hs_test::Screen twice = ScreenNamed("HEADLESS-1");
    ASSERT_EQ(twice.scale, 2);
    const Rect atTwo = Placed(twice, 1, -1, 16, one.width, one.height);
    EXPECT_EQ(hs_test::ToString(Seen("HEADLESS-1", two, atTwo)), hs_test::ToString(atTwo)) << widget.ErrSoFar();
    Stop(widget);
}

// A window opened over the widget: below it on the layers under windows,
// above it on the layers over them.
TEST_F(OnSway, AWindowCoversItUnlessItIsOnALayerAboveWindows) {
    const std::string missing = hs_test::MissingProgram({"foot"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/setup.sh installs it)";
    struct Case {
        const char* layer;  // null: the default
        bool covered;
    };
    const Case cases[] = {{nullptr, true}, {"background", true}, {"bottom", true}, {"top", false}, {"overlay", false}};
    const hs_test::Picture widget = files.RenderedProbes();
    const hs_test::Screen screen = ScreenNamed("HEADLESS-1");
    const Rect placed = Placed(screen, 1, -1, 16, 200, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer ? c.layer : "(the default layer)");
        std::vector<std::string> extra = {"--output", "HEADLESS-1"};
        if (c.layer) extra.insert(extra.end(), {"--layer", c.layer});
        hs_test::HostProcess host(files.ProbeArgs(extra));
        ASSERT_EQ(hs_test::ToString(Seen("HEADLESS-1", widget, placed)), hs_test::ToString(placed)) << host.ErrSoFar();

        // A terminal of one colour, tiled over the whole screen.
        ASSERT_TRUE(sway->Command("focus output HEADLESS-1"));
        hs_test::Child terminal({"foot", "--override=colors.background=30c060", "sleep", "600"});
        ASSERT_TRUE(hs_test::Eventually(kBoundMs, [&] {
            hs_test::Picture shot;
            return sway->Screenshot("HEADLESS-1", &shot) && shot.At(100, 500) == 0x30C060;
        })) << terminal.Output();
        if (c.covered)
            EXPECT_TRUE(Gone("HEADLESS-1", widget));
        else
            EXPECT_EQ(hs_test::ToString(Seen("HEADLESS-1", widget, placed)), hs_test::ToString(placed));
        Stop(host);
    }
}

// An exclusive widget keeps its edge's strip free of tiled windows; one
// that is not leaves the whole screen to them.
TEST_F(OnSway, AnExclusiveWidgetKeepsItsStripFreeOfTiledWindows) {
    const std::string missing = hs_test::MissingProgram({"foot"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/setup.sh installs it)";
    struct Case {
        const char* anchor;
        bool exclusive;
        int horizontal, vertical;
    };
    const Case cases[] = {{"top", true, 0, -1},
                          {"left", true, -1, 0},
                          {"bottom", true, 0, 1},
                          {"right", true, 1, 0},
                          {"top", false, 0, -1}};
    const hs_test::Picture widget = files.RenderedProbes();
    const hs_test::Screen screen = ScreenNamed("HEADLESS-1");
    constexpr int kMargin = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.anchor) + (c.exclusive ? " exclusive" : ""));
        std::vector<std::string> extra = {"--output", "HEADLESS-1", "--anchor",
                                          c.anchor,   "--margin",   std::to_string(kMargin)};
        if (c.exclusive) extra.push_back("--exclusive");
        hs_test::HostProcess host(files.ProbeArgs(extra));
        const Rect placed = Placed(screen, c.horizontal, c.vertical, kMargin, 200, 60);
        ASSERT_EQ(hs_test::ToString(Seen("HEADLESS-1", widget, placed)), hs_test::ToString(placed)) << host.ErrSoFar();

        ASSERT_TRUE(sway->Command("focus output HEADLESS-1"));
        hs_test::Child terminal({"foot", "sleep", "600"});
        std::vector<Rect> windows;
        ASSERT_TRUE(hs_test::Eventually(kBoundMs, [&] {
            return (windows = sway->WindowsOf(terminal.Pid())).size() == 1;
        })) << terminal.Output();
        const Rect w = windows[0];
        if (!c.exclusive) {
            EXPECT_EQ(hs_test::ToString(w), hs_test::ToString(screen.rect));
        } else {
            // The strip: the widget and its margin from the edge (its margin
            // on the far side is the compositor's to add or not).
            const int strip = (c.horizontal != 0 ? 200 : 60) + kMargin;
            const Rect s = screen.rect;
            // Within [strip, strip + margin] of the anchored edge, and
            // reaching the far edge and both sides.
            auto near = [&](int start) { return start >= strip && start <= strip + kMargin; };
            bool fits = false;
            if (c.vertical < 0) fits = near(w.y) && w.y + w.height == s.height && w.width == s.width;
            if (c.vertical > 0) fits = w.y == 0 && near(s.height - w.height) && w.width == s.width;
            if (c.horizontal < 0) fits = near(w.x) && w.x + w.width == s.width && w.height == s.height;
            if (c.horizontal > 0) fits = w.x == 0 && near(s.width - w.width) && w.height == s.height;
            EXPECT_TRUE(fits) << "the tiled window is " << hs_test::ToString(w);
        }
        Stop(host);
    }
}

// A widget that appears leaves the keyboard with the window that has it,
// on a layer under windows or over them; a click on it gives it the
// keyboard, whose keys move the selection, and Escape gives the keyboard
// back without ending it.
TEST_F(OnSway, ItTakesTheKeyboardOnlyWhenClickedAndEscapeGivesItBack) {
    const std::string missing = hs_test::MissingProgram({"foot"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/setup.sh installs it)";
    hs_test::Child devices({std::string(HS_BIN_DIR) + "/hs_virtual_input", "devices"});
    ASSERT_TRUE(hs_test::Eventually(kBoundMs, [&] { return devices.Output().find("ready") != std::string::npos; }))
        << devices.Output();
    ASSERT_TRUE(sway->Command("focus output HEADLESS-1"));
    hs_test::Child terminal({"foot", "sleep", "600"});
    ASSERT_TRUE(hs_test::Eventually(kBoundMs, [&] { return sway->FocusedWindowPid() == terminal.Pid(); }))
        << terminal.Output();
    const Rect placed = Placed(ScreenNamed("HEADLESS-1"), 1, -1, 16, 200, 60);
    for (const char* layer : {"bottom", "top"}) {
        SCOPED_TRACE(layer);
        hs_test::HostProcess host(files.ProbeArgs({"--output", "HEADLESS-1", "--layer", layer}));
        const bool above = std::string(layer) == "top";
        if (above)
            ASSERT_EQ(hs_test::ToString(Seen("HEADLESS-1", files.RenderedProbes(), placed)), hs_test::ToString(placed))
                << host.ErrSoFar();
        else
            ASSERT_TRUE(hs_test::Eventually(kBoundMs, [&] { return !files.ProbeLog().empty(); })) << host.ErrSoFar();
        EXPECT_EQ(sway->FocusedWindowPid(), terminal.Pid());
        if (above) {
            ASSERT_TRUE(sway->Command("seat - cursor set " + std::to_string(placed.x + 20) + " " +
                                      std::to_string(placed.y + 5)));
            ASSERT_TRUE(sway->Command("seat - cursor press button1"));
            ASSERT_TRUE(sway->Command("seat - cursor release button1"));
            EXPECT_TRUE(hs_test::Eventually(kBoundMs, [&] { return files.LastSelected() == "0,20"; }));
            EXPECT_TRUE(hs_test::Eventually(kBoundMs, [&] { return sway->FocusedWindowPid() != terminal.Pid(); }))
                << "the terminal kept the keyboard";
            EXPECT_TRUE(Keys({"Down"}));
            EXPECT_TRUE(hs_test::Eventually(kBoundMs, [&] { return files.LastSelected() == "40,60"; }))
                << files.LastSelected();
            EXPECT_TRUE(Keys({"Escape"}));
            EXPECT_TRUE(hs_test::Eventually(kBoundMs, [&] { return sway->FocusedWindowPid() == terminal.Pid(); }))
                << "the widget kept the keyboard";
            EXPECT_EQ(waitpid(host.Pid(), nullptr, WNOHANG), 0) << "Escape ended it";
        }
        Stop(host);
    }
}

// A click through the seat, on the screen of scale 2: the band under the
// cursor (in layout pixels) is selected.
TEST_F(OnSway, AClickSelectsTheBandUnderTheCursor) {
    hs_test::Child devices({std::string(HS_BIN_DIR) + "/hs_virtual_input", "devices"});
    ASSERT_TRUE(hs_test::Eventually(kBoundMs, [&] { return devices.Output().find("ready") != std::string::npos; }))
        << devices.Output();
    const hs_test::Screen screen = ScreenNamed("HEADLESS-2");
    hs_test::HostProcess host(files.ProbeArgs({"--output", "HEADLESS-2", "--anchor", "top-left", "--margin", "10"}));
    const Rect placed = Placed(screen, -1, -1, 10, 200, 60);
    ASSERT_EQ(hs_test::ToString(Seen("HEADLESS-2", files.RenderedProbes({"--scale", "2"}), placed)),
              hs_test::ToString(placed))
        << host.ErrSoFar();

    struct Step {
        int y;                 // in the widget's layout pixels
        const char* selected;  // the band the probes paint selected: its top and bottom
    };
    const Step steps[] = {{50, "40,60"}, {5, "0,20"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.y);
        // The seat's cursor is in the desktop's logical pixels.
        const std::string x = std::to_string(screen.rect.x + 10 + 20), y = std::to_string(screen.rect.y + 10 + s.y);
        ASSERT_TRUE(sway->Command("seat - cursor set " + x + " " + y));
        ASSERT_TRUE(sway->Command("seat - cursor press button1"));
        ASSERT_TRUE(sway->Command("seat - cursor release button1"));
        EXPECT_TRUE(hs_test::Eventually(kBoundMs, [&] { return files.LastSelected() == s.selected; }))
            << files.LastSelected() << "\n"
            << host.ErrSoFar();
    }
    Stop(host);
}

TEST_F(OnSway, ListOutputsNamesEachScreenWithItsSizeAndScale) {
    const hs_test::ProcessResult r = hs_test::RunHost({"show", "--list-outputs"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "HEADLESS-1 800x600+0+0 scale 1\nHEADLESS-2 640x480+800+0 scale 2\n");
}

// One widget on each screen, at each one's scale; a screen that comes gets
// one, and a screen that goes takes its widget with it.
TEST_F(OnSway, OutputAllFollowsTheScreensThatComeAndGo) {
    const hs_test::Picture atOne = files.RenderedProbes();
    const hs_test::Picture atTwo = files.RenderedProbes({"--scale", "2"});
    hs_test::HostProcess supervisor(files.ProbeArgs({"--output", "all"}));
    const Rect one = Placed(ScreenNamed("HEADLESS-1"), 1, -1, 16, 200, 60);
    const Rect two = Placed(ScreenNamed("HEADLESS-2"), 1, -1, 16, 200, 60);
    EXPECT_EQ(hs_test::ToString(Seen("HEADLESS-1", atOne, one)), hs_test::ToString(one)) << supervisor.ErrSoFar();
    EXPECT_EQ(hs_test::ToString(Seen("HEADLESS-2", atTwo, two)), hs_test::ToString(two)) << supervisor.ErrSoFar();

    ASSERT_EQ(sway->CreateScreen(), "HEADLESS-3");
    const Rect three = Placed(ScreenNamed("HEADLESS-3"), 1, -1, 16, 200, 60);
    EXPECT_EQ(hs_test::ToString(Seen("HEADLESS-3", atOne, three)), hs_test::ToString(three)) << supervisor.ErrSoFar();
    const size_t widgets = hs_test::ChildrenOf(supervisor.Pid()).size();
    EXPECT_EQ(widgets, 3u);

    // sway before 1.8 cannot take a headless screen away (it has no
    // `unplug`, and fails to disable one): there only the coming is seen.
    if (sway->Command("output HEADLESS-3 unplug")) {
        EXPECT_TRUE(hs_test::Eventually(kBoundMs, [&] { return hs_test::ChildrenOf(supervisor.Pid()).size() == 2; }))
            << supervisor.ErrSoFar();
        EXPECT_NE(supervisor.ErrSoFar().find("homescreen: the screen HEADLESS-3 went away\n"), std::string::npos)
            << supervisor.ErrSoFar();
        // The others stay.
        EXPECT_EQ(hs_test::ToString(Seen("HEADLESS-1", atOne, one)), hs_test::ToString(one));
        EXPECT_EQ(hs_test::ToString(Seen("HEADLESS-2", atTwo, two)), hs_test::ToString(two));
    } else {
        std::printf("this sway cannot take a screen away: the widget's going with it is not tested\n");
    }

    supervisor.Signal(SIGTERM);
    const hs_test::ProcessResult r = supervisor.Wait(30000);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Gone("HEADLESS-1", atOne)) << "the widgets end with it";
}

}  // namespace
