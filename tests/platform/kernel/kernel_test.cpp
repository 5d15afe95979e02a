/*
 * Exercises the platform's Win32-style kernel calls: events, threads, waits, interlocked counters,
 * heaps, last error, clock, FILETIME conversion, file handles and the search for data folders.
 * Thread procedures get a pointer to an object on the test's stack, so a test waits for its
 * thread, or for the thread's last store, before that object goes. The clock and data folder tests
 * change state of the whole process (TZ, the pinned clock, environment variables) and put it back
 * at their end, so they cannot share a process with tests running at the same time.
 */
#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/files.h"
#include "platform/base/handle_table.h"
#include "platform/base/wide_string.h"
#include "tests/support/test_env.h"

namespace {

TEST(EventTest, AutoResetReleasesOneWaitAndResets) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(0u, e);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e, 0));
    EXPECT_TRUE(SetEvent(e));
    // This wait takes the signal of the auto-reset event, which is why the next one times out
    // although nobody called ResetEvent.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e, 10));
    EXPECT_TRUE(CloseHandle(e));
    // A closed handle no longer resolves, so waiting, setting and closing again each report
    // failure.
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(e, 0));
    EXPECT_FALSE(SetEvent(e));
    EXPECT_FALSE(CloseHandle(e));
}

TEST(EventTest, ManualResetStaysSignalledUntilReset) {
    HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e, 0));
    // Returns at once because the wait before it left the signal in place. If a manual-reset event
    // lost its signal to a wait, the test would hang here.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e, INFINITE));
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e, 0));
    CloseHandle(e);
}

TEST(EventTest, OtherHandleKindsAreRefused) {
    HANDLE heap = HeapCreate(0, 0, 0);
    EXPECT_FALSE(SetEvent(heap));
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(heap, 0));
    EXPECT_FALSE(CloseHandle(heap));  // heaps end with HeapDestroy
    EXPECT_TRUE(HeapDestroy(heap));
}

// Shared by the test and its thread through the LPVOID argument. It must outlive the thread, so
// the test waits for the thread to end before this leaves scope.
struct Worker {
    HANDLE stop;
    std::atomic<int> passes{0};
};

// Keeps the thread alive by polling with a 1 ms timeout. Any result but a timeout ends the loop, a
// failed wait included, so the stop event has to stay open until the thread is done.
DWORD WaitForStop(LPVOID p) {
    auto* w = static_cast<Worker*>(p);
    while (WaitForSingleObject(w->stop, 1) == WAIT_TIMEOUT) ++w->passes;
    return 77;
}

TEST(ThreadTest, RunsUntilStoppedAndReportsItsExitCode) {
    Worker w;
    w.stop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE t = CreateThread(nullptr, 0, WaitForStop, &w, 0, nullptr);
    ASSERT_NE(0u, t);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    // While the thread runs the call succeeds and gives STILL_ACTIVE in place of an exit code.
    EXPECT_EQ(STILL_ACTIVE, code);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(t, 5));
    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, GetThreadPriority(t));
    // Levels 8 and -1 are both out of range. A refused call must leave the earlier level as it
    // was, which the check after these two confirms.
    EXPECT_FALSE(SetThreadPriority(t, 8));
    EXPECT_FALSE(SetThreadPriority(t, -1));
    EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, GetThreadPriority(t));

    // Has to come before the INFINITE wait, since nothing else ends the thread's loop.
    SetEvent(w.stop);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, INFINITE));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 0));  // an ended thread stays signalled
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(77u, code);
    EXPECT_TRUE(CloseHandle(t));
    // The handle is closed by now, so the query gives the error value and not the last level set.
    EXPECT_EQ(THREAD_PRIORITY_ERROR_RETURN, GetThreadPriority(t));
    CloseHandle(w.stop);
}

// The store is the last use of the argument, so a test that has seen the 1 may let the atomic go
// even while the thread is still returning.
DWORD Quick(LPVOID p) {
    static_cast<std::atomic<int>*>(p)->store(1);
    return 5;
}

