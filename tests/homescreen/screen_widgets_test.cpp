// The supervisor of --output all over a desktop of the test's own: a widget
// process for each screen with the same words, started and stopped as
// screens come and go, a failing one said once and started again only when
// its screen changes, and a stop forwarded to every widget.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "homescreen/desktop_screens.h"
#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

using homescreen::DesktopScreen;

// Only the screens are asked for; the rest is the widgets' own business.
class FakeDesktop final : public homescreen::DesktopOutput {
public:
    bool Connect(std::string*) override { return true; }
    std::vector<DesktopScreen> Screens() override { return screens; }
    bool WaitForScreenChange(std::chrono::steady_clock::time_point) override { return false; }
    bool Open(const homescreen::Options&, homescreen::HostEventQueue*, std::string*) override { return false; }
    int FullscreenWidth(int) const override { return 0; }
    int DisplayScale() const override { return 1; }
    bool ShowWhole(const homescreen::HomeScreen&) override { return false; }
    bool ShowPainted(const homescreen::HomeScreen&, const std::vector<RECT>&) override { return false; }
    bool NextEvent(homescreen::HostEventQueue*, std::chrono::steady_clock::time_point,
                   homescreen::HostEvent*) override {
        return false;
    }

    std::vector<DesktopScreen> screens;
};

DesktopScreen Screen(const std::string& name, int x, int scale = 1) { return {name, x, 0, 800, 600, scale}; }

