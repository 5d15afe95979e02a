// Task stores as people keep them, through the built host: vdirs of
// collections, several stores, the messages for stores that are missing or
// unreadable, files that are not calendars, a live run that follows the store
// at once and writes its picture only when it changed, and a store kept by
// the todoman client itself.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/rename_watch.h"
#include "tests/support/test_env.h"

// Runs the built host as a child process over task stores laid out in a temporary folder, then
// checks the counts in its drawing log, its exit code and its exact stderr text. The fixture
// prepares the layout and the output paths; one-shot tests render once and compare, while the live
// ones poll the drawing log until the expected count turns up. Two tests fork by hand, because the
// host has to start as another user or inside a user namespace. The environment is shared by the
// whole test process and inherited by the hosts, so a test that sets a variable relies on it being
// cleared or put back afterwards.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Only Counters() passes this as --now; the other runs of the host go by the real clock.
constexpr const char* kNow = "2026-12-22T09:41";

// The pending and the completed count, one row each.
std::string CountersLayout() {
    // The pending label comes before the completed one, and readers of the drawing log rely on
    // that order: of the two texts of a draw, the first is pending and the second completed.
    return std::string("<home><scheme><color name='COLOR_HOMETEXT' value='#000000'/></scheme><default/>") +
           "<plugin clsid='" + hs_test::kTasksClsid +
           "' height='40'><label><pendingTasks/></label><label y='20'><completedTasks/></label></plugin></home>";
}

class TaskStores : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running. The layout is written anew for each
    // test, below a folder of its own.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        std::string error;
        ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
        dir = hs_test::MakeTempDir("stores");
        layout = hs_test::WriteFile(dir + "/home.xml", CountersLayout());
        out = dir + "/out.png";
        log = dir + "/draw.jsonl";
    }
    // Runs even when an assertion left the test early, so a store list from one test cannot reach
    // the next one's host.
    void TearDown() override { unsetenv("HOMESCREEN_TASKS"); }

    // Renders with the extra arguments; the counters drawn ("pending/completed"), or the error.
    std::string Counters(const std::vector<std::string>& extra, hs_test::ProcessResult* result = nullptr) {
        // The caller's arguments go after the fixed ones, so a test names only its stores, or
        // nothing when the environment or the default is to be used.
        std::vector<std::string> args = {"render", layout, "-o", out, "--now", kNow, "--draw-log", log};
        args.insert(args.end(), extra.begin(), extra.end());
        hs_test::ProcessResult r = hs_test::RunHost(args);
        // Handed over before the exit code is looked at, so the caller also gets the output of a
        // failed run.
        if (result) *result = r;
        // A failure comes back as text instead of a count, so the caller's EXPECT_EQ fails and
        // shows the host's own message.
        if (r.exitCode != 0) return "exit " + std::to_string(r.exitCode) + ": " + r.err;
        const auto texts = hs_test::TextsOfBand(hs_test::ReadDrawLog(log), 0);
        // Any number of texts but two is reported as such, for example "texts: 0", which also
        // keeps the indexing in range.
        return texts.size() == 2 ? texts[0] + "/" + texts[1] : "texts: " + std::to_string(texts.size());
    }

    std::string dir, layout, out, log;
};

using hs_test::Calendar;
using hs_test::Todo;

TEST_F(TaskStores, AVdirOfCollectionsWithSubfoldersCountsThemAll) {
    const std::string vdir = dir + "/calendars";
    hs_test::WriteFile(vdir + "/personal/a.ics", Calendar({Todo("a", "20261222")}));
    hs_test::WriteFile(vdir + "/personal/old/b.ics", Calendar({Todo("b", "", true)}));
    hs_test::WriteFile(vdir + "/work/c.ics", Calendar({Todo("c", "")}));
    hs_test::WriteFile(vdir + "/work/projects/d.ics", Calendar({Todo("d", "20261223")}));
    hs_test::WriteFile(vdir + "/work/e.ics", Calendar({Todo("a", "20261222")}));  // synced into both lists
    hs_test::WriteFile(vdir + "/.git/f.ics", Calendar({Todo("f", "")}));
    hs_test::ProcessResult r;
    // Pending are a, c and d, completed is b. The second "a" in work/e.ics is the same task and
    // counts once, and the .git folder is passed over; counting both would give 5/1.
    EXPECT_EQ(Counters({"--tasks", vdir}, &r), "3/1");
    // Neither the duplicate nor the hidden folder is worth a message.
    EXPECT_EQ(r.err, "");
}

