// Outputs and content reads: what a path that is no plain file does to them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/files.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

// The names in a folder, to see that no temporary file stays.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

ino_t Inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each kind of existing output: what is there afterwards, what the content
// is, and that nothing else was left in the folder.
TEST(OutputFiles, EachKindOfTargetIsWrittenAsItShouldBe) {
    const std::string dir = hs_test::MakeTempDir("outputs");
    std::string why;

    // A regular file is replaced whole, by a new file, and keeps its mode.
    const std::string plain = hs_test::WriteFile(dir + "/plain", "old");
    chmod(plain.c_str(), 0640);
    const ino_t before = Inode(plain);
    ASSERT_TRUE(hs::WriteWholeOutput(plain, "new", 3, &why)) << why;
    EXPECT_EQ(hs_test::ReadFile(plain), "new");
    EXPECT_NE(Inode(plain), before) << "renamed over, not written into";
    struct stat st {};
    stat(plain.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A link to a file: the target is replaced, the link stays.
    const std::string target = hs_test::WriteFile(dir + "/target", "old");
    ASSERT_EQ(symlink("target", (dir + "/link").c_str()), 0);
    ASSERT_TRUE(hs::WriteWholeOutput(dir + "/link", "via link", 8, &why)) << why;
    EXPECT_TRUE(IsLink(dir + "/link"));
    EXPECT_EQ(hs_test::ReadFile(target), "via link");

    // A dangling link: the file is made where it points.
    ASSERT_EQ(symlink("made", (dir + "/dangling").c_str()), 0);
    ASSERT_TRUE(hs::WriteWholeOutput(dir + "/dangling", "made", 4, &why)) << why;
    EXPECT_TRUE(IsLink(dir + "/dangling"));
    EXPECT_EQ(hs_test::ReadFile(dir + "/made"), "made");

    // A device is written into and stays a device.
    ASSERT_TRUE(hs::WriteWholeOutput("/dev/null", "x", 1, &why)) << why;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // A FIFO with a reader gets the bytes and stays a FIFO; one without a
    // reader is refused at once rather than waited on for good.
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(hs::WriteWholeOutput(fifo, "x", 1, &why));
    EXPECT_EQ(why, "a FIFO that nobody reads");
    std::string received;
    std::thread reader([&] {
        int fd = open(fifo.c_str(), O_RDONLY);
        char buffer[64];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) received.append(buffer, size_t(n));
        close(fd);
    });
    bool written = false;
    for (int tries = 0; tries < 2000 && !written; ++tries) {
        written = hs::WriteWholeOutput(fifo, "through", 7, &why);
        if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the reader opens it
    }
    reader.join();
    EXPECT_TRUE(written) << why;
    EXPECT_EQ(received, "through");
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A folder is refused.
    fs::create_directory(dir + "/folder");
    EXPECT_FALSE(hs::WriteWholeOutput(dir + "/folder", "x", 1, &why));
    EXPECT_EQ(why, "a folder, not a file");

    EXPECT_EQ(Names(dir), (std::vector<std::string>{"dangling", "fifo", "folder", "link", "made", "plain", "target"}));
}

// A piecewise output shows nothing until it is committed, and leaves only
// the target.
TEST(OutputFiles, AnOutputFileIsSeenWholeOrNotAtAll) {
    const std::string dir = hs_test::MakeTempDir("output-file");
    const std::string path = hs_test::WriteFile(dir + "/log", "before");
    std::string why;
    {
        hs::OutputFile dropped;
        ASSERT_TRUE(dropped.Open(path, &why)) << why;
        std::fputs("never seen", dropped.Stream());
    }
    EXPECT_EQ(hs_test::ReadFile(path), "before");
    hs::OutputFile file;
    ASSERT_TRUE(file.Open(path, &why)) << why;
    std::fputs("after", file.Stream());
    EXPECT_EQ(hs_test::ReadFile(path), "before");
    ASSERT_TRUE(file.Commit(&why)) << why;
    EXPECT_EQ(hs_test::ReadFile(path), "after");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"log"});
}

// A signal the program does not take itself removes the temporary files of
// the moment before it ends the program.
TEST(OutputFiles, AHandledSignalLeavesNoTemporaryFile) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string dir = hs_test::MakeTempDir("signal-" + std::to_string(sig));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            hs::InstallTemporaryFileCleanup();
            hs::OutputFile file;
            std::string why;
            if (!file.Open(dir + "/out", &why)) _exit(2);
            if (write(ready[1], "x", 1) != 1) _exit(2);
            for (;;) pause();
        }
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        EXPECT_EQ(Names(dir).size(), 1u) << "the temporary file is there while writing";
        kill(child, sig);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "ended by the signal, as it would have been";
        EXPECT_TRUE(Names(dir).empty()) << "signal " << sig << ": " << Names(dir)[0];
    }
}

// Content is read from regular files only, and the open never waits: a
// FIFO without a writer, a device and a folder are each named for what they
// are.
TEST(ContentFiles, OnlyRegularFilesAreReadAndNothingWaits) {
    const std::string dir = hs_test::MakeTempDir("content");
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string why;
    };
    const std::vector<Case> cases = {
        {fifo, "a FIFO, not a regular file"},
        {"/dev/zero", "a character device, not a regular file"},
        {dir, "a folder, not a regular file"},
        {dir + "/missing", std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(hs::OpenRegularFile(c.path, &why), -1) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
        EXPECT_EQ(hs::OpenRegularStream(c.path, &why), nullptr) << c.path;
    }
    const std::string plain = hs_test::WriteFile(dir + "/plain", "text");
    std::string why;
    const int fd = hs::OpenRegularFile(plain, &why);
    ASSERT_GE(fd, 0) << why;
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "reads of the file block as usual";
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);

    // The plug-ins' own ways in: one line naming the FIFO, once.
    testing::internal::CaptureStderr();
    const std::u16string wide(fifo.begin(), fifo.end());
    EXPECT_EQ(_wfopen(wide.c_str(), u"rb"), nullptr);
    EXPECT_EQ(CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0), INVALID_HANDLE_VALUE);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(fifo + ": a FIFO, not a regular file\n"), std::string::npos) << said;
    EXPECT_EQ(said.find(fifo), said.rfind(fifo)) << "reported once: " << said;
}

// A host path's backslash is its own character; the plug-ins' backslashes
// are folder separators, also in a path they build onto a host one.
TEST(HostPathTest, HostBackslashesSurviveThePluginsForm) {
    struct Case {
        std::u16string plugin;
        std::string host;
    };
    const Case cases[] = {
        {u"\\tmp\\home.xml", "/tmp/home.xml"},
        {hs::PlatformPath("/tmp/la\\yout.xml"), "/tmp/la\\yout.xml"},
        {hs::PlatformPath("/d\\ir") + u"\\Home\\icon.png", "/d\\ir/Home/icon.png"},
        {hs::PlatformPath("/plain/path"), "/plain/path"},
    };
    for (const Case& c : cases) EXPECT_EQ(hs::HostPath(c.plugin.c_str()), c.host);
    EXPECT_EQ(hs::PlatformPath("/tmp/plain"), u"/tmp/plain");
}

}  // namespace
