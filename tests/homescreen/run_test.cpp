// The live host: timer events, repaints on the plug-ins' requests, a new
// counter after the store changes, a reload after the layout changes, and a
// clean end on SIGTERM and SIGINT.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

// Drives the host as a separate process and judges it from outside: by the size or a pixel of its
// PNG, its draw log, its stderr, its memory map, or a file left by a program it started. The
// fixture writes a task store and a two-band layout, which the tests replace while the host runs.
// A live test starts the host, polls with Eventually until a first paint shows, makes its change
// or sends SIGUSR1, polls for the effect, then sends a stop signal and checks what Wait returns.
// The first paint has to come before the change, or the test would exercise start-up instead of a
// reload. Band heights are chosen so that the picture's height tells which layout was painted.
extern char** environ;

namespace {

// The clock band stays 50 high, so the picture is tasksHeight + 50: Layout(30) gives 80 and
// Layout(44) gives 94.
std::string Layout(int tasksHeight) {
    return std::string("<home><scheme><color name='COLOR_HOMETEXT' value='#000000'/></scheme><default/>") +
           "<plugin clsid='" + hs_test::kTasksClsid + "' height='" + std::to_string(tasksHeight) +
           "'><label><pendingTasks/></label></plugin>"
           "<plugin clsid='" + hs_test::kClockClsid + "' height='50'><clock mode='24'/></plugin></home>";
}

// The pending counts the tasks band drew, one per paint.
std::vector<std::string> PendingPaints(const std::string& log) {
    // Band 0 is the tasks band, which comes first in Layout.
    return hs_test::TextsOfBand(hs_test::ReadDrawLog(log), 0);
}

// Gives -1 while there is no readable picture, which equals no expected height, so a poll just
// goes on.
int PictureHeight(const std::string& path) {
    hs_test::Picture p;
    return hs_test::ReadPng(path, &p) ? p.height : -1;
}

// Gives each test a directory, a store and a layout of its own, so a rewrite in one test can't
// disturb another. A fatal failure in SetUp keeps the test body from running.
class Run : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        std::string error;
        ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
        dir = hs_test::MakeTempDir("run");
        // One task with a date and one without; both count as pending, hence the "2" that the
        // first test waits for.
        store = hs_test::WriteFile(dir + "/tasks.ics", hs_test::Calendar({hs_test::Todo("a", "20261222"),
                                                                          hs_test::Todo("b", "")}));
        layout = hs_test::WriteFile(dir + "/home.xml", Layout(30));
        out = dir + "/live.png";
        log = dir + "/draw.jsonl";
    }

    // The host reads store and layout and writes out and log. A log is written only where a test
    // passes --draw-log.
    std::string dir, store, layout, out, log;
};