TEST(ThreadTest, SuspendedThreadStartsOnResume) {
    std::atomic<int> ran{0};
    HANDLE t = CreateThread(nullptr, 0, Quick, &ran, CREATE_SUSPENDED, nullptr);
    // The 20 ms give a thread that wrongly started at once the time to run and be noticed.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(t, 20));
    EXPECT_EQ(0, ran.load());
    // The result is the suspend count before the call: 1 for a thread created suspended. It drops
    // to 0, and the thread starts.
    EXPECT_EQ(1u, ResumeThread(t));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, INFINITE));
    EXPECT_EQ(1, ran.load());
    CloseHandle(t);
}

// Records the id as the thread itself sees it. The test looks that number up under
// /proc/self/task, so it must be the kernel's thread id.
DWORD RecordOwnId(LPVOID p) {
    static_cast<std::atomic<DWORD>*>(p)->store(GetCurrentThreadId());
    return 0;
}

// A waited-for thread has been joined, not merely done with its procedure.
// The kernel clears a joined thread's id a moment before it drops the thread
// from /proc, so the entry is given a bounded moment to go.
TEST(ThreadTest, WaitReturnsOnceTheSystemThreadIsGone) {
    // Repeated because a wait that returns before the join would lose the race only now and then.
    for (int i = 0; i < 50; ++i) {
        std::atomic<DWORD> id{0};
        HANDLE t = CreateThread(nullptr, 0, RecordOwnId, &id, 0, nullptr);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, INFINITE));
        ASSERT_NE(0u, id.load());
        const std::string entry = "/proc/self/task/" + std::to_string(id.load());
        // Allows at least 2 seconds (2000 sleeps of 1 ms) before the entry counts as left behind.
        for (int k = 0; k < 2000 && std::filesystem::exists(entry); ++k) Sleep(1);
        EXPECT_FALSE(std::filesystem::exists(entry)) << i;
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 0));  // a second waiter is not held up
        CloseHandle(t);
    }
}

// Closing the handle must not end the thread. With no handle left to wait on, the test polls the
// flag, for 20 seconds or a little more, and so keeps it in scope while the thread may still write
// to it.
TEST(ThreadTest, HandleClosedWhileRunningIsSafe) {
    std::atomic<int> ran{0};
    HANDLE t = CreateThread(nullptr, 0, Quick, &ran, 0, nullptr);
    EXPECT_TRUE(CloseHandle(t));
    for (int i = 0; i < 20000 && !ran.load(); ++i) Sleep(1);
    EXPECT_EQ(1, ran.load());
}

// Each round adds 1 in total (+1 +1 -1), so 8 threads of 10000 rounds must end at exactly 80000.
// An update lost between threads would show as a different sum.
TEST(InterlockedTest, CountsFromManyThreadsExactly) {
    LONG volatile counter = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < 10000; ++k) {
                InterlockedIncrement(&counter);
                InterlockedIncrement(&counter);
                InterlockedDecrement(&counter);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(80000, counter);
    EXPECT_EQ(80001, InterlockedIncrement(&counter));
    // Exchange returns the value it replaced, while the increment above returns the new one.
    EXPECT_EQ(80001, InterlockedExchange(&counter, 5));
    EXPECT_EQ(5, InterlockedCompareExchange(&counter, 9, 4));  // no match: unchanged
    EXPECT_EQ(5, counter);
    EXPECT_EQ(5, InterlockedCompareExchange(&counter, 9, 5));
    EXPECT_EQ(9, counter);
}

TEST(HeapTest, PrivateHeapIsFreedWhole) {
    HANDLE heap = HeapCreate(HEAP_NO_SERIALIZE, 4096, 0);
    ASSERT_NE(0u, heap);
    auto* zeroed = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 2212));
    ASSERT_NE(nullptr, zeroed);
    for (int i = 0; i < 2212; ++i) ASSERT_EQ(0, zeroed[i]);
    for (int i = 0; i < 100; ++i) ASSERT_NE(nullptr, HeapAlloc(heap, 0, 100));  // left for HeapDestroy
    EXPECT_EQ(2212u, HeapSize(heap, 0, zeroed));

    HANDLE other = HeapCreate(0, 0, 0);
    // Both heaps are alive here, so the refusal rests on which heap owns the block. The block
    // stays valid, and its own heap can still free it.
    EXPECT_FALSE(HeapFree(other, 0, zeroed));  // not that heap's block
    EXPECT_TRUE(HeapFree(heap, 0, zeroed));
    EXPECT_FALSE(HeapFree(heap, 0, zeroed));   // already freed
    EXPECT_TRUE(HeapDestroy(other));

    EXPECT_TRUE(HeapDestroy(heap));
    // The destroyed heap's handle is dead: allocating gives null and a second destroy fails. The
    // process heap is refused as well, although it is alive.
    EXPECT_EQ(nullptr, HeapAlloc(heap, 0, 8));
    EXPECT_FALSE(HeapDestroy(heap));
    EXPECT_FALSE(HeapDestroy(GetProcessHeap()));
}