TEST_F(TaskStores, SeveralTasksOptionsAndAColonListCountTheUnion) {
    const std::string one = hs_test::WriteFile(dir + "/one.ics", Calendar({Todo("x", ""), Todo("shared", "")}));
    const std::string two = dir + "/two";
    hs_test::WriteFile(two + "/list/t.ics", Calendar({Todo("shared", ""), Todo("y", "", true)}));
    const std::string three = hs_test::WriteFile(dir + "/three.ics", Calendar({Todo("z", "")}));
    // The union holds x and shared as pending and y as completed. "shared" is in both stores and
    // counts once, so 2/1 and not 3/1.
    EXPECT_EQ(Counters({"--tasks", one, "--tasks", two}), "2/1");
    // The third store adds z, which takes the count from 2/1 to 3/1.
    setenv("HOMESCREEN_TASKS", (one + ":" + two + ":" + three).c_str(), 1);
    EXPECT_EQ(Counters({}), "3/1");
    // The variable still names all three stores here, so 1/0 shows that the option replaces the
    // list and is not added to it.
    EXPECT_EQ(Counters({"--tasks", three}), "1/0") << "--tasks wins over the environment";
}

TEST_F(TaskStores, EachMissingStoreIsOneLineAndRenderFails) {
    const std::string good = hs_test::WriteFile(dir + "/good.ics", Calendar({Todo("g", "")}));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* env;
        std::vector<std::string> lines;
    };
    const std::string gone = dir + "/gone", lost = dir + "/lost.ics";
    const std::string noSuch = ": cannot use the task store: No such file or directory";
    // In two rows a good store stands beside the missing ones: it neither rescues the render nor
    // gets a line of its own.
    const Case cases[] = {
        {"option", {"--tasks", good, "--tasks", gone}, nullptr, {gone + noSuch}},
        {"environment", {}, nullptr, {gone + noSuch, lost + noSuch}},
        {"both options", {"--tasks", gone, "--tasks", lost}, nullptr, {gone + noSuch, lost + noSuch}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for this row only and cleared at the end of the loop body, so the last row runs on
        // its options alone.
        if (std::string(c.name) == "environment")
            setenv("HOMESCREEN_TASKS", (gone + ":" + good + ":" + lost).c_str(), 1);
        std::vector<std::string> args = {"render", layout, "-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        hs_test::ProcessResult r = hs_test::RunHost(args);
        EXPECT_EQ(r.exitCode, 1);
        std::string expected;
        // One line for each missing store, in the order the stores were given; the whole of stderr
        // is compared, so an extra line fails too.
        for (const std::string& line : c.lines) expected += "homescreen: " + line + "\n";
        EXPECT_EQ(r.err, expected);
        // All rows share this path, so no row may leave a picture behind.
        EXPECT_FALSE(fs::exists(out));
        unsetenv("HOMESCREEN_TASKS");
    }
}

TEST_F(TaskStores, AMissingDefaultStoreSaysWhereTasksWouldBeAndCountsZero) {
    const std::string data = dir + "/fresh-data";
    // The variable has to be set by now: a std::string cannot be built from the null that getenv
    // gives for an unset name.
    const std::string saved = getenv("HOMESCREEN_DATA");
    // This folder is never created, and no store is named by option or environment, so the host
    // falls back to its default place.
    setenv("HOMESCREEN_DATA", data.c_str(), 1);
    hs_test::ProcessResult r;
    // Counters() gives a count only for exit code 0, so this also shows that a missing default
    // store, unlike a missing named one, does not fail the render.
    EXPECT_EQ(Counters({}, &r), "0/0");
    // TearDown does not put this variable back, so it is done here.
    setenv("HOMESCREEN_DATA", saved.c_str(), 1);
    EXPECT_EQ(r.err, "homescreen: " + data +
                         "/tasks: no task store yet; tasks are read from this .ics file or folder, the counters "
                         "show zero\n");
}

TEST_F(TaskStores, AFifoOrAFileThatIsNoCalendarIsAWarningAndTheRestCounts) {
    const std::string store = dir + "/store";
    hs_test::WriteFile(store + "/real.ics", Calendar({Todo("r", "")}));
    hs_test::WriteFile(store + "/notes.ics", "just some notes\n");
    // Opening a FIFO for reading normally blocks until a writer comes, so a host that opened it
    // like a plain file would hang.
    ASSERT_EQ(mkfifo((store + "/pipe.ics").c_str(), 0600), 0);  // nobody ever writes it
    hs_test::ProcessResult r;
    EXPECT_EQ(Counters({"--tasks", store}, &r), "1/0");
    // The comparison fixes the order of the warnings as well: notes.ics before pipe.ics.
    EXPECT_EQ(r.err, "homescreen: " + store + "/notes.ics: not an iCalendar file; skipped\n" + "homescreen: " + store +
                         "/pipe.ics: not a regular file; skipped\n");
}

// Tests run as root, who reads everything: the host runs as a user without
// rights instead.
TEST_F(TaskStores, AnUnreadableStoreIsOneLineAndRenderFails) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and the user nobody";
    // A folder made here instead of the fixture's, so that the mode of each level is known.
    char pattern[] = "/tmp/hs-unreadable-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string open = pattern;
    // mkdtemp makes the folder with mode 0700. Opened up, it lets the other user reach both
    // stores, so the refusal comes from the stores themselves.
    chmod(open.c_str(), 0755);
    const std::string folder = open + "/private", file = open + "/private.ics";
    hs_test::WriteFile(folder + "/t.ics", Calendar({Todo("t", "")}));
    hs_test::WriteFile(file, Calendar({Todo("u", "")}));
    chmod(folder.c_str(), 0700);
    chmod(file.c_str(), 0600);
    // Lies in the folder that is removed below, so it has to be read before that.
    const std::string err = open + "/stderr";

    const std::string program = std::string(HS_BIN_DIR) + "/homescreen";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Opened while still root: the other user may not create files in a folder of mode 0755
        // owned by root, but the open descriptor stays usable.
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(fd, 2);
        // The user goes last, since after setuid the process no longer has the right to change its
        // groups. Exit code 126 tells the parent that the switch failed.
        if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(126);
        // The layout does not exist either, yet the expected stderr names only the stores: they
        // are checked first.
        const char* argv[] = {program.c_str(),
                              "render",
                              "/nonexistent-layout.xml",
                              "-o",
                              "/tmp/never.png",
                              "--tasks",
                              folder.c_str(),
                              "--tasks",
                              file.c_str(),
                              nullptr};
        execve(program.c_str(), const_cast<char**>(argv), environ);
        // Reached only when execve failed. _exit skips the exit handlers and stdio buffers copied
        // from the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::string text = hs_test::ReadFile(err);
    // Removed before the checks, as any of them may leave the test.
    fs::remove_all(open);
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127))
        GTEST_SKIP() << "the host cannot run as nobody here";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(text, "homescreen: " + folder + ": cannot use the task store: Permission denied\n" +
                        "homescreen: " + file + ": cannot use the task store: Permission denied\n");
}