TEST_F(Run, RepaintsOnTimerAndStoreChangesAndEndsCleanly) {
    // The fixed --now keeps the run independent of the real date, against which the tasks' dates
    // would otherwise be read.
    hs_test::HostProcess host({"run", layout, "-o", out, "--tasks", store, "--draw-log", log, "--interval", "50",
                               "--now", "2026-12-22T09:41", "--quiet"});
    ASSERT_TRUE(host.Started());

    // The first count. The tasks band asks for a repaint on every timer
    // event, but one that changes nothing leaves no lines in the log.
    ASSERT_TRUE(hs_test::Eventually(30000, [&] {
        // Read once per poll, so that the empty check and back() look at the same list. The list
        // is empty until the band has drawn its first count.
        const auto paints = PendingPaints(log);
        return !paints.empty() && paints.back() == "2";
    })) << hs_test::ReadFile(log);
    EXPECT_EQ(PictureHeight(out), 80);

    // One more task: the next pass over the store notices it and the band
    // is repainted with the new counter, the picture rewritten whole.
    hs_test::WriteFile(store, hs_test::Calendar({hs_test::Todo("a", "20261222"), hs_test::Todo("b", ""),
                                                 hs_test::Todo("c", "20261223")}));
    // Calling back() without an empty check relies on the wait above, which has already seen a
    // paint in this log.
    EXPECT_TRUE(hs_test::Eventually(30000, [&] { return PendingPaints(log).back() == "3"; }))
        << hs_test::ReadFile(log);
    EXPECT_EQ(PictureHeight(out), 80);

    // A taller tasks band in the layout: read again, stacked anew.
    hs_test::WriteFile(layout, Layout(44));
    // 44 + 50 = 94. Only the layout file changed, so the new height can come from nothing but a
    // reload.
    EXPECT_TRUE(hs_test::Eventually(30000, [&] { return PictureHeight(out) == 94; }));

    host.Signal(SIGTERM);
    hs_test::ProcessResult r = host.Wait();
    // Zero means that the host exited by itself after SIGTERM and was not killed by it.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(Run, KeepsThePreviousLayoutWhenTheNewOneDoesNotRead) {
    hs_test::HostProcess host({"run", layout, "-o", out, "--tasks", store, "--interval", "50"});
    // The good layout has to be painted first: a bad one at start-up ends the run with exit code 1
    // instead of being passed over.
    ASSERT_TRUE(hs_test::Eventually(30000, [&] { return PictureHeight(out) == 80; }));
    // The home element is left open, so the reload fails at the XML stage.
    hs_test::WriteFile(layout, "<home><default/>");
    ASSERT_TRUE(hs_test::Eventually(30000, [&] {
        return host.ErrSoFar().find(layout + ": keeping the previous layout") != std::string::npos;
    })) << host.ErrSoFar();
    // Checked once, without polling, so the reason has to be on stderr no later than the line
    // about keeping the layout.
    EXPECT_NE(host.ErrSoFar().find("homescreen: " + layout + ":1:1: not XML: <home> is not closed"), std::string::npos) << host.ErrSoFar();
    host.Signal(SIGINT);
    hs_test::ProcessResult r = host.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(PictureHeight(out), 80) << "the picture of the previous layout stays";
}

TEST_F(Run, AScaledScreenStaysScaledAcrossReloads) {
    hs_test::HostProcess host({"run", layout, "-o", out, "--tasks", store, "--interval", "50", "--scale", "3"});
    // 3 * 80 = 240 device pixels, and 3 * 94 = 282 after the reload. A reload that dropped the
    // scale would give 94 and never match.
    ASSERT_TRUE(hs_test::Eventually(30000, [&] { return PictureHeight(out) == 3 * 80; }));
    hs_test::WriteFile(layout, Layout(44));
    EXPECT_TRUE(hs_test::Eventually(30000, [&] { return PictureHeight(out) == 3 * 94; }));
    hs_test::Picture p;
    ASSERT_TRUE(hs_test::ReadPng(out, &p));
    // No --width is given, so this is the host's own width of 240 at scale 3, that is 720.
    EXPECT_EQ(p.width, 3 * 240);
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait().exitCode, 0);
}