// The cap counts the bytes asked for, without any overhead: after 600 of 1000, a request for 401
// fails and one for 400 fits exactly. Freeing the first block gives its 600 back to the budget.
TEST(HeapTest, MaximumSizeCapsTheHeap) {
    HANDLE heap = HeapCreate(0, 0, 1000);
    void* a = HeapAlloc(heap, 0, 600);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(nullptr, HeapAlloc(heap, 0, 401));
    EXPECT_NE(nullptr, HeapAlloc(heap, 0, 400));
    EXPECT_TRUE(HeapFree(heap, 0, a));
    EXPECT_NE(nullptr, HeapAlloc(heap, 0, 600));
    // The heap is full at 1000 here. Adding SIZE_T(-1) to that wraps round to 999, which would
    // pass a plain sum check, so the size must be refused without such an overflow.
    EXPECT_EQ(nullptr, HeapAlloc(heap, 0, SIZE_T(-1)));
    HeapDestroy(heap);
}

// A new thread starts with error 0, not its creator's 1234, and the 5 it sets does not reach the
// creator.
TEST(LastErrorTest, IsPerThread) {
    SetLastError(1234);
    std::thread([] {
        EXPECT_EQ(0u, GetLastError());
        SetLastError(5);
    }).join();
    EXPECT_EQ(1234u, GetLastError());
}

