// The host under hard use: outputs that are no plain files, temporary names
// planted beforehand, signals from a closed terminal, errors that repeat on
// every repaint, the program the action key starts, and the first frame of
// a live run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kNow = "2026-12-22T09:41";

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool IsPng(const std::string& bytes) { return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

class HardUse : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        std::string error;
        ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
        dir = hs_test::MakeTempDir("hard");
        // Two pending, one of them overdue.
        store = hs_test::WriteFile(dir + "/tasks.ics", hs_test::Calendar({hs_test::Todo("a", "20261219"),
                                                                          hs_test::Todo("b", "")}));
        layout = hs_test::WriteFile(
            dir + "/home.xml",
            std::string("<home><scheme><color name='COLOR_HOMETEXT' value='#000000'/></scheme><default/>") +
                "<plugin clsid='" + hs_test::kTasksClsid +
                "' height='20'><label><pendingTasks/> pending, <overdueTasks/> overdue</label></plugin></home>");
        work = dir + "/work";
        fs::create_directory(work);
    }

    hs_test::ProcessResult Render(const std::string& out, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"render", layout, "-o", out, "--now", kNow, "--tasks", store};
        args.insert(args.end(), extra.begin(), extra.end());
        return hs_test::RunHost(args);
    }

    std::string dir, store, layout, work;
};

// Written into when there is no file to replace; a link's target replaced,
// the link kept; a folder refused; a full device's reason given.
TEST_F(HardUse, OutputsThatAreNoRegularFiles) {
    hs_test::ProcessResult r = Render("/dev/null");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null is still the device";

    // The drawing log to standard output: the link of /dev stays.
    r = Render(work + "/out.png", {"--draw-log", "/dev/stdout"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"band\":0"), std::string::npos) << r.out;
    ASSERT_EQ(lstat("/dev/stdout", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    const std::string target = hs_test::WriteFile(work + "/target.png", "old");
    ASSERT_EQ(symlink("target.png", (work + "/link.png").c_str()), 0);
    r = Render(work + "/link.png");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(lstat((work + "/link.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    EXPECT_TRUE(IsPng(hs_test::ReadFile(target)));

    // A FIFO without a reader is refused at once; with one, the picture
    // goes through it (a small one: the pipe holds it until read here).
    const std::string fifo = work + "/fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    r = Render(fifo);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("homescreen: " + fifo + ": a FIFO that nobody reads"), std::string::npos) << r.err;
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    r = Render(fifo);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string received;
    char buffer[4096];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, size_t(n));
    close(reader);
    EXPECT_TRUE(IsPng(received));
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // run's live drawing log: not waited on either.
    r = hs_test::RunHost({"run", layout, "-o", work + "/out.png", "--tasks", store, "--draw-log", fifo}, 20000);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("homescreen: " + fifo + ": cannot write: a FIFO that nobody reads"), std::string::npos)
        << r.err;

    r = Render(work);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("homescreen: " + work + ": a folder, not a file"), std::string::npos) << r.err;

    // A full disk, and its reason in the system's words.
    r = Render("/dev/full");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("homescreen: /dev/full: " + std::string(std::strerror(ENOSPC))), std::string::npos) << r.err;

    EXPECT_EQ(Names(work), (std::vector<std::string>{"fifo.png", "link.png", "out.png", "target.png"}));
}

// Links planted at the names a temporary file would once have had (the
// name of the output and the process number) are never written through.
TEST_F(HardUse, PlantedTemporaryNamesAreNotWrittenThrough) {
    const std::string victim = hs_test::WriteFile(dir + "/victim", "mine");
    const pid_t next = [] {
        pid_t child = fork();
        if (child == 0) _exit(0);
        waitpid(child, nullptr, 0);
        return child;
    }();
    const std::string logPath = work + "/draw.jsonl";
    const std::string registry = getenv("HOMESCREEN_REGISTRY");
    for (pid_t pid = next + 1; pid < next + 2000; ++pid) {
        const std::string p = std::to_string(pid);
        symlink(victim.c_str(), (logPath + ".tmp-" + p).c_str());
        symlink(victim.c_str(), (registry + ".tmp." + p + "." + p).c_str());
    }
    EXPECT_EQ(Render(work + "/out.png", {"--draw-log", logPath}).exitCode, 0);
    EXPECT_EQ(hs_test::RunHost({"register", std::string(HS_BIN_DIR) + "/gnomon.so"}).exitCode, 0);
    EXPECT_EQ(hs_test::ReadFile(victim), "mine");
    for (pid_t pid = next + 1; pid < next + 2000; ++pid) {
        const std::string p = std::to_string(pid);
        unlink((logPath + ".tmp-" + p).c_str());
        unlink((registry + ".tmp." + p + "." + p).c_str());
    }
}

// SIGHUP (the terminal closed) ends run as SIGTERM does; whichever comes,
// no temporary file of the picture stays, however often it is rewritten.
TEST_F(HardUse, ASignalEndsRunCleanlyAndLeavesNoTemporaryFile) {
    const std::string out = work + "/live.png";
    for (int round = 0; round < 6; ++round) {
        const int sig = round % 2 ? SIGTERM : SIGHUP;
        fs::remove(out);  // the picture of this round says the host is running
        hs_test::HostProcess host({"run", layout, "-o", out, "--tasks", store, "--interval", "10"});
        ASSERT_TRUE(hs_test::Eventually(20000, [&] { return IsPng(hs_test::ReadFile(out)); }));
        host.Signal(sig);
        hs_test::ProcessResult r = host.Wait();
        EXPECT_EQ(r.signal, 0) << "round " << round;
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Names(work), std::vector<std::string>{"live.png"}) << "round " << round;
    }
}