// The window system is show's alone: a live picture, painted and running,
// has none of its libraries mapped.
TEST_F(Run, MapsNoLibraryOfTheWindowSystem) {
    hs_test::HostProcess host({"run", layout, "-o", out, "--tasks", store, "--interval", "50"});
    ASSERT_TRUE(hs_test::Eventually(30000, [&] { return PictureHeight(out) == 80; }));
    // Read while the host still runs, since its /proc entry goes away with the process.
    const std::string maps = hs_test::ReadFile("/proc/" + std::to_string(host.Pid()) + "/maps");
    // An empty read would satisfy the absence checks below, so a library that must be mapped is
    // looked for first.
    ASSERT_NE(maps.find("/libhsplatform.so"), std::string::npos) << "the process's maps were read";
    for (const char* library : {"/libSDL2", "/libX11", "/homescreen-window.so"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped";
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
    // By default SIGUSR1 ends a process, so the signal waits until the picture shows that the host
    // is up. The only band is 20 high, hence the height.
    ASSERT_TRUE(hs_test::Eventually(30000, [&] { return PictureHeight(out) == 20; }));
    host.Signal(SIGUSR1);
    EXPECT_TRUE(hs_test::Eventually(30000, [&] { return access((program + ".done").c_str(), F_OK) == 0; }));
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait().exitCode, 0);
}

// A target with arguments is a command line; one that names nothing is one
// line on stderr naming it, and the host runs on.
TEST_F(Run, TheActionKeyRunsACommandLineAndNamesAMissingTarget) {
    const std::string program = hs_test::WriteFile(dir + "/open-tasks", "#!/bin/sh\necho \"$@\" > \"$0.args\"\necho noise\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    struct Case {
        std::string target;
        std::string expected;  // in open-tasks.args, or on stderr when it does not start
        bool starts;
    };
    // A desktop entry, found by its id in the user's applications folder.
    const std::string applications = std::string(getenv("XDG_DATA_HOME")) + "/applications";
    std::filesystem::create_directories(applications);
    // %U stands for a list of URLs. None is passed here, so it has to vanish and leave
    // --from-entry as the only argument.
    hs_test::WriteFile(applications + "/org.example.OpenTasks.desktop",
                       "[Desktop Entry]\nType=Application\nName=Open tasks\nExec=" + program + " --from-entry %U\n");
    const Case cases[] = {
        {program + " -e 'two words'", "-e two words\n", true},
        {"org.example.OpenTasks.desktop", "--from-entry\n", true},
        {"no-such-program-here --flag", "no-such-program-here --flag: cannot start: ", false},
    };
    for (const Case& c : cases) {
        // Cases share this file, so what an earlier one wrote is removed before the next host
        // starts.
        std::remove((program + ".args").c_str());
        hs_test::WriteFile(layout, std::string("<home><scheme/><default/><plugin clsid='") + hs_test::kTasksClsid +
                                       "' height='20'><action target=\"" + c.target +
                                       "\"/><label><pendingTasks/></label></plugin></home>");
        // The cases all paint a picture 20 high. One left by the previous host would end the wait
        // below at once, and SIGUSR1 could arrive before this host is ready.
        std::remove(out.c_str());
        hs_test::HostProcess host({"run", layout, "-o", out, "--tasks", store, "--interval", "50", "--select", "1"});
        ASSERT_TRUE(hs_test::Eventually(30000, [&] { return PictureHeight(out) == 20; }));
        host.Signal(SIGUSR1);
        if (c.starts) {
            EXPECT_TRUE(hs_test::Eventually(30000, [&] { return hs_test::ReadFile(program + ".args") == c.expected; }))
                << c.target;
        } else {
            EXPECT_TRUE(hs_test::Eventually(30000, [&] { return host.ErrSoFar().find(c.expected) != std::string::npos; }))
                << host.ErrSoFar();
        }
        host.Signal(SIGTERM);
        const hs_test::ProcessResult r = host.Wait();
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out.find("noise"), std::string::npos) << "the program's output stays out of the host's";
        if (c.starts) {
            const std::string programLog = std::string(getenv("XDG_STATE_HOME")) + "/homescreen/programs.log";
            // The script writes its arguments before it prints "noise", so the log may still lag
            // behind the .args file and is polled.
            EXPECT_TRUE(hs_test::Eventually(30000, [&] {
                return hs_test::ReadFile(programLog).find("noise") != std::string::npos;
            })) << "it goes to the program log";
        }
    }
}

