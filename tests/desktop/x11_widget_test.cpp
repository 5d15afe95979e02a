// The widget on an X server with a window manager (Xvfb and openbox): what
// it asks the window manager for (type and states: below or above the
// windows, on every desktop, outside the task bar and the pager), where it
// is placed, how it stacks against an ordinary window, and the strut an
// exclusive widget reserves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/desktop/desktop_servers.h"
#include "tests/desktop/widget_files.h"
#include "tests/homescreen/host_process.h"
#include "tests/homescreen/x_server.h"

namespace {

constexpr int kBoundMs = 20000;

class OnOpenbox : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing =
            hs_test::MissingProgram({"Xvfb", "openbox", "xprop", "xwininfo", "xdotool", "wmctrl"});
        if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/setup.sh installs it)";
        desktop = std::make_unique<hs_test::XDesktop>();
        ASSERT_EQ(desktop->Error(), "");
        std::string error;
        ASSERT_TRUE(files.Make(&error)) << error;
    }

    // The widget's window once the window manager has taken it (it lists
    // it among its clients).
    std::string Widget(hs_test::HostProcess& host) {
        std::string window;
        hs_test::Eventually(kBoundMs, [&] {
            window = hs_test::FindHostWindow(100);
            const std::vector<std::string> clients = desktop->Stacking();
            return !window.empty() && std::find(clients.begin(), clients.end(), window) != clients.end();
        });
        EXPECT_FALSE(window.empty()) << host.ErrSoFar();
        return window;
    }

    static void Stop(hs_test::HostProcess& host) {
        host.Signal(SIGTERM);
        const hs_test::ProcessResult r = host.Wait(30000);
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }

    std::unique_ptr<hs_test::XDesktop> desktop;
    hs_test::WidgetFiles files;
};

bool Has(const std::string& list, const std::string& atom) {
    // "_NET_WM_STATE_BELOW, _NET_WM_STATE_STICKY": whole names only.
    for (size_t at = list.find(atom); at != std::string::npos; at = list.find(atom, at + 1)) {
        const size_t end = at + atom.size();
        if (end == list.size() || list[end] == ',') return true;
    }
    return false;
}

// Mapped and not hidden by the window manager (on the current desktop).
bool Viewable(const std::string& window) {
    std::string info;
    return hs_test::RunCommand("xwininfo -id " + window, &info) &&
           info.find("Map State: IsViewable") != std::string::npos;
}

TEST_F(OnOpenbox, EachLayerIsAskedForAsTheWindowManagerKnowsIt) {
    struct Case {
        const char* layer;  // null: the default
        bool desktopType;   // _NET_WM_WINDOW_TYPE_DESKTOP, or an ordinary window's type
        const char* state;  // null: neither below nor above
    };
    const Case cases[] = {
        {nullptr, false, "_NET_WM_STATE_BELOW"},   {"background", true, nullptr},
        {"bottom", false, "_NET_WM_STATE_BELOW"},  {"top", false, "_NET_WM_STATE_ABOVE"},
        {"overlay", false, "_NET_WM_STATE_ABOVE"},
    };
    const bool stickyKnown = Has(desktop->Property("root", "_NET_SUPPORTED"), "_NET_WM_STATE_STICKY");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer ? c.layer : "(the default layer)");
        std::vector<std::string> extra;
        if (c.layer) extra.insert(extra.end(), {"--layer", c.layer});
        hs_test::HostProcess host(files.ProbeArgs(extra));
        const std::string window = Widget(host);
        ASSERT_FALSE(window.empty());
        const std::string type = desktop->Property(window, "_NET_WM_WINDOW_TYPE");
        EXPECT_EQ(Has(type, "_NET_WM_WINDOW_TYPE_DESKTOP"), c.desktopType) << type;
        EXPECT_FALSE(Has(type, "_NET_WM_WINDOW_TYPE_DOCK")) << type << ": a dock only when exclusive";
        EXPECT_TRUE(hs_test::Eventually(kBoundMs, [&] {
            const std::string state = desktop->Property(window, "_NET_WM_STATE");
            const bool below = Has(state, "_NET_WM_STATE_BELOW"), above = Has(state, "_NET_WM_STATE_ABOVE");
            const bool layered = !c.state ? !below && !above : Has(state, c.state) && below != above;
            // A manager that knows no STICKY (openbox) drops it; on every
            // desktop it must be all the same.
            const bool sticky = !stickyKnown || Has(state, "_NET_WM_STATE_STICKY");
            return layered && sticky && Has(state, "_NET_WM_STATE_SKIP_TASKBAR") &&
                   Has(state, "_NET_WM_STATE_SKIP_PAGER");
        })) << desktop->Property(window, "_NET_WM_STATE");
        EXPECT_EQ(desktop->Property(window, "_NET_WM_DESKTOP"), "4294967295");
        // Another desktop: the widget is still there.
        ASSERT_TRUE(hs_test::RunCommand("wmctrl -s 1"));
        EXPECT_TRUE(hs_test::Eventually(
            kBoundMs, [&] { return desktop->Property("root", "_NET_CURRENT_DESKTOP") == "1" && Viewable(window); }))
            << "desktop " << desktop->Property("root", "_NET_CURRENT_DESKTOP");
        ASSERT_TRUE(hs_test::RunCommand("wmctrl -s 0"));
        Stop(host);
    }
}

