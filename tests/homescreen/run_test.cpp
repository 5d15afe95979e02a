// The live host: timer events, repaints on the plug-ins' requests, a new
// counter after the store changes, a reload after the layout changes, and a
// clean end on SIGTERM and SIGINT.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

std::string Layout(int tasksHeight) {
    return std::string("<home><scheme><color name='COLOR_HOMETEXT' value='#000000'/></scheme><default/>") +
           "<plugin clsid='" + hs_test::kTasksClsid + "' height='" + std::to_string(tasksHeight) +
           "'><label><pendingTasks/></label></plugin>"
           "<plugin clsid='" + hs_test::kClockClsid + "' height='50'><clock mode='24'/></plugin></home>";
}

// The pending counts the tasks band drew, one per paint.
std::vector<std::string> PendingPaints(const std::string& log) {
    return hs_test::TextsOfBand(hs_test::ReadDrawLog(log), 0);
}

int PictureHeight(const std::string& path) {
    hs_test::Picture p;
    return hs_test::ReadPng(path, &p) ? p.height : -1;
}

class Run : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        std::string error;
        ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
        dir = hs_test::MakeTempDir("run");
        store = hs_test::WriteFile(dir + "/tasks.ics", hs_test::Calendar({hs_test::Todo("a", "20261222"),
                                                                          hs_test::Todo("b", "")}));
        layout = hs_test::WriteFile(dir + "/home.xml", Layout(30));
        out = dir + "/live.png";
        log = dir + "/draw.jsonl";
    }

    std::string dir, store, layout, out, log;
};

TEST_F(Run, RepaintsOnTimerAndStoreChangesAndEndsCleanly) {
    hs_test::HostProcess host({"run", layout, "-o", out, "--tasks", store, "--draw-log", log, "--interval", "50",
                               "--now", "2026-12-22T09:41"});
    ASSERT_TRUE(host.Started());

    // The first count, then repaints that the timer brings (the tasks band
    // asks for one on every timer event).
    ASSERT_TRUE(hs_test::Eventually(30000, [&] {
        const auto paints = PendingPaints(log);
        return paints.size() >= 3 && paints.back() == "2";
    })) << hs_test::ReadFile(log);
    EXPECT_EQ(PictureHeight(out), 80);

    // One more task: the next pass over the store notices it and the band
    // is repainted with the new counter, the picture rewritten whole.
    hs_test::WriteFile(store, hs_test::Calendar({hs_test::Todo("a", "20261222"), hs_test::Todo("b", ""),
                                                 hs_test::Todo("c", "20261223")}));
    EXPECT_TRUE(hs_test::Eventually(30000, [&] { return PendingPaints(log).back() == "3"; }))
        << hs_test::ReadFile(log);
    EXPECT_EQ(PictureHeight(out), 80);

    // A taller tasks band in the layout: read again, stacked anew.
    hs_test::WriteFile(layout, Layout(44));
    EXPECT_TRUE(hs_test::Eventually(30000, [&] { return PictureHeight(out) == 94; }));

    host.Signal(SIGTERM);
    hs_test::ProcessResult r = host.Wait();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(Run, KeepsThePreviousLayoutWhenTheNewOneDoesNotRead) {
    hs_test::HostProcess host({"run", layout, "-o", out, "--tasks", store, "--interval", "50"});
    ASSERT_TRUE(hs_test::Eventually(30000, [&] { return PictureHeight(out) == 80; }));
    hs_test::WriteFile(layout, "<home><default/>");
    ASSERT_TRUE(hs_test::Eventually(30000, [&] {
        return host.ErrSoFar().find(layout + ": keeping the previous layout") != std::string::npos;
    })) << host.ErrSoFar();
    EXPECT_NE(host.ErrSoFar().find("homescreen: " + layout + ": not XML"), std::string::npos) << host.ErrSoFar();
    host.Signal(SIGINT);
    hs_test::ProcessResult r = host.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(PictureHeight(out), 80) << "the picture of the previous layout stays";
}

TEST_F(Run, AScaledScreenStaysScaledAcrossReloads) {
    hs_test::HostProcess host({"run", layout, "-o", out, "--tasks", store, "--interval", "50", "--scale", "3"});
    ASSERT_TRUE(hs_test::Eventually(30000, [&] { return PictureHeight(out) == 3 * 80; }));
    hs_test::WriteFile(layout, Layout(44));
    EXPECT_TRUE(hs_test::Eventually(30000, [&] { return PictureHeight(out) == 3 * 94; }));
    hs_test::Picture p;
    ASSERT_TRUE(hs_test::ReadPng(out, &p));
    EXPECT_EQ(p.width, 3 * 240);
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait().exitCode, 0);
}

TEST_F(Run, TheActionKeyStartsTheSelectedBandsProgram) {
    // SIGUSR1 is the action key: the selected tasks band opens its target.
    const std::string program = hs_test::WriteFile(dir + "/open-tasks", "#!/bin/sh\ntouch \"$0.done\"\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    hs_test::WriteFile(layout, std::string("<home><scheme/><default/><plugin clsid='") + hs_test::kTasksClsid +
                                   "' height='20'><action target='" + program +
                                   "'/><label><pendingTasks/></label></plugin></home>");
    hs_test::HostProcess host({"run", layout, "-o", out, "--tasks", store, "--interval", "50", "--select", "1"});
    ASSERT_TRUE(hs_test::Eventually(30000, [&] { return PictureHeight(out) == 20; }));
    host.Signal(SIGUSR1);
    EXPECT_TRUE(hs_test::Eventually(30000, [&] { return access((program + ".done").c_str(), F_OK) == 0; }));
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait().exitCode, 0);
}

TEST_F(Run, ReloadsWhenTheColourSchemeFileChanges) {
    auto scheme = [&](const char* fill) {
        return hs_test::WriteFile(dir + "/scheme.xml", std::string("<file><scheme><color name='COLOR_BAND' value='") +
                                                           fill + "'/></scheme></file>");
    };
    const std::string file = scheme("#102030");
    ASSERT_EQ(hs_test::RunHost({"scheme", file}).exitCode, 0);
    hs_test::WriteFile(layout, std::string("<home><scheme/><default/><plugin clsid='") + hs_test::kTasksClsid +
                                   "' height='20'><background bgcolor='COLOR_BAND'/></plugin></home>");
    hs_test::HostProcess host({"run", layout, "-o", out, "--tasks", store, "--interval", "50"});
    auto fill = [&] {
        hs_test::Picture p;
        return hs_test::ReadPng(out, &p) ? p.At(5, 5) : -1;
    };
    ASSERT_TRUE(hs_test::Eventually(30000, [&] { return fill() == 0x102030; })) << fill();
    scheme("#A0B0C0");
    EXPECT_TRUE(hs_test::Eventually(30000, [&] { return fill() == 0xA0B0C0; })) << fill();
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait().exitCode, 0);
}

TEST_F(Run, AnUnusableFirstLayoutEndsAtOnce) {
    hs_test::WriteFile(layout, "<home/>");
    hs_test::ProcessResult r = hs_test::RunHost({"run", layout, "-o", out, "--interval", "50"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("homescreen: " + layout + ": the layout has no default element"), std::string::npos)
        << r.err;
}

}  // namespace