// ---------------------------------------------------------------------------
// A live run over a store that changes.


TEST_F(TaskStores, RunFollowsTheStoreAtOnceAndWritesThePictureOnlyWhenItChanges) {
    const std::string store = dir + "/live-store";
    hs_test::WriteFile(store + "/list/a.ics", Calendar({Todo("a", "")}));
    // Watching starts before the host does, so the first picture is counted too.
    hs_test::RenameWatch renames(out);
    // A timer event every 50 ms, each of which makes the tasks band ask for a repaint.
    hs_test::HostProcess host({"run", layout, "-o", out, "--tasks", store, "--interval", "50", "--draw-log", log});
    ASSERT_TRUE(host.Started());
    auto pending = [&] {
        const auto texts = hs_test::TextsOfBand(hs_test::ReadDrawLog(log), 0);
        // The log grows with each draw, so the last draw's pending count is the second text from
        // the end: of "0", "0", "1", "0" it is the "1".
        return texts.size() >= 2 ? texts[texts.size() - 2] : std::string();
    };
    ASSERT_TRUE(hs_test::Eventually(30000, [&] { return pending() == "1"; })) << host.ErrSoFar();
    const int writesAfterFirstCount = renames.Count();
    EXPECT_GE(writesAfterFirstCount, 1);
    EXPECT_LE(writesAfterFirstCount, 2) << "the first picture, and the first count's";

    // Some forty timer events with nothing changing: no write, no log line.
    const size_t logLines = hs_test::ReadDrawLog(log).size();
    usleep(2000000);
    EXPECT_EQ(renames.Count(), writesAfterFirstCount);
    EXPECT_EQ(hs_test::ReadDrawLog(log).size(), logLines);

    // Each change reaches the picture long before the 5-second pass would
    // bring it (a generous bound for a loaded machine), and makes one write.
    for (int n = 2; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const int before = renames.Count();
        std::vector<std::string> todos;
        for (int i = 0; i < n; ++i) todos.push_back(Todo("t" + std::to_string(i), ""));
        // Written under another name and renamed in the same folder, so the store goes from the
        // old calendar to the new one in a single step and never shows half a file.
        hs_test::WriteFile(store + "/list/.new.tmp", Calendar(todos));
        const auto start = std::chrono::steady_clock::now();
        fs::rename(store + "/list/.new.tmp", store + "/list/a.ics");
        ASSERT_TRUE(hs_test::Eventually(30000, [&] { return renames.Count() > before; }));
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // Half the time between two passes.
        EXPECT_LT(ms, 2500) << "from the rename into the store to the picture's";
        // The drawing log gets its lines once the picture is out.
        EXPECT_TRUE(hs_test::Eventually(30000, [&] { return pending() == std::to_string(n); })) << pending();
        // Leaves time for a second write to show up; the count must still be one more than before.
        usleep(300000);
        EXPECT_EQ(renames.Count(), before + 1);
    }
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait().exitCode, 0);
}