// Time zone of a test, restored afterwards.
class ZoneTest : public ::testing::Test {
protected:
    // Whether TZ was set is kept apart from its value, because an empty TZ and an unset one mean
    // different zones to the C library.
    void SetUp() override {
        const char* tz = getenv("TZ");
        m_saved = tz ? tz : "";
        m_hadZone = tz != nullptr;
    }
    void TearDown() override {
        if (m_hadZone) {
            setenv("TZ", m_saved.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // The C library keeps the zone it last read, so it has to be told of the restored one.
        tzset();
        // The pin holds for the whole process; left on, it would freeze the clock for the tests
        // that follow.
        hs::UnpinClock();
    }
    // The tzset call is needed because localtime_r need not look at TZ again by itself.
    void UseZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    std::string m_saved;
    bool m_hadZone = false;
};

// Takes its numbers in the order of SYSTEMTIME's fields, so the day of the week (0 is Sunday)
// comes before the day of the month.
bool Same(const SYSTEMTIME& t, int y, int mo, int dow, int d, int h, int mi, int s, int ms) {
    return t.wYear == y && t.wMonth == mo && t.wDayOfWeek == dow && t.wDay == d && t.wHour == h && t.wMinute == mi &&
           t.wSecond == s && t.wMilliseconds == ms;
}

TEST_F(ZoneTest, PinnedClockGivesSystemAndLocalTime) {
    UseZone("Europe/Berlin");
    hs::PinClock(1719835200123LL);  // 2024-07-01 12:00:00.123 UTC, a Monday
    SYSTEMTIME t;
    GetSystemTime(&t);
    EXPECT_TRUE(Same(t, 2024, 7, 1, 1, 12, 0, 0, 123));
    GetLocalTime(&t);
    EXPECT_TRUE(Same(t, 2024, 7, 1, 1, 14, 0, 0, 123));  // summer time, UTC+2

    // The weekday given is 0, yet 15 January 2024 is a Monday and 1 comes back below: the pin
    // works the weekday out and ignores the one passed in.
    SYSTEMTIME local = {2024, 1, 0, 15, 9, 30, 5, 0};
    ASSERT_TRUE(hs::PinClockToLocalTime(local));
    GetSystemTime(&t);
    EXPECT_TRUE(Same(t, 2024, 1, 1, 15, 8, 30, 5, 0));  // winter, UTC+1
    GetLocalTime(&t);
    EXPECT_TRUE(Same(t, 2024, 1, 1, 15, 9, 30, 5, 0));

    // One field is out of range in each entry. mktime would quietly carry such values over, 31
    // April becoming 1 May, so they must be refused before any conversion.
    const SYSTEMTIME invalid[] = {
        {2023, 2, 0, 29, 0, 0, 0, 0},  // not a leap year
        {2024, 13, 0, 1, 0, 0, 0, 0},
        {2024, 4, 0, 31, 0, 0, 0, 0},
        {2024, 1, 0, 1, 24, 0, 0, 0},
        {2024, 1, 0, 0, 0, 0, 0, 0},
    };
    for (const SYSTEMTIME& bad : invalid) EXPECT_FALSE(hs::PinClockToLocalTime(bad)) << bad.wMonth << "/" << bad.wDay;
    GetLocalTime(&t);
    EXPECT_TRUE(Same(t, 2024, 1, 1, 15, 9, 30, 5, 0));  // still the last valid pin
}

TEST_F(ZoneTest, UnpinnedClockFollowsTheSystem) {
    // Pins to 1970 first, so that a pin left in place by UnpinClock would show up as the wrong
    // year.
    hs::PinClock(0);
    hs::UnpinClock();
    SYSTEMTIME t;
    GetSystemTime(&t);
    time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    EXPECT_EQ(utc.tm_year + 1900, t.wYear);  // (fails only across a New Year's midnight)
}

// Ticks are 100 ns steps since 1 January 1601 UTC. The second case is the Unix epoch: 11644473600
// seconds, times 10 million, makes 116444736000000000.
TEST(FileTimeTest, ConvertsBothWays) {
    struct Case {
        uint64_t ticks;
        SYSTEMTIME time;
    };
    const Case cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {125963012967890000ull, {2000, 2, 2, 29, 12, 34, 56, 789}},
        {133616736000000000ull, {2024, 6, 6, 1, 0, 0, 0, 0}},
        {2650467743990000000ull, {9999, 12, 5, 31, 23, 59, 59, 0}},
    };
    for (const Case& c : cases) {
        // FILETIME holds the count as two 32-bit halves; the cast keeps the low one and the shift
        // brings down the high one.
        FILETIME ft = {DWORD(c.ticks), DWORD(c.ticks >> 32)};
        SYSTEMTIME t;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &t)) << c.ticks;
        EXPECT_TRUE(Same(t, c.time.wYear, c.time.wMonth, c.time.wDayOfWeek, c.time.wDay, c.time.wHour, c.time.wMinute,
                         c.time.wSecond, c.time.wMilliseconds))
            << c.ticks << ": " << t.wYear << "-" << t.wMonth << "-" << t.wDay << " dow " << t.wDayOfWeek;
        FILETIME back;
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &back));
        EXPECT_EQ(c.ticks, (uint64_t(back.dwHighDateTime) << 32) | back.dwLowDateTime);
    }
    SYSTEMTIME bad = {2024, 2, 0, 30, 0, 0, 0, 0};
    FILETIME ft;
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
    // Sets only the top bit, a count of 2^63, which is refused because it does not fit a signed
    // 64-bit number.
    FILETIME huge = {0, 0x80000000u};
    SYSTEMTIME t;
    EXPECT_FALSE(FileTimeToSystemTime(&huge, &t));
}

