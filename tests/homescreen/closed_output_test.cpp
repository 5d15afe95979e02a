// run -o - on a pipe whose reader goes away: one line that says so, and the
// run ends as a closed terminal ends it, instead of SIGPIPE killing it
// without a word.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/homescreen/host_fixture.h"
#include "tests/support/test_env.h"

extern char** environ;

namespace {

std::string ClockLayout(const char* background) {
    return std::string("<home bgcolor='") + background +
           "'><default font-face='DejaVu Sans' font-size='12'/>"
           "<plugin clsid='" + hs_test::kClockClsid + "' height='30'><clock mode='24' x='4' y='2'/></plugin></home>";
}

// `homescreen run LAYOUT -o -` with standard output the pipe's writing end
// and stderr kept in a file.
class RunIntoPipe {
public:
    RunIntoPipe(const std::string& layout, const std::string& errPath) {
        if (pipe(m_pipe) != 0) return;
        const std::string program = std::string(HS_BIN_DIR) + "/homescreen";
        std::vector<std::string> args = {program, "run", layout, "-o", "-", "--now", "2026-12-22T09:41", "--interval", "20", "--quiet"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, m_pipe[1], 1);
        posix_spawn_file_actions_addclose(&actions, m_pipe[0]);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(m_pipe[1]);
    }
    ~RunIntoPipe() {
        CloseReader();
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // Reads one whole PNG (up to its IEND chunk and that chunk's CRC).
    bool ReadPicture() {
        std::string got;
        char chunk[4096];
        for (;;) {
            const size_t end = got.find("IEND");
            if (end != std::string::npos && got.size() >= end + 8) return true;
            const ssize_t n = read(m_pipe[0], chunk, sizeof chunk);
            if (n <= 0) return false;
            got.append(chunk, static_cast<size_t>(n));
        }
    }
    void CloseReader() {
        if (m_pipe[0] >= 0) close(m_pipe[0]);
        m_pipe[0] = -1;
    }
    // The exit status, or 128 + the signal; -1 when it did not end in time
    // (killed then: a safety net, not a timing assertion).
    int Wait() {
        int status = 0;
        for (int i = 0; i < 6000 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (waitpid(m_pid, &status, WNOHANG) == 0) return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    int m_pipe[2] = {-1, -1};
    pid_t m_pid = -1;
};

class ClosedOutput : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        // The sanitizers' summary would otherwise follow the line on stderr.
        const char* lsan = std::getenv("LSAN_OPTIONS");
        setenv("LSAN_OPTIONS", (std::string(lsan ? lsan : "") + ":print_suppressions=0").c_str(), 1);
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
