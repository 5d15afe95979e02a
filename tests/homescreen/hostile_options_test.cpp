// The command line under careless and hostile use: a refused value names
// the bounds it had to be within, and --help states them too.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/homescreen/host_process.h"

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

}  // namespace