// A write that fails on every repaint is reported once, with its reason,
// and its end once.
TEST_F(HardUse, AFailureThatRepeatsIsReportedOnceAndItsEndOnce) {
    const std::string folder = work + "/pictures";
    fs::create_directory(folder);
    const std::string out = folder + "/live.png";
    hs_test::HostProcess host({"run", layout, "-o", out, "--tasks", store, "--interval", "10"});
    ASSERT_TRUE(hs_test::Eventually(20000, [&] { return IsPng(hs_test::ReadFile(out)); }));
    // Moved away first: the host may be making a file in it at this moment.
    fs::rename(folder, work + "/gone");
    fs::remove_all(work + "/gone");
    // A new count: a picture that differs, so there is one to write.
    hs_test::WriteFile(store, hs_test::Calendar({hs_test::Todo("a", "20261219"), hs_test::Todo("b", ""),
                                                 hs_test::Todo("c", "")}));
    ASSERT_TRUE(hs_test::Eventually(20000, [&] { return host.ErrSoFar().find("cannot write") != std::string::npos; }));
    // Time for many more failing repaints (every 10 ms), each trying the
    // picture not written yet; not a bound.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fs::create_directory(folder);
    ASSERT_TRUE(hs_test::Eventually(20000, [&] { return host.ErrSoFar().find("works again") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    host.Signal(SIGTERM);
    hs_test::ProcessResult r = host.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(hs_test::CountOf(r.err, "homescreen: " + out + ": cannot write: " + std::strerror(ENOENT) + "\n"), 1u) << r.err;
    EXPECT_EQ(hs_test::CountOf(r.err, "homescreen: writing " + out + " works again\n"), 1u) << r.err;
    EXPECT_TRUE(IsPng(hs_test::ReadFile(out)));
}

// A full device under the drawing log: its reason, once, however many
// repaints fail to log; the picture goes on.
TEST_F(HardUse, AFullDeviceIsReportedOnceWithItsReason) {
    const std::string out = work + "/live.png";
    hs_test::HostProcess host(
        {"run", layout, "-o", out, "--tasks", store, "--interval", "10", "--draw-log", "/dev/full"});
    ASSERT_TRUE(hs_test::Eventually(20000, [&] { return host.ErrSoFar().find("cannot write") != std::string::npos; }));
    ASSERT_TRUE(hs_test::Eventually(20000, [&] { return IsPng(hs_test::ReadFile(out)); }));
    // A new count: a new picture, whose lines fail to log too.
    const std::string before = hs_test::ReadFile(out);
    hs_test::WriteFile(store, hs_test::Calendar({hs_test::Todo("a", "20261219"), hs_test::Todo("b", ""),
                                                 hs_test::Todo("c", "")}));
    ASSERT_TRUE(hs_test::Eventually(20000, [&] {
        const std::string now = hs_test::ReadFile(out);
        return IsPng(now) && now != before;
    }));
    host.Signal(SIGTERM);
    hs_test::ProcessResult r = host.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "homescreen: /dev/full: cannot write: " + std::string(std::strerror(ENOSPC)) + "\n");
}

// A task store that goes away during a run, and comes back: said once each.
TEST_F(HardUse, AStoreThatGoesAndComesBackIsSaidOnceEach) {
    const std::string out = work + "/live.png";
    hs_test::HostProcess host({"run", layout, "-o", out, "--tasks", store, "--interval", "10"});
    ASSERT_TRUE(hs_test::Eventually(20000, [&] { return IsPng(hs_test::ReadFile(out)); }));
    const std::string calendar = hs_test::ReadFile(store);
    fs::remove(store);
    ASSERT_TRUE(hs_test::Eventually(20000, [&] { return host.ErrSoFar().find("is gone") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // many more ticks; not a bound
    hs_test::WriteFile(store, calendar);
    ASSERT_TRUE(hs_test::Eventually(20000, [&] { return host.ErrSoFar().find("is back") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    host.Signal(SIGTERM);
    hs_test::ProcessResult r = host.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(hs_test::CountOf(r.err, "homescreen: " + store + ": the task store is gone: " + std::strerror(ENOENT) + "\n"), 1u)
        << r.err;
    EXPECT_EQ(hs_test::CountOf(r.err, "homescreen: " + store + ": the task store is back\n"), 1u) << r.err;
}

// The program the action key starts has the standard streams and no other
// descriptor of the host's (the drawing log stays the host's own), and no
// signal blocked.
TEST_F(HardUse, TheLaunchedProgramHasOnlyTheStandardStreams) {
    // What it has, written beside itself (its standard output is the
    // host's program log).
    const std::string program = hs_test::WriteFile(
        dir + "/open-tasks",
        "#!/bin/sh\nexec >\"$0.tmp\"\nls -l /proc/$$/fd | sed -n 's/.* \\([0-9]*\\) -> \\(.*\\)/fd \\1 \\2/p'\n"
        // The shell reads its own status itself: while it starts a program
        // it blocks every signal for a moment, which a grep would see.
        "while IFS= read -r l; do case $l in SigBlk:*) echo \"$l\";; esac; done </proc/$$/status\n"
        "mv \"$0.tmp\" \"$0.out\"\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    const std::string entry = hs_test::WriteFile(
        dir + "/open-tasks.desktop", "[Desktop Entry]\nType=Application\nName=Open tasks\nExec=" + program + "\n");
    for (const std::string& target : {program, entry}) {
        fs::remove(program + ".out");
        hs_test::WriteFile(layout, std::string("<home><scheme/><default/><plugin clsid='") + hs_test::kTasksClsid +
                                       "' height='20'><action target='" + target +
                                       "'/><label><pendingTasks/></label></plugin></home>");
        const std::string out = work + "/live.png", log = work + "/draw.jsonl";
        fs::remove(out);
        hs_test::HostProcess host(
            {"run", layout, "-o", out, "--tasks", store, "--interval", "50", "--select", "1", "--draw-log", log});
        ASSERT_TRUE(hs_test::Eventually(20000, [&] { return IsPng(hs_test::ReadFile(out)); }));
        host.Signal(SIGUSR1);
        ASSERT_TRUE(hs_test::Eventually(20000, [&] { return access((program + ".out").c_str(), F_OK) == 0; }))
            << target;
        host.Signal(SIGTERM);
        hs_test::ProcessResult r = host.Wait();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string report = hs_test::ReadFile(program + ".out");
        std::istringstream lines(report);
        int seen = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("fd ", 0) != 0) continue;
            ++seen;
            const int fd = std::atoi(line.c_str() + 3);
            // Beyond 0, 1 and 2, only the shell's own hold on its script.
            if (fd > 2) {
                EXPECT_NE(line.find(program), std::string::npos) << target << ": " << line;
            }
        }
        EXPECT_GE(seen, 3) << target << ": " << report;
        EXPECT_EQ(report.find(log), std::string::npos) << target << ": " << report;
        // Nor the host's blocked signals: SIGTERM must end it.
        EXPECT_NE(report.find("SigBlk:\t0000000000000000\n"), std::string::npos) << target << ": " << report;
    }
}

// Run's first picture shows the whole first count, as render's does: never
// a mix of zeros and counted values.
TEST_F(HardUse, RunsFirstFrameShowsTheWholeFirstCount) {
    for (int round = 0; round < 5; ++round) {
        const std::string out = work + "/live.png", log = work + "/draw-" + std::to_string(round) + ".jsonl";
        hs_test::HostProcess host({"run", layout, "-o", out, "--tasks", store, "--interval", "1000", "--now", kNow,
                                   "--draw-log", log});
        ASSERT_TRUE(hs_test::Eventually(20000, [&] { return hs_test::TextsOfBand(hs_test::ReadDrawLog(log), 0).size() >= 2; }));
        host.Signal(SIGTERM);
        EXPECT_EQ(host.Wait().exitCode, 0);
        const std::vector<std::string> texts = hs_test::TextsOfBand(hs_test::ReadDrawLog(log), 0);
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[0], "2") << "round " << round;
        EXPECT_EQ(std::find(texts.begin(), texts.end(), "1") - texts.begin() < 4, true) << "round " << round;
        EXPECT_EQ(std::find(texts.begin(), texts.end(), "0"), texts.end()) << "round " << round;
    }
}

}  // namespace