// A D-Bus activatable entry is handed to the session bus, which starts the
// application from its service file; that is a start, not a failure.
TEST_F(Run, TheActionKeyHandsAnActivatableEntryToTheSessionBus) {
    const std::string program = hs_test::WriteFile(dir + "/open-tasks", "#!/bin/sh\necho \"$@\" > \"$0.args\"\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    const std::string bus = dir + "/bus";
    ASSERT_EQ(mkdir((dir + "/services").c_str(), 0700), 0);
    // The service file passes --activated and the desktop entry below passes --spawned, so the
    // argument the script records tells whether the bus or the host started it.
    hs_test::WriteFile(dir + "/services/org.example.Activated.service",
                       "[D-BUS Service]\nName=org.example.Activated\nExec=" + program + " --activated\n");
    // A private bus with one service folder, so the test neither needs nor touches the user's own
    // session bus.
    const std::string config = hs_test::WriteFile(
        dir + "/session.conf",
        "<busconfig><type>session</type><listen>unix:path=" + bus + "</listen><servicedir>" + dir +
            "/services</servicedir><policy context='default'><allow send_destination='*' eavesdrop='true'/>"
            "<allow eavesdrop='true'/><allow own='*'/></policy></busconfig>");
    const std::string applications = std::string(getenv("XDG_DATA_HOME")) + "/applications";
    std::filesystem::create_directories(applications);
    hs_test::WriteFile(applications + "/org.example.Activated.desktop",
                       "[Desktop Entry]\nType=Application\nName=Activated\nDBusActivatable=true\nExec=" + program +
                           " --spawned\n");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string configArg = "--config-file=" + config;
    // posix_spawnp takes pointers to non-const char, hence the casts. configArg is a named string
    // because argv points into it until the spawn is done. With --nofork the pid returned is the
    // bus itself, which the kill and waitpid below depend on.
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(configArg.c_str()),
                    const_cast<char*>("--nofork"), nullptr};
    pid_t daemon = 0;
    ASSERT_EQ(posix_spawnp(&daemon, "dbus-daemon", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The socket file appears once the daemon has bound its address; before that the host would
    // have nothing to connect to.
    ASSERT_TRUE(hs_test::Eventually(30000, [&] { return access(bus.c_str(), F_OK) == 0; }));
    // Set before the host is started, as a running process doesn't see later changes to its
    // parent's environment.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus).c_str(), 1);

    hs_test::WriteFile(layout, std::string("<home><scheme/><default/><plugin clsid='") + hs_test::kTasksClsid +
                                   "' height='20'><action target='org.example.Activated.desktop'/>"
                                   "<label><pendingTasks/></label></plugin></home>");
    hs_test::HostProcess host({"run", layout, "-o", out, "--tasks", store, "--interval", "50", "--select", "1"});
    // The outcomes are kept in variables and checked at the end: an ASSERT here would return
    // early, leaving the daemon running and the bus address set for later tests.
    const bool painted = hs_test::Eventually(30000, [&] { return PictureHeight(out) == 20; });
    if (painted) host.Signal(SIGUSR1);
    const bool activated =
        painted && hs_test::Eventually(30000, [&] { return hs_test::ReadFile(program + ".args") == "--activated\n"; });
    host.Signal(SIGTERM);
    const hs_test::ProcessResult r = host.Wait();
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    kill(daemon, SIGTERM);
    // Reaps the daemon, so that no zombie stays behind in the test process.
    waitpid(daemon, nullptr, 0);
    EXPECT_TRUE(painted);
    EXPECT_TRUE(activated);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err.find("cannot start"), std::string::npos) << r.err;
}

TEST_F(Run, ReloadsWhenTheColourSchemeFileChanges) {
    // Rewrites the same path at each call, so a second call changes the colours without touching
    // the layout.
    auto scheme = [&](const char* fill) {
        return hs_test::WriteFile(dir + "/scheme.xml", std::string("<file><scheme><color name='COLOR_BAND' value='") +
                                                           fill + "'/></scheme></file>");
    };
    const std::string file = scheme("#102030");
    // Makes the file the current colour scheme. The layout's own scheme element is empty, so
    // COLOR_BAND can only come from this file.
    ASSERT_EQ(hs_test::RunHost({"scheme", file}).exitCode, 0);
    hs_test::WriteFile(layout, std::string("<home><scheme/><default/><plugin clsid='") + hs_test::kTasksClsid +
                                   "' height='20'><background bgcolor='COLOR_BAND'/></plugin></home>");
    hs_test::HostProcess host({"run", layout, "-o", out, "--tasks", store, "--interval", "50"});
    // The point (5, 5) lies inside the 20 pixel high band, on its background. -1 stands for no
    // readable picture and can't equal a colour.
    auto fill = [&] {
        hs_test::Picture p;
        return hs_test::ReadPng(out, &p) ? p.At(5, 5) : -1;
    };
    ASSERT_TRUE(hs_test::Eventually(30000, [&] { return fill() == 0x102030; })) << fill();
    // Only the file is rewritten, and the scheme command isn't run again: the live host has to
    // notice the change by itself.
    scheme("#A0B0C0");
    EXPECT_TRUE(hs_test::Eventually(30000, [&] { return fill() == 0xA0B0C0; })) << fill();
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait().exitCode, 0);
}

TEST_F(Run, AnUnusableFirstLayoutEndsAtOnce) {
    // Well-formed XML, so it is refused for what it lacks and not for its syntax. With no earlier
    // layout to keep, the host exits with 1, and no signal is needed to end it.
    hs_test::WriteFile(layout, "<home/>");
    hs_test::ProcessResult r = hs_test::RunHost({"run", layout, "-o", out, "--interval", "50"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("homescreen: " + layout + ": the layout has no default element"), std::string::npos)
        << r.err;
}

}  // namespace
