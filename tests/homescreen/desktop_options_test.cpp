// show --desktop's options: each mistake is one line that names the option,
// before anything connects to a display.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

// Runs the host with options that cannot work and checks its exit code and its error text. Rows of
// OptionCase feed one parameterised test, which puts each row's arguments after show and expects
// exit code 2 with a single line. Two plain tests follow: one gives show's options to render and
// check, the other runs show with no display to reach and expects exit code 1. The code thus tells
// a mistake on the command line (2) from a run that could not start (1).
struct OptionCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::vector<std::string> args;  // after "show"
    const char* message;            // the line, after "homescreen: "
};

class DesktopOptions : public ::testing::TestWithParam<OptionCase> {};

// The expected line is compared from its first character up to the help hint, so a row's message
// must be complete: extra words before " (homescreen --help" fail the test.
TEST_P(DesktopOptions, OneLineNamingTheOption) {
    const OptionCase& c = GetParam();
    std::vector<std::string> args = {"show"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const hs_test::ProcessResult r = hs_test::RunHost(args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    // rfind with position 0 can match only at the start of the text: it gives 0 when the line
    // begins as expected and npos otherwise.
    EXPECT_EQ(r.err.rfind(std::string("homescreen: ") + c.message + " (homescreen --help", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// Values are given both as a separate argument and after '='. "-4" must be taken as the margin's
// value although it starts with a dash, and "--margin 0" is refused without --desktop although 0
// is in range.
INSTANTIATE_TEST_SUITE_P(
    Table, DesktopOptions,
    ::testing::Values(
        OptionCase{"UnknownAnchor",
                   {"--desktop", "--anchor", "middle"},
                   "--anchor: expected top-left, top, top-right, left, center, right, bottom-left, bottom or "
                   "bottom-right, got 'middle'"},
        OptionCase{"AnchorNeedsValue", {"--desktop", "--anchor"}, "--anchor needs a value"},
        OptionCase{"UnknownLayer",
                   {"--desktop", "--layer=desktop"},
                   "--layer: expected background, bottom, top or overlay, got 'desktop'"},
        OptionCase{
            "NegativeMargin", {"--desktop", "--margin", "-4"}, "--margin: expected pixels from 0 to 4096, got '-4'"},
        OptionCase{
            "MarginNotANumber", {"--desktop", "--margin=16px"}, "--margin: expected pixels from 0 to 4096, got '16px'"},
        OptionCase{"EmptyOutput",
                   {"--desktop", "--output="},
                   "--output: expected a screen's name (show --list-outputs) or all"},
        OptionCase{"ExclusiveTakesNoValue", {"--desktop", "--exclusive=yes"}, "--exclusive takes no value"},
        // The widget's placement without the widget, and the window's with it.
        OptionCase{"AnchorWithoutDesktop", {"--anchor", "top"}, "--anchor: only with --desktop"},
        OptionCase{"LayerWithoutDesktop", {"--layer", "top"}, "--layer: only with --desktop"},
        OptionCase{"MarginWithoutDesktop", {"--margin", "0"}, "--margin: only with --desktop"},
        OptionCase{"ExclusiveWithoutDesktop", {"--exclusive"}, "--exclusive: only with --desktop"},
        OptionCase{"OutputWithoutDesktop", {"--output", "HEADLESS-1"}, "--output: only with --desktop"},
        OptionCase{
            "TransparentWindow", {"--transparent"}, "--transparent: only with --desktop: show's window is opaque"},
        OptionCase{"PositionWithDesktop",
                   {"--desktop", "--position", "10,10"},
                   "--position: not with --desktop: --anchor, --margin and --layer place the widget"},
        OptionCase{"FullscreenWithDesktop",
                   {"--fullscreen", "--desktop"},
                   "--fullscreen: not with --desktop: --anchor, --margin and --layer place the widget"},
        OptionCase{"TransparentAt16Bits",
                   {"--desktop", "--transparent", "--depth", "16"},
                   "--transparent: only at --depth 32: 5-6-5 pixels have no alpha"},
        OptionCase{"OneLogForEveryScreen",
                   {"--desktop", "--output", "all", "--draw-log", "log.jsonl"},
                   "--draw-log: not with --output all: each screen's widget is a process of its own"},
        // -o is still a picture file, which show has none of.
        OptionCase{"Unchanged", {"-o", "out.png", "--desktop"}, "show: draws in a window, it takes no -o"}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

// They are show's: the other commands do not know them.
TEST(DesktopOptionsElsewhere, OnlyShowTakesThem) {
    for (const std::string option : {"--desktop", "--anchor=top", "--list-outputs"}) {
        // The test creates no home.xml, so the refusal has to come from the option itself.
        const hs_test::ProcessResult r = hs_test::RunHost({"render", "home.xml", "-o", "out.png", option});
        EXPECT_EQ(r.exitCode, 2) << option;
        // Cuts "--anchor=top" to "--anchor"; without an '=' find gives npos and substr keeps the
        // whole option. The quote after the name below then proves that the value is not repeated
        // in the message.
        const std::string name = option.substr(0, option.find('='));
        EXPECT_EQ(r.err.rfind("homescreen: unknown option '" + name + "'", 0), 0u) << r.err;
    }
    const hs_test::ProcessResult check = hs_test::RunHost({"check", "home.xml", "--transparent"});
    EXPECT_EQ(check.exitCode, 2) << check.err;
}

// Without a display: one line and exit 1, from the module's loader or its
// connection, whichever stops it.
TEST(DesktopWithoutADisplay, OneLineAndExitOne) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // With WAYLAND_DISPLAY unset, a Wayland client still tries the default socket in this folder,
    // so a new folder keeps the test away from a running session.
    setenv("XDG_RUNTIME_DIR", hs_test::MakeTempDir("runtime").c_str(), 1);
    struct Case {
        std::vector<std::string> args;
        // Only the start of the line, since the reason after it depends on which step fails.
        const char* line;
    };
    const Case cases[] = {{{"show", "--list-outputs"}, "homescreen: cannot list the screens: "},
                          {{"show", "--desktop"}, "homescreen: cannot open a window: "},
                          {{"show", "--desktop", "--output", "all"}, "homescreen: cannot open a window: "}};
    for (const Case& c : cases) {
        const hs_test::ProcessResult r = hs_test::RunHost(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args.back() << ": " << r.err;
        EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // A failed --list-outputs must not leave part of a list on standard output.
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