TEST(FileTest, CreateReadSeekAndSize) {
    std::string dir = hs_test::MakeTempDir("files");
    // Backslashes of a plug-in path are the host's slashes.
    std::u16string name = hs::ToUtf16(dir) + u"\\sub\\data.bin";
    EXPECT_EQ(dir + "/sub/data.bin", hs::HostPath(name.c_str()));
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
    hs_test::WriteFile(dir + "/sub/data.bin", "0123456789");
    EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, GetFileAttributesW(name.c_str()));
    std::u16string folder = hs::ToUtf16(dir) + u"\\sub";
    EXPECT_TRUE(GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);

    HANDLE f = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    EXPECT_EQ(10u, GetFileSize(f, nullptr));
    char buffer[16] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(f, buffer, 4, &read, nullptr));
    EXPECT_EQ(std::string("0123"), std::string(buffer, read));
    // Two back from the end of 10 bytes is position 8, which is also the result. The read of 16
    // that follows gets just the 2 bytes left and still succeeds.
    EXPECT_EQ(8u, SetFilePointer(f, -2, nullptr, FILE_END));
    EXPECT_TRUE(ReadFile(f, buffer, 16, &read, nullptr));
    EXPECT_EQ(std::string("89"), std::string(buffer, read));
    EXPECT_TRUE(ReadFile(f, buffer, 16, &read, nullptr));  // at the end: success, nothing read
    EXPECT_EQ(0u, read);
    // The position is 10 after the reads, so -20 would land at -10, before the start of the file.
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(f, -20, nullptr, FILE_CURRENT));
    EXPECT_FALSE(WriteFile(f, "x", 1, &read, nullptr));  // opened for reading only
    EXPECT_TRUE(CloseHandle(f));
    EXPECT_FALSE(ReadFile(f, buffer, 1, &read, nullptr));

    FILE* stream = _wfopen(name.c_str(), u"rb");
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ('0', fgetc(stream));
    fclose(stream);
}

TEST(FileTest, AppDataFolderFromTheEnvironment) {
    std::string data = getenv("HOMESCREEN_DATA");
    // Both variables must be set by the test environment, because a std::string cannot be built
    // from the null that getenv gives for a missing one.
    std::string xdg = getenv("XDG_DATA_HOME");
    EXPECT_EQ(data, hs::AppDataFolder());
    unsetenv("HOMESCREEN_DATA");
    EXPECT_EQ(xdg + "/homescreen", hs::AppDataFolder());
    // Trailing slashes are dropped, so paths built onto the folder do not get doubled separators.
    setenv("HOMESCREEN_DATA", (data + "//").c_str(), 1);
    EXPECT_EQ(data, hs::AppDataFolder());
    setenv("HOMESCREEN_DATA", data.c_str(), 1);
}

// Without HOMESCREEN_DATA the pictures come from the first data folder that
// has them: the user's own, then each of XDG_DATA_DIRS (absolute entries
// only); when none has them, the user's folder.
TEST(FileTest, AppDataFolderIsTheFirstDataFolderWithPictures) {
    // Saved by value, since the pointers from getenv may go stale once setenv changes the
    // variables.
    const std::string data = getenv("HOMESCREEN_DATA"), xdgHome = getenv("XDG_DATA_HOME"),
                      xdgDirs = getenv("XDG_DATA_DIRS");
    const std::string root = hs_test::MakeTempDir("data-order");
    const std::string user = root + "/user", first = root + "/first", second = root + "/second";
    std::filesystem::create_directories(user + "/homescreen/tasks");  // a store, no pictures
    std::filesystem::create_directories(first + "/homescreen");       // no pictures either
    std::filesystem::create_directories(second + "/homescreen/home");
    unsetenv("HOMESCREEN_DATA");
    setenv("XDG_DATA_HOME", user.c_str(), 1);
    struct Case {
        std::string dirs;
        std::string expected;
    };
    // In turn: a folder without pictures is passed over and the trailing slash dropped; a relative
    // entry is skipped; with no pictures anywhere the user's folder is the answer.
    const Case cases[] = {
        {first + ":" + second + "/", second + "/homescreen"},
        {"relative/dir:" + second, second + "/homescreen"},
        {first, user + "/homescreen"},
    };
    for (const Case& c : cases) {
        setenv("XDG_DATA_DIRS", c.dirs.c_str(), 1);
        EXPECT_EQ(c.expected, hs::AppDataFolder()) << c.dirs;
    }
    // A folder named Home marks pictures just as the lower-case home did above.
    std::filesystem::create_directories(user + "/homescreen/Home");
    setenv("XDG_DATA_DIRS", second.c_str(), 1);
    EXPECT_EQ(user + "/homescreen", hs::AppDataFolder()) << "the user's own pictures come first";
    // A relative XDG_DATA_HOME is ignored, and the default below HOME takes its place.
    setenv("XDG_DATA_HOME", "relative", 1);
    if (const char* home = getenv("HOME"); home && *home) {
        EXPECT_EQ(std::string(home) + "/.local/share/homescreen", hs::UserDataFolder());
    }

    setenv("HOMESCREEN_DATA", data.c_str(), 1);
    setenv("XDG_DATA_HOME", xdgHome.c_str(), 1);
    setenv("XDG_DATA_DIRS", xdgDirs.c_str(), 1);
}

