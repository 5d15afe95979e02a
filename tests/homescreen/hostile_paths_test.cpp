// Paths that are legal on Linux and hostile to a loader or a converter:
// modules that are no regular files, names holding a backslash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

// dlopen would wait for good on a FIFO; register and unregister refuse it
// (and a folder) with one line each, and go on with the next module.
TEST(HostilePaths, ModulesThatAreNoRegularFilesAreRefused) {
    const std::string dir = hs_test::MakeTempDir("fifo-module");
    const std::string fifo = dir + "/fifo.so";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const char* command : {"register", "unregister"}) {
        hs_test::ProcessResult r = hs_test::RunHost({command, fifo, dir}, 20000);
        EXPECT_EQ(r.exitCode, 1) << command << ": " << r.err;
        EXPECT_NE(r.err.find("homescreen: " + fifo + ": cannot open the module: it is a FIFO, not a regular file\n"),
                  std::string::npos)
            << command << ": " << r.err;
        EXPECT_NE(r.err.find("homescreen: " + dir + ": cannot open the module: it is a folder, not a regular file\n"),
                  std::string::npos)
            << command << ": " << r.err;
    }
}

// A backslash is a character of a Linux name like any other: a module, a
// layout and a scheme file named with one are the files of those names, not
// files in a folder before it, and what register accepts, render loads.
TEST(HostilePaths, NamesWithABackslashAreTheirOwnFiles) {
    const std::string dir = hs_test::MakeTempDir("backslash");
    setenv("HOMESCREEN_REGISTRY", (dir + "/registry").c_str(), 1);
    const std::string module = dir + "/gno\\mon.so";
    std::filesystem::copy_file(std::string(HS_BIN_DIR) + "/gnomon.so", module);
    hs_test::ProcessResult r = hs_test::RunHost({"register", module, std::string(HS_BIN_DIR) + "/pennant.so"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // Decoys where a conversion to slashes would look.
    std::filesystem::create_directories(dir + "/la");
    hs_test::WriteFile(dir + "/la/yout.xml", "<not-a-layout");
    std::filesystem::create_directories(dir + "/sch");
    hs_test::WriteFile(dir + "/sch/eme.xml", "<not-a-scheme");
    const std::string scheme =
        hs_test::WriteFile(dir + "/sch\\eme.xml", "<colorscheme><scheme><color name='COLOR_HOMETEXT' value='#102030'/></scheme></colorscheme>");
    ASSERT_EQ(hs_test::RunHost({"scheme", scheme}).exitCode, 0);
    const std::string layout =
        hs_test::WriteFile(dir + "/la\\yout.xml", std::string("<home><default/><plugin clsid='") + hs_test::kTasksClsid +
                                                       "' height='20'><label fgcolor='COLOR_HOMETEXT'><pendingTasks/></label>"
                                                       "</plugin><plugin clsid='" + hs_test::kClockClsid +
                                                       "' height='70'><analogueclock/><clock mode='24'/></plugin></home>");
    const std::string store = hs_test::WriteFile(dir + "/tasks.ics", hs_test::Calendar({hs_test::Todo("a", "")}));
    r = hs_test::RunHost({"check", layout});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, layout + ": no problems\n") << r.err;
    r = hs_test::RunHost({"render", layout, "-o", dir + "/out.png", "--now", "2026-12-22T09:41", "--tasks", store});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

}  // namespace