class ScreenWidgets : public ::testing::Test {
protected:
    void SetUp() override {
        dir = hs_test::MakeTempDir("widgets");
        log = dir + "/widgets.log";
        // A widget: says it started with its words, then waits for a signal,
        // which it says too; the one on BROKEN fails at once. Its sleep
        // holds none of the test's streams: it outlives a widget that is
        // killed (the supervisor's last resort on a loaded machine), and
        // ctest would wait for the streams it holds.
        program = hs_test::WriteFile(dir + "/widget",
                                     "#!/bin/sh\n"
                                     "trap 'echo \"$$ got TERM\" >>" +
                                         log +
                                         "; kill $!; exit 0' TERM\n"
                                         "trap 'echo \"$$ got INT\" >>" +
                                         log +
                                         "; kill $!; exit 0' INT\n"
                                         "echo \"$$ $*\" >>" +
                                         log +
                                         "\n"
                                         "case \"$*\" in *'--output BROKEN') exit 3 ;; esac\n"
                                         "sleep 600 </dev/null >/dev/null 2>&1 & wait\n");
        chmod(program.c_str(), 0755);
    }

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(hs_test::ReadFile(log));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    size_t LinesWith(const std::string& part) const {
        const std::vector<std::string> lines = Lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    // Follows until each running widget has said it started.
    void FollowUntilStarted(homescreen::ScreenWidgets& widgets, size_t starts) {
        widgets.Follow();
        ASSERT_TRUE(hs_test::Eventually(20000, [&] { return LinesWith(" show --desktop") >= starts; })) << starts;
    }

    FakeDesktop desktop;
    std::string dir, log, program;
};

TEST_F(ScreenWidgets, OneWidgetPerScreenAsScreensComeAndGo) {
    homescreen::ScreenWidgets widgets(&desktop, {program, {"show", "--desktop", "--width", "180"}});
    desktop.screens = {Screen("DP-1", 0), Screen("HDMI-A-1", 800)};
    ASSERT_NO_FATAL_FAILURE(FollowUntilStarted(widgets, 2));
    EXPECT_EQ(widgets.Running(), (std::vector<std::string>{"DP-1", "HDMI-A-1"}));
    EXPECT_EQ(LinesWith(" show --desktop --width 180 --output DP-1"), 1u);
    EXPECT_EQ(LinesWith(" show --desktop --width 180 --output HDMI-A-1"), 1u);

    // One goes, one comes; the one that stays is left alone, even when its
    // scale changes (a widget follows its own screen's scale).
    desktop.screens = {Screen("HEADLESS-2", 1600), Screen("DP-1", 0, 2)};
    ASSERT_NO_FATAL_FAILURE(FollowUntilStarted(widgets, 3));
    EXPECT_EQ(widgets.Running(), (std::vector<std::string>{"DP-1", "HEADLESS-2"}));
    EXPECT_TRUE(hs_test::Eventually(20000, [&] { return LinesWith("got TERM") == 1; }));
    EXPECT_EQ(LinesWith("--output DP-1"), 1u);

    // Back again, it is a new screen.
    desktop.screens.push_back(Screen("HDMI-A-1", 800));
    ASSERT_NO_FATAL_FAILURE(FollowUntilStarted(widgets, 4));
    EXPECT_EQ(LinesWith("--output HDMI-A-1"), 2u);
}

TEST_F(ScreenWidgets, AFailingWidgetIsSaidOnceAndStartsAgainWhenItsScreenChanges) {
    homescreen::ScreenWidgets widgets(&desktop, {program, {"show", "--desktop"}});
    desktop.screens = {Screen("BROKEN", 0), Screen("DP-1", 800)};
    ::testing::internal::CaptureStderr();
    ASSERT_NO_FATAL_FAILURE(FollowUntilStarted(widgets, 2));
    EXPECT_TRUE(hs_test::Eventually(20000, [&] {
        widgets.Follow();
        return widgets.Running() == std::vector<std::string>{"DP-1"};
    }));
    for (int i = 0; i < 5; ++i) widgets.Follow();
    EXPECT_EQ(LinesWith("--output BROKEN"), 1u) << "not started again on the same screen";

    desktop.screens[0].scale = 2;
    widgets.Follow();
    EXPECT_TRUE(hs_test::Eventually(20000, [&] { return LinesWith("--output BROKEN") == 2; }));
    EXPECT_TRUE(hs_test::Eventually(20000, [&] {
        widgets.Follow();
        return widgets.Running() == std::vector<std::string>{"DP-1"};
    }));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(hs_test::CountOf(err,
                               "homescreen: the widget on BROKEN failed (exit status 3): it starts again when "
                               "the screen changes\n"),
              2u)
        << err;
    EXPECT_EQ(hs_test::CountOf(err, "\n"), 2u) << err;
}

TEST_F(ScreenWidgets, AStopReachesEveryWidgetAsItCame) {
    // The supervisor blocks the stop signals; its widgets take them.
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    {
        homescreen::ScreenWidgets widgets(&desktop, {program, {"show", "--desktop"}});
        desktop.screens = {Screen("DP-1", 0), Screen("DP-2", 800)};
        ASSERT_NO_FATAL_FAILURE(FollowUntilStarted(widgets, 2));
        widgets.Stop(SIGINT);
        EXPECT_EQ(LinesWith("got INT"), 2u) << "both ended, each by the signal given";
        EXPECT_TRUE(widgets.Running().empty());
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TEST_F(ScreenWidgets, TheSupervisorFollowsUntilAStopAndPassesItOn) {
    sigset_t stops, before;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    desktop.screens = {Screen("DP-1", 0), Screen("DP-2", 800)};
    int status = -1;
    std::thread supervisor([&] {
        status = homescreen::FollowScreens(&desktop, {program, {"show", "--desktop"}}, stops);
    });
    EXPECT_TRUE(hs_test::Eventually(20000, [&] { return LinesWith(" show --desktop") == 2; }));
    pthread_kill(supervisor.native_handle(), SIGTERM);
    supervisor.join();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(LinesWith("got TERM"), 2u) << hs_test::ReadFile(log);
}

TEST_F(ScreenWidgets, AProgramThatDoesNotStartIsSaid) {
    homescreen::ScreenWidgets widgets(&desktop, {dir + "/none", {"show", "--desktop"}});
    desktop.screens = {Screen("DP-1", 0)};
    ::testing::internal::CaptureStderr();
    widgets.Follow();
    widgets.Follow();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(widgets.Running().empty());
    EXPECT_EQ(err, "homescreen: cannot start the widget on DP-1: " + dir + "/none: No such file or directory\n");
}

}  // namespace