// A picture of the user's own hides only the installed picture of its name:
// every reading open looks for a file of the application-data folder in each
// data folder in turn, and writing stays in the folder named.
TEST(FileTest, DataFilesAreFoundPerFileThroughTheDataFolders) {
    const std::string data = getenv("HOMESCREEN_DATA"), xdgHome = getenv("XDG_DATA_HOME"),
                      xdgDirs = getenv("XDG_DATA_DIRS");
    const std::string root = hs_test::MakeTempDir("data-per-file");
    const std::string user = root + "/user/homescreen", stock = root + "/stock/homescreen";
    std::filesystem::create_directories(user + "/Home/icons");
    std::filesystem::create_directories(stock + "/Home/icons");
    std::filesystem::create_directories(stock + "/home");
    hs_test::WriteFile(user + "/Home/icons/mine.png", "user's");
    hs_test::WriteFile(user + "/Home/icons/both.png", "user's");
    hs_test::WriteFile(stock + "/Home/icons/both.png", "stock");
    hs_test::WriteFile(stock + "/Home/icons/stock.png", "stock");
    hs_test::WriteFile(stock + "/home/face.bmp", "stock");
    unsetenv("HOMESCREEN_DATA");
    setenv("XDG_DATA_HOME", (root + "/user").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root + "/stock").c_str(), 1);
    // The lookups below rely on this: only paths inside the application-data folder are searched
    // for in the other data folders.
    ASSERT_EQ(user, hs::AppDataFolder());

    struct Case {
        std::string asked, found;
    };
    // In turn: only the user has it; both have it and the user's wins; only the stock has it, also
    // in a folder the user lacks; nobody has it, so the path comes back as asked; a path outside
    // the data folder is left alone.
    const Case cases[] = {
        {user + "/Home/icons/mine.png", user + "/Home/icons/mine.png"},
        {user + "/Home/icons/both.png", user + "/Home/icons/both.png"},
        {user + "/Home/icons/stock.png", stock + "/Home/icons/stock.png"},
        {user + "/home/face.bmp", stock + "/home/face.bmp"},
        {user + "/Home/icons/none.png", user + "/Home/icons/none.png"},
        {root + "/elsewhere/stock.png", root + "/elsewhere/stock.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.found, hs::FindDataFile(c.asked)) << c.asked;
    // The installed tree's own folder comes after these two.
    const std::vector<std::string> places = hs::DataFilePlaces(user + "/Home/x.png");
    // Guards the two indexed reads that follow.
    ASSERT_GE(places.size(), 2u);
    EXPECT_EQ(user + "/Home/x.png", places[0]);
    EXPECT_EQ(stock + "/Home/x.png", places[1]);

    // Through the platform's opens, as the plug-ins read.
    const std::u16string asked = hs::ToUtf16(user + "/Home/icons/stock.png");
    char text[16] = {};
    DWORD read = 0;
    HANDLE f = CreateFileW(asked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    // Reading one byte less than the zeroed buffer keeps a terminator for the string comparison.
    EXPECT_TRUE(ReadFile(f, text, sizeof text - 1, &read, nullptr));
    CloseHandle(f);
    EXPECT_STREQ("stock", text);
    FILE* stream = _wfopen(asked.c_str(), u"rb");
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ('s', fgetc(stream));
    fclose(stream);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(asked.c_str()));
    // A write makes the user's own file and leaves the installed one alone.
    f = CreateFileW(asked.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    CloseHandle(f);
    EXPECT_TRUE(std::filesystem::exists(user + "/Home/icons/stock.png"));
    EXPECT_EQ("stock", hs_test::ReadFile(stock + "/Home/icons/stock.png"));

    setenv("HOMESCREEN_DATA", data.c_str(), 1);
    setenv("XDG_DATA_HOME", xdgHome.c_str(), 1);
    setenv("XDG_DATA_DIRS", xdgDirs.c_str(), 1);
}

}  // namespace

namespace {

// What a thread sees of its own niceness once it is told to look.
struct NiceProbe {
    // Both events reset themselves, so each request in Look is paired with one answer from Run.
    HANDLE look = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Starts outside the range of niceness (-20 to 19), so a first request that gets no answer
    // cannot pass for a reading.
    std::atomic<int> nice{100};
    std::atomic<bool> stop{false};
    // The thread must have ended by now, as it still waits on these handles until then.
    ~NiceProbe() {
        CloseHandle(look);
        CloseHandle(done);
    }
    // Answers one request per signal until stop is found set. The flag is looked at only after a
    // wake-up, so whoever sets it must signal look afterwards.
    static DWORD Run(LPVOID p) {
        auto* probe = static_cast<NiceProbe*>(p);
        while (WaitForSingleObject(probe->look, INFINITE) == WAIT_OBJECT_0 && !probe->stop) {
            errno = 0;
            // Linux keeps niceness per thread, and passing the kernel's thread id asks for this
            // thread alone.
            probe->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
            // Signalled after the store, so Look reads the new value.
            SetEvent(probe->done);
        }
        return 0;
    }
    // Must be called from another thread than the one in Run. The wait is bounded at 20 seconds;
    // if it runs out, the previous reading is returned.
    int Look() {
        SetEvent(look);
        WaitForSingleObject(done, 20000);
        return nice;
    }
};

}  // namespace

TEST(ThreadTest, PriorityLevelsSetTheThreadsNiceness) {
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, 0);
    NiceProbe probe;
    // Set before the thread runs: it takes the level when it starts.
    HANDLE t = CreateThread(nullptr, 0, NiceProbe::Run, &probe, CREATE_SUSPENDED, nullptr);
    ASSERT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_BELOW_NORMAL));
    ResumeThread(t);
    // Below normal is 5 steps nicer than the starting value, capped at 19: a base of 0 gives 5,
    // and a base of 16 gives 19.
    EXPECT_EQ(probe.Look(), std::min(base + 5, 19));
    ASSERT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_IDLE));
    // Idle goes to 19 whatever the base is.
    EXPECT_EQ(probe.Look(), 19);
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_IDLE);
    // Back up needs the privilege to raise; without it the level stays.
    if (SetThreadPriority(t, THREAD_PRIORITY_NORMAL)) {
        EXPECT_EQ(probe.Look(), base);
    } else {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        // A refused raise must not change the recorded level either, or it would differ from the
        // thread's real niceness.
        EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_IDLE);
    }
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))), base) << "the caller is untouched";
    // Set before the signal, since Run checks it on waking; the other way round the thread could
    // go back to waiting for good.
    probe.stop = true;
    SetEvent(probe.look);
    // The probe is on this stack, so the thread has to be out of Run before the test returns.
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
}

