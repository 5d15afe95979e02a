// The command line under careless and hostile use: a refused value names
// the bounds it had to be within, and --help states them too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

struct BoundCase {
    std::vector<std::string> args;
    const char* message;  // the one line after "homescreen: "
};

TEST(HostileOptions, RefusedNumberNamesBothBounds) {
    const BoundCase cases[] = {
        {{"run", "home.xml", "-o", "out.png", "--interval", "3600001"},
         "--interval: expected milliseconds from 10 to 3600000, got '3600001'"},
        {{"run", "home.xml", "-o", "out.png", "--interval", "9"},
         "--interval: expected milliseconds from 10 to 3600000, got '9'"},
        {{"render", "home.xml", "-o", "out.png", "--width", "4097"},
         "--width: expected pixels from 1 to 4096, got '4097'"},
    };
    for (const BoundCase& c : cases) {
        const hs_test::ProcessResult r = hs_test::RunHost(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.err.rfind(std::string("homescreen: ") + c.message + " (", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    const hs_test::ProcessResult help = hs_test::RunHost({"--help"});
    EXPECT_NE(help.out.find("milliseconds between timer events, 10 to 3600000"), std::string::npos) << help.out;
}

// A word quoted in the reason may hold control characters (a newline pasted
// into an argument): they are shown escaped, and the reason stays one line.
TEST(HostileOptions, AWordWithControlCharactersIsQuotedOnOneLine) {
    const BoundCase cases[] = {
        {{"ren\nder"}, "unknown command 'ren\\nder'"},
        {{"render", "home.xml", "--width", "4\n2\t\x1b"}, "--width: expected pixels from 1 to 4096, got '4\\n2\\t\\x1B'"},
    };
    for (const BoundCase& c : cases) {
        const hs_test::ProcessResult r = hs_test::RunHost(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.err.rfind(std::string("homescreen: ") + c.message + " (", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// -o and --draw-log are each written whole: on one file, the second would
// leave nothing of the first, so any two names of one file are refused with
// a line naming both. Devices that take any writer stay usable together.
TEST(HostileOptions, PictureAndDrawLogOnOneFileAreRefused) {
    const std::string dir = hs_test::MakeTempDir("collide");
    const std::string layout = dir + "/missing.xml";  // never reached when refused
    std::filesystem::create_directory(dir + "/sub");
    hs_test::WriteFile(dir + "/old.png", "kept");
    std::filesystem::create_symlink(dir + "/old.png", dir + "/link.png");
    std::filesystem::create_hard_link(dir + "/old.png", dir + "/hard.png");
    std::filesystem::create_symlink(dir + "/new.png", dir + "/dangling.png");
    struct Case {
        std::string out, log;
        bool refused;
    };
    const Case cases[] = {
        {dir + "/new.png", dir + "/new.png", true},
        {dir + "/new.png", dir + "/./sub/../new.png", true},
        {dir + "/old.png", dir + "/link.png", true},
        {dir + "/hard.png", dir + "/old.png", true},
        {dir + "/dangling.png", dir + "/new.png", true},
        {dir + "/new.png", dir + "/draw.jsonl", false},
        {dir + "/old.png", dir + "/sub/old.png", false},
        {"/dev/null", "/dev/null", false},
    };
    for (const Case& c : cases) {
        for (const char* command : {"render", "run"}) {
            const hs_test::ProcessResult r = hs_test::RunHost({command, layout, "-o", c.out, "--draw-log", c.log});
            const std::string both = "-o " + c.out + " and --draw-log " + c.log + " are the same file";
            if (c.refused) {
                EXPECT_EQ(r.exitCode, 2) << command << " " << c.log << r.err;
                EXPECT_EQ(r.err.rfind("homescreen: " + both, 0), 0u) << r.err;
                EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            } else {
                // Past the command line: the missing layout is what stops it.
                EXPECT_EQ(r.exitCode, 1) << command << " " << c.log << r.err;
                EXPECT_NE(r.err.find(layout), std::string::npos) << r.err;
            }
        }
    }
    EXPECT_EQ(hs_test::ReadFile(dir + "/old.png"), "kept");
}

}  // namespace
