// show's window where the screen or the X server does not play along: a
// screen wider than the widest home screen, an X server that goes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/homescreen/host_process.h"
#include "tests/homescreen/x_server.h"
#include "tests/support/test_env.h"

namespace {

constexpr const char* kProbe = "{7E57C1A5-0000-4000-8000-00000000F00D}";

size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Keeps an X display number from being taken by a new server, as a running
// server's lock file does (our own process is its holder).
class DisplayHold {
public:
    explicit DisplayHold(const std::string& display) : m_lock("/tmp/.X" + display.substr(1) + "-lock") {
        const int fd = open(m_lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
        if (fd < 0) {
            m_lock.clear();
            return;
        }
        char pid[16];
        const int n = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
        if (write(fd, pid, static_cast<size_t>(n)) != n) m_lock.clear();
        close(fd);
    }
    ~DisplayHold() {
        if (!m_lock.empty()) unlink(m_lock.c_str());
    }
    DisplayHold(const DisplayHold&) = delete;
    DisplayHold& operator=(const DisplayHold&) = delete;

private:
    std::string m_lock;  // empty: not ours
};

class WindowLimits : public ::testing::Test {
protected:
    void StartServer(const std::string& screen) {
        x = std::make_unique<hs_test::XServer>(0, screen);
        ASSERT_TRUE(x->Ready()) << "Xvfb did not start (scripts/setup.sh installs it)";
        dir = hs_test::MakeTempDir("window-limits");
        setenv("HS_PROBE_LOG", (dir + "/probe.log").c_str(), 1);
        ASSERT_EQ(hs_test::RunHost({"register", std::string(HS_BIN_DIR) + "/hs_probe_plugin.so"}).exitCode, 0);
        layout = hs_test::WriteFile(dir + "/probes.xml", std::string("<home bgcolor='#101010'><scheme/><default/>") +
                                                              "<plugin clsid='" + kProbe +
                                                              "' height='20' color='#FF0000'/></home>");
    }
    std::unique_ptr<hs_test::XServer> x;
    std::string dir, layout;
};

// Wider than 4096 layout pixels: laid out at 4096, the rest in the
// background, and said once (not again at each repaint).
TEST_F(WindowLimits, AScreenWiderThanTheWidestHomeScreenIsSaidOnce) {
    StartServer("4200x40x24");
    if (HasFatalFailure()) return;
    hs_test::HostProcess host({"show", layout, "--fullscreen", "--scale", "1", "--interval", "10"});
    const std::string window = hs_test::FindHostWindow();
    ASSERT_FALSE(window.empty()) << host.ErrSoFar();
    hs_test::Picture seen;
    EXPECT_TRUE(hs_test::Eventually(30000, [&] {
        return hs_test::Capture(window, &seen) && seen.width == 4200 && seen.At(4095, 0) == 0xFF0000 &&
               seen.At(4096, 0) == 0x101010 && seen.At(4199, 30) == 0x101010;
    })) << seen.width << "x" << seen.height << std::hex << " " << seen.At(4095, 0) << " " << seen.At(4096, 0) << " "
        << seen.At(4199, 30) << " " << host.ErrSoFar();
    host.Signal(SIGINT);
    const hs_test::ProcessResult r = host.Wait(30000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(CountOf(r.err, "homescreen: the screen is 4200 pixels wide at --scale 1: the bands are laid out 4096 "
                             "wide, the most a screen is, and the rest is the layout's bgcolor\n"),
              1u)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}


// The X server killed while show starts (before, during or after its first
// connection, its window's making and its first frame): whichever moment it
// is, status 1 and nothing but our one line on stderr, never Xlib's words
// nor a crash in a driver. (The desktop widget may still end without its
// line when the server goes inside the toolkit's own connecting.)
TEST_F(WindowLimits, AnXServerKilledAsShowStartsIsOneLineAndStatusOne) {
    for (const char* mode : {"window", "desktop"}) {
        for (int delayMs : {5, 15, 30, 50}) {
            StartServer("640x480x24");
            if (HasFatalFailure()) return;
            std::vector<std::string> args = {"show", layout, "--interval", "10"};
            if (std::string(mode) == "desktop") args.push_back("--desktop");
            hs_test::HostProcess host(args);
            // Not a timing assertion: the moments only spread the kills over
            // the start; every one must end the same way.
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            const std::string display = x->Display();
            x->Stop();
            // The host may not have connected yet: the display number stays
            // taken until it ends, or another test's server could take it and
            // the host connect there.
            const DisplayHold hold(display);
            const hs_test::ProcessResult r = host.Wait(30000);
            const bool window = std::string(mode) == "window";
            EXPECT_EQ(r.exitCode, 1) << mode << " " << delayMs << ": " << r.err;
            const long lines = std::count(r.err.begin(), r.err.end(), '\n');
            if (window || lines > 0) {
                EXPECT_EQ(lines, 1) << mode << " " << delayMs << ": " << r.err;
                EXPECT_EQ(r.err.rfind("homescreen: ", 0), 0u) << mode << " " << delayMs << ": " << r.err;
            } else {
                EXPECT_EQ(r.err, "") << mode << " " << delayMs;
            }
            x.reset();
        }
    }
}

}  // namespace