TEST(WaitTest, WaitForMultipleObjectsGivesTheFirstSignalledAndLeavesTheOthers) {
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const HANDLE both[2] = {manual, automatic};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10), WAIT_TIMEOUT);

    // Signalled from another thread while the wait is on.
    std::thread setter([&] {
        // The delay lets the main thread get into its wait first, so that the signal has to wake
        // it.
        Sleep(20);
        SetEvent(automatic);
    });
    // The result is WAIT_OBJECT_0 plus the index of the signalled handle, here 1 for the automatic
    // event.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 20000), WAIT_OBJECT_0 + 1);
    setter.join();
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT) << "the auto-reset event's signal was taken";

    SetEvent(manual);
    SetEvent(automatic);
    // Only the event reported is consumed. The manual one keeps its signal in any case, and the
    // automatic one must still have its own for the next check.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0) << "the lower index first";
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0) << "the other keeps its signal";
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);

    const HANDLE bad[2] = {manual, HANDLE(0x7777)};
    // One unknown handle fails the whole call, even though the manual event at index 0 is
    // signalled.
    EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
    // Waiting for all handles at once is refused outright, with both handles valid, and so is an
    // empty list.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(0, both, FALSE, 0), WAIT_FAILED);
    CloseHandle(manual);
    CloseHandle(automatic);
}