// The system's limit of inotify watches, reached: set to none in a user
// namespace of the host's own, so the rest of the machine keeps its watches.
TEST_F(TaskStores, WithNoWatchLeftRunSaysSoOnceAndFollowsTheStoreByItsFiveSecondPass) {
    const std::string store = dir + "/unwatched-store";
    hs_test::WriteFile(store + "/list/a.ics", Calendar({Todo("a", "")}));
    const std::string err = dir + "/run.err";
    const std::string program = std::string(HS_BIN_DIR) + "/homescreen";
    // With sh -c the first argument after the script becomes $0, here the program, and the rest
    // become $@. exec keeps the process id, so the SIGTERM sent later reaches the host itself.
    // Exit code 99 marks a limit that could not be set. The LSAN option stops the leak checker
    // from printing its suppressions, which would add lines to the stderr counted below.
    const char* script =
        "echo 0 > /proc/sys/user/max_inotify_watches || exit 99; "
        "LSAN_OPTIONS=\"$LSAN_OPTIONS:print_suppressions=0\" exec \"$0\" \"$@\"";
    // -U makes the user namespace and -r maps the current user to root in it, which the script
    // needs to write the limit.
    std::vector<std::string> args = {"unshare", "-U",         "-r",   "sh",         "-c", script,
                                     program,   "run",        layout, "-o",         out,  "--tasks",
                                     store,     "--interval", "50",   "--draw-log", log};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must stay unchanged until the exec.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    bool reaped = false;
    // waitpid reports an ended child only once and fails after that, so the flag remembers it.
    // Without it, a second call would say the host still runs.
    auto ended = [&] { return reaped = reaped || waitpid(child, &status, WNOHANG) == child; };
    // A failed assertion leaves no host behind.
    struct Reaper {
        pid_t pid;
        bool* reaped;
        // Reads the flag through the pointer when the scope ends, so a process that is already
        // reaped is neither signalled nor waited for.
        ~Reaper() {
            if (*reaped) return;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{child, &reaped};
    auto pending = [&] {
        const auto texts = hs_test::TextsOfBand(hs_test::ReadDrawLog(log), 0);
        return texts.size() >= 2 ? texts[texts.size() - 2] : std::string();
    };
    // Also stops when the child has ended, so a machine without user namespaces does not wait out
    // the full bound.
    ASSERT_TRUE(hs_test::Eventually(30000, [&] { return pending() == "1" || ended(); })) << hs_test::ReadFile(err);
    if (pending() != "1") {
        // Exit codes 99, 127 and 1 can come from the script, a failed exec or unshare. The test is
        // skipped only if the host printed nothing either; a message of its own makes it a
        // failure.
        if (WIFEXITED(status) &&
            (WEXITSTATUS(status) == 99 || WEXITSTATUS(status) == 127 || WEXITSTATUS(status) == 1) &&
            hs_test::ReadFile(err).find("homescreen:") == std::string::npos)
            GTEST_SKIP() << "no user namespace here: " << hs_test::ReadFile(err);
        FAIL() << "the host ended: " << hs_test::ReadFile(err);
    }
    hs_test::WriteFile(store + "/list/.a.tmp", Calendar({Todo("a", ""), Todo("b", ""), Todo("c", "")}));
    fs::rename(store + "/list/.a.tmp", store + "/list/a.ics");
    // The pass comes every 5 seconds; the bound is for a loaded machine.
    EXPECT_TRUE(hs_test::Eventually(60000, [&] { return pending() == "3"; })) << hs_test::ReadFile(err);
    kill(child, SIGTERM);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The process id is free for reuse from here on, so Reaper must not signal it.
    reaped = true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string text = hs_test::ReadFile(err);
    EXPECT_EQ(hs_test::CountOf(text, "homescreen: " + store +
                                ": cannot watch for changes (the system's limit of inotify watches, "
                                "fs.inotify.max_user_watches, is reached); the task store is read every 5 seconds "
                                "instead\n"),
              1u)
        << text;
    EXPECT_EQ(hs_test::CountOf(text, "; the layout and the scheme are looked at on every timer event instead\n"), 1u) << text;
    // The two messages are all the host says, however many timer events and passes went by.
    EXPECT_EQ(hs_test::CountOf(text, "\n"), 2u) << text;
}

// ---------------------------------------------------------------------------
// A store kept by a real task client.

std::string Shell(const std::string& command) {
    std::string output;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, p)) > 0) output.append(buffer, got);
        // A command that fails keeps its output behind the word "failed", which callers look for
        // at the very start.
        if (pclose(p) != 0) output = "failed: " + output;
    }
    return output;
}

