// Paths that are legal on Linux and hostile to a loader or a converter:
// modules that are no regular files, names holding a backslash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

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

}  // namespace
