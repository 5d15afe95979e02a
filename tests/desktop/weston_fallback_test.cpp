// A compositor without the layer shell (weston): the widget says so in one
// line and is shown as an ordinary window, which the compositor places.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>

#include "tests/desktop/desktop_servers.h"
#include "tests/desktop/widget_files.h"
#include "tests/homescreen/host_process.h"

namespace {

TEST(OnWeston, TheWidgetIsAnOrdinaryWindowAndOneLineSaysWhy) {
    const std::string missing = hs_test::MissingProgram({"weston", "weston-screenshooter", "setpriv"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/setup.sh installs it)";
    hs_test::Weston weston;
    ASSERT_EQ(weston.Error(), "");
    hs_test::WidgetFiles files;
    std::string error;
    ASSERT_TRUE(files.Make(&error)) << error;
    const hs_test::Picture widget = files.RenderedProbes();

    hs_test::HostProcess host(files.ProbeArgs({}));
    const std::string line =
        "homescreen: the compositor offers no layer shell (zwlr_layer_shell_v1): shown as an ordinary window\n";
    EXPECT_TRUE(hs_test::Eventually(20000, [&] { return host.ErrSoFar().find(line) != std::string::npos; }))
        << host.ErrSoFar();
    // Somewhere on the screen, where weston's shell put it.
    hs_test::Rect seen{-1, -1, 0, 0};
    EXPECT_TRUE(hs_test::Eventually(20000, [&] {
        hs_test::Picture shot;
        return weston.Screenshot(&shot) && (seen = hs_test::FindPicture(shot, widget)).x >= 0;
    })) << host.ErrSoFar();

    host.Signal(SIGTERM);
    const hs_test::ProcessResult r = host.Wait(30000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(hs_test::CountOf(r.err, line), 1u) << r.err;
}

}  // namespace