TEST_F(TaskStores, AStoreKeptByTodomanCountsAsTodomanListsIt) {
    if (Shell("command -v todoman").empty()) GTEST_SKIP() << "todoman is not installed";
    const std::string vdir = dir + "/todoman/calendars";
    fs::create_directories(vdir + "/personal");
    fs::create_directories(vdir + "/work");
    // The pattern makes each folder below calendars a list of its own, and the cache stays in the
    // test's folder. With default_due at 0, a task made without --due gets no due date.
    const std::string config = hs_test::WriteFile(
        dir + "/todoman/config.py", "path = \"" + vdir + "/*\"\ncache_path = \"" + dir +
                                        "/todoman/cache.sqlite3\"\ndate_format = \"%Y-%m-%d\"\ntime_format = "
                                        "\"%H:%M\"\ndefault_list = \"personal\"\ndefault_due = 0\n");
    // HOME points into the test's folder, so the client stays away from the real user's files.
    const std::string todo = "HOME=" + dir + "/todoman todoman --color never -c " + config + " ";
    // rfind with position 0 matches only at the start, so the word further on in the output does
    // no harm.
    ASSERT_EQ(Shell(todo + "new -l personal 'buy milk' --due 2026-12-22").rfind("failed", 0), std::string::npos);
    Shell(todo + "new -l personal 'call back' --due 2026-12-23");
    Shell(todo + "new -l work 'write report'");
    Shell(todo + "new -l work 'book trip' --due 2026-12-19");
    Shell(todo + "edit 3 --due 2026-12-22");  // edited: given a due date
    Shell(todo + "done 2");                   // completed
    // Asks for every status, as the completed task has to be in the list to be counted.
    const std::string all = Shell(todo + "--porcelain list --status ANY");
    ASSERT_EQ(all.rfind("failed", 0), std::string::npos) << all;
    const size_t completed = hs_test::CountOf(all, "\"completed\": true");
    const size_t pending = hs_test::CountOf(all, "\"completed\": false");
    EXPECT_EQ(completed, 1u);
    EXPECT_EQ(pending, 3u);
    // The expected text is built from the client's own counts, 3/1 here, and the host reads the
    // same folders.
    EXPECT_EQ(Counters({"--tasks", vdir}), std::to_string(pending) + "/" + std::to_string(completed));
}

}  // namespace