TEST_F(OnOpenbox, ItIsPlacedAtItsAnchorAndMarginOnTheScreen) {
    struct Case {
        const char* anchor;  // null: the default
        const char* margin;  // null: the default
        const char* position;
    };
    // The screen is 1024x768, the widget 200x60.
    const Case cases[] = {
        {nullptr, nullptr, "808,16"}, {"top-left", "10", "10,10"}, {"bottom", "10", "412,698"},
        {"center", "10", "412,354"},  {"right", "0", "824,354"},   {"bottom-right", "24", "800,684"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor ? c.anchor : "(the default anchor)");
        std::vector<std::string> extra;
        if (c.anchor) extra.insert(extra.end(), {"--anchor", c.anchor});
        if (c.margin) extra.insert(extra.end(), {"--margin", c.margin});
        hs_test::HostProcess host(files.ProbeArgs(extra));
        const std::string window = Widget(host);
        ASSERT_FALSE(window.empty());
        EXPECT_TRUE(hs_test::Eventually(kBoundMs, [&] { return hs_test::WindowPosition(window) == c.position; }))
            << hs_test::WindowPosition(window);
        EXPECT_EQ(hs_test::WindowSize(window), "200x60");
        Stop(host);
    }
}

// Stacked by the window manager below an ordinary window, or above it.
TEST_F(OnOpenbox, ItStacksBelowAnOrdinaryWindowUnlessOnTop) {
    const std::string missing = hs_test::MissingProgram({"xlogo"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/setup.sh installs it)";
    struct Case {
        const char* layer;
        bool below;
    };
    const Case cases[] = {{"bottom", true}, {"background", true}, {"top", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        hs_test::HostProcess host(files.ProbeArgs({"--layer", c.layer}));
        const std::string widget = Widget(host);
        ASSERT_FALSE(widget.empty());
        // Opened after the widget, so that plain stacking would put it on top.
        hs_test::Child logo({"xlogo", "-geometry", "300x300+700+0"});
        std::string window;
        ASSERT_TRUE(hs_test::Eventually(kBoundMs, [&] {
            return hs_test::RunCommand("xdotool search --sync --onlyvisible --class xlogo", &window) && !window.empty();
        }));
        window = window.substr(0, window.find('\n'));
        // Raised as a click would raise it; and the widget raised after it.
        hs_test::RunCommand("xdotool windowraise " + window);
        hs_test::RunCommand("xdotool windowraise " + widget);
        EXPECT_TRUE(hs_test::Eventually(kBoundMs,
                                        [&] {
                                            const std::vector<std::string> order = desktop->Stacking();
                                            const auto w = std::find(order.begin(), order.end(), widget),
                                                       l = std::find(order.begin(), order.end(), window);
                                            return w != order.end() && l != order.end() && (w < l) == c.below;
                                        }))
            << "bottom first: " << desktop->Property("root", "_NET_CLIENT_LIST_STACKING");
        Stop(host);
    }
}

// A widget that appears leaves the keyboard with the window that has it; a
// click gives it the keyboard, and Escape gives it back without ending it.
TEST_F(OnOpenbox, ItTakesTheKeyboardOnlyWhenClickedAndEscapeGivesItBack) {
    const std::string missing = hs_test::MissingProgram({"xlogo"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/setup.sh installs it)";
    hs_test::Child logo({"xlogo"});
    std::string window;
    ASSERT_TRUE(hs_test::Eventually(kBoundMs, [&] {
        return hs_test::RunCommand("xdotool search --onlyvisible --class xlogo", &window) && !window.empty();
    }));
    window = window.substr(0, window.find('\n'));
    ASSERT_TRUE(hs_test::RunCommand("xdotool windowactivate --sync " + window));
    hs_test::HostProcess host(files.ProbeArgs({}));
    const std::string widget = Widget(host);
    ASSERT_FALSE(widget.empty());
    auto focus = [] {
        std::string window;
        hs_test::RunCommand("xdotool getwindowfocus", &window);
        return window;
    };
    EXPECT_EQ(focus(), window);
    EXPECT_EQ(desktop->ActiveWindow(), window);

    ASSERT_TRUE(hs_test::Click(widget, 20, 5));
    EXPECT_TRUE(hs_test::Eventually(kBoundMs, [&] { return files.LastSelected() == "0,20"; })) << files.ProbeLog();
    EXPECT_TRUE(hs_test::Eventually(kBoundMs, [&] { return focus() == widget; })) << focus();
    ASSERT_TRUE(hs_test::RunCommand("xdotool key Down"));
    EXPECT_TRUE(hs_test::Eventually(kBoundMs, [&] { return files.LastSelected() == "40,60"; }));
    ASSERT_TRUE(hs_test::RunCommand("xdotool key Escape"));
    EXPECT_TRUE(hs_test::Eventually(kBoundMs, [&] { return focus() == window; })) << focus();
    EXPECT_EQ(waitpid(host.Pid(), nullptr, WNOHANG), 0) << "Escape ended it";
    Stop(host);
}

// The first desktop's work area: x, y, width, height.
std::vector<int> WorkArea(const std::string& property) {
    std::vector<int> numbers;
    std::istringstream in(property);
    for (std::string word; numbers.size() < 4 && std::getline(in, word, ',');)
        numbers.push_back(std::atoi(word.c_str()));
    return numbers;
}

// An exclusive widget is a dock whose strut the window manager takes out of
// the work area.
TEST_F(OnOpenbox, AnExclusiveWidgetReservesItsEdgesStrip) {
    struct Case {
        const char* anchor;
        int side;  // of the work area's x, y, width, height that the strut takes from
    };
    // The screen is 1024x768, the widget 200x60 10 pixels in: the strip is
    // 70 or 210 pixels, 80 or 220 with the margin on its far side too.
    const Case cases[] = {{"top", 1}, {"bottom", 3}, {"left", 0}, {"right", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor);
        hs_test::HostProcess host(files.ProbeArgs({"--anchor", c.anchor, "--margin", "10", "--exclusive"}));
        const std::string window = Widget(host);
        ASSERT_FALSE(window.empty());
        EXPECT_TRUE(Has(desktop->Property(window, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_DOCK"));
        EXPECT_NE(desktop->Property(window, "_NET_WM_STRUT_PARTIAL"), "");
        EXPECT_NE(desktop->Property(window, "_NET_WM_STRUT"), "");
        const bool vertical = c.side == 1 || c.side == 3;
        const int strip = vertical ? 70 : 210, whole = vertical ? 768 : 1024;
        std::vector<int> area;
        EXPECT_TRUE(hs_test::Eventually(kBoundMs,
                                        [&] {
                                            area = WorkArea(desktop->Property("root", "_NET_WORKAREA"));
                                            if (area.size() < 4) return false;
                                            const int taken = c.side < 2 ? area[c.side] : whole - area[c.side];
                                            const int other =
                                                c.side < 2 ? whole - area[c.side + 2] - area[c.side] : area[c.side - 2];
                                            return taken >= strip && taken <= strip + 10 && other == 0;
                                        }))
            << desktop->Property("root", "_NET_WORKAREA") << "; strut "
            << desktop->Property(window, "_NET_WM_STRUT_PARTIAL");
        Stop(host);
        EXPECT_TRUE(hs_test::Eventually(kBoundMs, [&] {
            return desktop->Property("root", "_NET_WORKAREA").rfind("0, 0, 1024, 768", 0) == 0;
        })) << "its strut goes with it";
    }
}

// Not the widget but show's ordinary window, which needs a window manager
// to be maximised: it then keeps the size it was given, the bands laid out
// at its width, and below them the layout's background, as full screen.
TEST_F(OnOpenbox, AMaximisedWindowIsFilledBelowTheBandsWithTheBackground) {
    hs_test::HostProcess host({"show", files.ProbeLayout(), "--width", "200", "--interval", "3600000"});
    const std::string window = Widget(host);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(hs_test::RunCommand("wmctrl -i -r " + window + " -b add,maximized_vert,maximized_horz"));
    std::string why;
    EXPECT_TRUE(hs_test::Eventually(kBoundMs, [&] {
        hs_test::Picture seen;
        if (!hs_test::Capture(window, &seen)) return why = "no capture", false;
        if (seen.width <= 200 || seen.height <= 60)
            return why = "still " + std::to_string(seen.width) + "x" + std::to_string(seen.height), false;
        struct Pixel {
            int x, y;
            long want;
        };
        const int right = seen.width - 1, bottom = seen.height - 1;
        for (const Pixel p : {Pixel{right, 10, 0xFF0000}, Pixel{right, 30, 0x00FF00}, Pixel{0, 50, 0x0000FF},
                              Pixel{0, 60, 0x101010}, Pixel{right, bottom, 0x101010}, Pixel{right / 2, bottom / 2, 0x101010}})
            if (seen.At(p.x, p.y) != p.want)
                return why = std::to_string(p.x) + "," + std::to_string(p.y) + " of " + std::to_string(seen.width) +
                             "x" + std::to_string(seen.height),
                       false;
        return true;
    })) << why;
    Stop(host);
}

}  // namespace
