// run -o - on a pipe whose reader goes away: one line that says so, and the
// run ends as a closed terminal ends it, instead of SIGPIPE killing it
// without a word.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

std::string ClockLayout(const char* background) {
    return std::string("<home bgcolor='") + background +
           "'><default font-face='DejaVu Sans' font-size='12'/>"
           "<plugin clsid='" + hs_test::kClockClsid + "' height='30'><clock mode='24' x='4' y='2'/></plugin></home>";
}

// `homescreen run LAYOUT -o -` with standard output the pipe's writing end
// and stderr kept in a file.
class RunIntoPipe : public hs_test::PipedHost {
public:
    RunIntoPipe(const std::string& layout, const std::string& errPath)
        : PipedHost({"run", layout, "-o", "-", "--now", "2026-12-22T09:41", "--interval", "20", "--quiet"}, errPath) {}

    // Reads one whole PNG (up to its IEND chunk and that chunk's CRC).
    bool ReadPicture() {
        std::string got;
        char chunk[4096];
        for (;;) {
            const size_t end = got.find("IEND");
            if (end != std::string::npos && got.size() >= end + 8) return true;
            const long n = Read(chunk, sizeof chunk);
            if (n <= 0) return false;
            got.append(chunk, static_cast<size_t>(n));
        }
    }
};

class ClosedOutput : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        std::string error;
        ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
        dir = hs_test::MakeTempDir("closed-output");
        layout = hs_test::WriteFile(dir + "/home.xml", ClockLayout("#FFFFFF"));
        err = dir + "/stderr";
    }
    std::string dir, layout, err;
};

const char kReaderGone[] = "homescreen: standard output: its reader has gone away; run ends\n";

TEST_F(ClosedOutput, ReaderGoneBeforeTheFirstPictureFailsInOneLine) {
    RunIntoPipe run(layout, err);
    run.CloseReader();
    EXPECT_EQ(run.Wait(), 1);  // nothing was written
    EXPECT_EQ(hs_test::ReadFile(err), kReaderGone);
}

TEST_F(ClosedOutput, ReaderGoneLaterEndsTheRunCleanlyInOneLine) {
    RunIntoPipe run(layout, err);
    ASSERT_TRUE(run.ReadPicture()) << hs_test::ReadFile(err);
    run.CloseReader();
    // Another background: a new picture to write, into the closed pipe.
    hs_test::WriteFile(layout, ClockLayout("#000000"));
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_EQ(hs_test::ReadFile(err), kReaderGone);
}

}  // namespace
