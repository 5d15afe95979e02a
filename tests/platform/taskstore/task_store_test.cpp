#include "platform/taskstore/task_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/com/com_ptr.h"
#include "platform/kernel/file_watch.h"
#include "platform/kernel/kernel.h"
#include "tests/support/test_env.h"

namespace {

std::string Todo(const std::string& uid, const std::string& lines = "") {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:" + uid + "\r\n" + lines +
           "END:VTODO\r\nEND:VCALENDAR\r\n";
}

struct Seen {
    bool complete;
    DATE due;
    std::u16string uid;
};

hs::ComPtr<IPOutlookApp> NewApp() {
    hs::ComPtr<IPOutlookApp> app;
    EXPECT_EQ(hs::CreateTaskStoreApplication(nullptr, IID_IPOutlookApp, app.OutVoid()), S_OK);
    return app;
}

// Logs on and gives the items of the task folder, or null with a test
// failure.
hs::ComPtr<IPOutlookItemCollection> LogOnToTasks(IPOutlookApp* app) {
    EXPECT_EQ(app->Logon(0), S_OK);
    hs::ComPtr<IFolder> folder;
    EXPECT_EQ(app->GetDefaultFolder(olFolderTasks, folder.Out()), S_OK);
    if (!folder) return {};
    hs::ComPtr<IPOutlookItemCollection> items;
    EXPECT_EQ(folder->get_Items(items.Out()), S_OK);
    return items;
}

// Logs on and gives the folder's first item, or null with a test failure; the
// caller logs off.
hs::ComPtr<ITask> FirstTask(IPOutlookApp* app) {
    hs::ComPtr<IPOutlookItemCollection> items = LogOnToTasks(app);
    if (!items) return {};
    hs::ComPtr<ITask> task;
    EXPECT_EQ(items->Item(1, task.Out()), S_OK);
    return task;
}

// One logon's view of the task folder.
std::vector<Seen> ReadAll(IPOutlookApp* app) {
    std::vector<Seen> seen;
    hs::ComPtr<IPOutlookItemCollection> items = LogOnToTasks(app);
    if (!items) return seen;
    INT count = -1;
    EXPECT_EQ(items->get_Count(&count), S_OK);
    for (INT i = 1; i <= count; ++i) {
        hs::ComPtr<ITask> t;
        EXPECT_EQ(items->Item(i, t.Out()), S_OK);
        Seen s{};
        VARIANT_BOOL complete = 0;
        t->get_Complete(&complete);
        s.complete = complete != 0;
        t->get_DueDate(&s.due);
        WCHAR uid[64];
        t->get_Uid(uid, 64);
        s.uid = uid;
        seen.push_back(s);
    }
    items.Reset();
    app->Logoff();
    return seen;
}

std::vector<std::u16string> Uids(const std::vector<Seen>& seen) {
    std::vector<std::u16string> out;
    for (auto& s : seen) out.push_back(s.uid);
    return out;
}

class TaskStore : public testing::Test {
protected:
    void SetUp() override {
        m_dir = hs_test::MakeTempDir("store");
        hs::SetTaskStorePath(m_dir.c_str());
        m_app = NewApp();
    }
    void TearDown() override {
        m_app.Reset();
        hs::SetTaskStorePath(nullptr);
    }
    std::string m_dir;
    hs::ComPtr<IPOutlookApp> m_app;
};

TEST_F(TaskStore, FolderOfCalendarsInNameOrderWithBrokenAndForeignFilesIgnored) {
    hs_test::WriteFile(m_dir + "/b.ics", Todo("b1") + Todo("shared"));
    hs_test::WriteFile(m_dir + "/a.ICS", Todo("a1", "STATUS:COMPLETED\r\n"));
    hs_test::WriteFile(m_dir + "/c.ics", Todo("shared"));  // the same task synced twice counts once
    hs_test::WriteFile(m_dir + "/d.ics",
                       "\x7f"
                       "ELF garbage\r\nBEGIN:VTODO\r\n");
    hs_test::WriteFile(m_dir + "/notes.txt", Todo("not-a-calendar"));
    hs_test::WriteFile(m_dir + "/.hidden.ics", Todo("editor-backup"));
    std::filesystem::create_directories(m_dir + "/sub.ics");

    auto seen = ReadAll(m_app.Get());
    EXPECT_EQ(Uids(seen), (std::vector<std::u16string>{u"a1", u"b1", u"shared"}));
    EXPECT_TRUE(seen[0].complete);
    EXPECT_FALSE(seen[1].complete);
    EXPECT_DOUBLE_EQ(seen[1].due, kNoTaskDate);
}

TEST_F(TaskStore, OneFileAsTheStore) {
    std::string file = hs_test::WriteFile(m_dir + "/only.ics", Todo("x") + Todo("y"));
    hs::SetTaskStorePath(file.c_str());
    EXPECT_EQ(Uids(ReadAll(m_app.Get())), (std::vector<std::u16string>{u"x", u"y"}));
}

TEST_F(TaskStore, MissingStoreIsEmpty) {
    hs::SetTaskStorePath((m_dir + "/nothing-here").c_str());
    EXPECT_TRUE(ReadAll(m_app.Get()).empty());
    hs_test::WriteFile(m_dir + "/nothing-here", Todo("late"));  // appears later: seen at the next logon
    EXPECT_EQ(ReadAll(m_app.Get()).size(), 1u);
}

TEST_F(TaskStore, ReadsAgainOnlyWhenTheStoreChanged) {
    std::string a = hs_test::WriteFile(m_dir + "/a.ics", Todo("a1"));
    ReadAll(m_app.Get());
    unsigned reads = hs::TaskStoreReadCount();

    ReadAll(m_app.Get());
    hs::ComPtr<IPOutlookApp> other = NewApp();  // the store is shared: another object reads nothing either
    ReadAll(other.Get());
    other.Reset();
    EXPECT_EQ(hs::TaskStoreReadCount(), reads);

    // The same size and, on a coarse clock, the same time: the rename still shows.
    hs_test::WriteFile(m_dir + "/a.tmp", Todo("a2"));
    std::filesystem::rename(m_dir + "/a.tmp", a);
    EXPECT_EQ(Uids(ReadAll(m_app.Get())), (std::vector<std::u16string>{u"a2"}));
    EXPECT_EQ(hs::TaskStoreReadCount(), reads + 1);

    hs_test::WriteFile(m_dir + "/b.ics", Todo("b1"));  // a new file
    EXPECT_EQ(ReadAll(m_app.Get()).size(), 2u);
    std::filesystem::remove(a);  // a file gone
    EXPECT_EQ(Uids(ReadAll(m_app.Get())), (std::vector<std::u16string>{u"b1"}));
    hs_test::WriteFile(m_dir + "/b.ics", Todo("b1") + Todo("b2"));  // rewritten in place
    EXPECT_EQ(ReadAll(m_app.Get()).size(), 2u);
    EXPECT_EQ(hs::TaskStoreReadCount(), reads + 4);
}

TEST_F(TaskStore, ItemsOutliveTheirLogonAndAReRead) {
    hs_test::WriteFile(m_dir + "/a.ics", Todo("first", "SUMMARY:kept alive\r\n"));
    hs::ComPtr<ITask> task = FirstTask(m_app.Get());
    ASSERT_NE(task.Get(), nullptr);
    m_app->Logoff();

    hs_test::WriteFile(m_dir + "/a.ics", Todo("second"));
    ReadAll(m_app.Get());  // the store is read again and the old data replaced
    WCHAR subject[32];
    EXPECT_EQ(task->get_Subject(subject, 32), S_OK);
    EXPECT_EQ(std::u16string(subject), u"kept alive");
}

// The statistics thread calls the completion flag and the due date through
// the item's table by position: method 16 and method 13.
TEST_F(TaskStore, CompletionAndDueDateSitAtTheirTableSlots) {
    hs_test::WriteFile(m_dir + "/a.ics", Todo("a", "STATUS:COMPLETED\r\nDUE:20261222T120000\r\n"));
    hs::ComPtr<ITask> task = FirstTask(m_app.Get());
    ASSERT_NE(task.Get(), nullptr);

    void** table = *reinterpret_cast<void***>(task.Get());
    using BoolSlot = HRESULT (*)(ITask*, VARIANT_BOOL*);
    using DateSlot = HRESULT (*)(ITask*, DATE*);
    VARIANT_BOOL complete = 0;
    DATE due = 0;
    EXPECT_EQ(reinterpret_cast<BoolSlot>(table[16])(task.Get(), &complete), S_OK);
    EXPECT_EQ(reinterpret_cast<DateSlot>(table[13])(task.Get(), &due), S_OK);
    EXPECT_NE(complete, 0);
    EXPECT_DOUBLE_EQ(due, 46378.5);  // 2026-12-22 12:00

    task.Reset();
    m_app->Logoff();
}

TEST_F(TaskStore, RefusesWhatItDoesNotServe) {
    hs_test::WriteFile(m_dir + "/a.ics", Todo("a"));
    IFolder* refused = reinterpret_cast<IFolder*>(this);
    EXPECT_EQ(m_app->GetDefaultFolder(olFolderTasks, &refused), E_UNEXPECTED);  // no logon yet
    EXPECT_EQ(refused, nullptr);
    ASSERT_EQ(m_app->Logon(0), S_OK);
    EXPECT_EQ(m_app->GetDefaultFolder(9, &refused), E_INVALIDARG);  // a folder other than tasks
    hs::ComPtr<IFolder> folder;
    ASSERT_EQ(m_app->GetDefaultFolder(olFolderTasks, folder.Out()), S_OK);
    hs::ComPtr<IPOutlookItemCollection> items;
    ASSERT_EQ(folder->get_Items(items.Out()), S_OK);
    for (INT index : {0, -1, 2, 0x7FFFFFFF}) {
        ITask* t = reinterpret_cast<ITask*>(this);
        EXPECT_EQ(items->Item(index, &t), E_INVALIDARG) << index;
        EXPECT_EQ(t, nullptr);
    }
    hs::ComPtr<IUnknown> unknown;
    EXPECT_EQ(items->QueryInterface(IID_IFolder, unknown.OutVoid()), E_NOINTERFACE);
    EXPECT_EQ(unknown.Get(), nullptr);
    items.Reset();
    folder.Reset();
    m_app->Logoff();

    void* p = nullptr;
    IUnknown* outer = m_app.Get();  // any controlling object: aggregation is refused
    EXPECT_EQ(hs::CreateTaskStoreApplication(outer, IID_IPOutlookApp, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
}

// Every counting thread has its own application object; the parsed store
// behind them is shared and replaced while they read it.
TEST_F(TaskStore, ThreadsLogOnWhileTheStoreIsRewritten) {
    std::string file = m_dir + "/a.ics";
    hs_test::WriteFile(file, Todo("one"));
    std::atomic<bool> wrong{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&wrong] {
            hs::ComPtr<IPOutlookApp> app = NewApp();
            for (int i = 0; i < 50; ++i) {
                size_t n = ReadAll(app.Get()).size();
                if (n != 1 && n != 2) wrong = true;
            }
        });
    for (int i = 0; i < 50; ++i) {
        hs_test::WriteFile(m_dir + "/a.tmp", i % 2 ? Todo("one") : Todo("one") + Todo("two"));
        std::filesystem::rename(m_dir + "/a.tmp", file);
    }
    for (auto& r : readers) r.join();
    EXPECT_FALSE(wrong);
}

TEST(TaskStorePath, SettingThenEnvironmentThenDataFolder) {
    using Paths = std::vector<std::string>;
    hs::SetTaskStorePath(nullptr);
    unsetenv("HOMESCREEN_TASKS");
    EXPECT_EQ(hs::TaskStoreLocation().paths, Paths{std::string(getenv("HOMESCREEN_DATA")) + "/tasks"});
    EXPECT_TRUE(hs::TaskStoreLocation().isDefault);
    setenv("HOMESCREEN_TASKS", "/from/env.ics::/second/folder:", 1);
    EXPECT_EQ(hs::TaskStoreLocation().paths, (Paths{"/from/env.ics", "/second/folder"}));
    EXPECT_FALSE(hs::TaskStoreLocation().isDefault);
    hs::SetTaskStorePaths({"/from/option", "", "/and/another"});
    EXPECT_EQ(hs::TaskStoreLocation().paths, (Paths{"/from/option", "/and/another"}));
    hs::SetTaskStorePath("");
    EXPECT_EQ(hs::TaskStoreLocation().paths, (Paths{"/from/env.ics", "/second/folder"}));
    setenv("HOMESCREEN_TASKS", ":", 1);  // nothing in the list: the default
    EXPECT_TRUE(hs::TaskStoreLocation().isDefault);
    unsetenv("HOMESCREEN_TASKS");
}

}  // namespace

// ---------------------------------------------------------------------------
// Stores as people keep them: vdirs of collections, several stores, files
// that are not what their name says.

namespace {

// The warnings of one test, in order.
class Warnings {
public:
    Warnings() {
        hs::SetTaskStoreWarningHandler([this](const std::string& file, const std::string& cause) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_lines.push_back(file + ": " + cause);
        });
    }
    ~Warnings() { hs::SetTaskStoreWarningHandler({}); }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_lines;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

TEST_F(TaskStore, VdirCollectionsWithSubfoldersCountOnceEachWithoutHiddenEntriesOrLoops) {
    namespace fs = std::filesystem;
    hs_test::WriteFile(m_dir + "/personal/a.ics", Todo("p1"));
    hs_test::WriteFile(m_dir + "/personal/2026/b.ics", Todo("p2"));
    hs_test::WriteFile(m_dir + "/work/c.ics", Todo("w1") + Todo("p1"));  // the same UID in two collections
    hs_test::WriteFile(m_dir + "/work/archive/d.ics", Todo("w2", "STATUS:COMPLETED\r\n"));
    hs_test::WriteFile(m_dir + "/.git/objects/e.ics", Todo("git"));
    hs_test::WriteFile(m_dir + "/personal/.vdirsyncer-status.ics", Todo("sync"));
    fs::create_directory_symlink(m_dir, m_dir + "/work/loop");  // a link back up
    const std::string shared = hs_test::MakeTempDir("shared-list");
    hs_test::WriteFile(shared + "/s.ics", Todo("s1"));
    fs::create_directory_symlink(shared, m_dir + "/shared");  // a collection kept elsewhere

    EXPECT_EQ(Uids(ReadAll(m_app.Get())), (std::vector<std::u16string>{u"p2", u"p1", u"s1", u"w2", u"w1"}));
}

TEST_F(TaskStore, SeveralStoresCountTheirUnionOncePerUid) {
    const std::string file = hs_test::WriteFile(m_dir + "/inbox.ics", Todo("in") + Todo("both"));
    const std::string folder = hs_test::MakeTempDir("second-store");
    hs_test::WriteFile(folder + "/list/x.ics", Todo("both", "STATUS:COMPLETED\r\n") + Todo("out"));
    hs::SetTaskStorePaths({file, folder, file});  // named twice: read once
    auto seen = ReadAll(m_app.Get());
    EXPECT_EQ(Uids(seen), (std::vector<std::u16string>{u"in", u"both", u"out"}));
    EXPECT_FALSE(seen[1].complete) << "the first store's copy of a UID counts";
}

TEST_F(TaskStore, FilesThatCannotBeReadAreOneWarningEachAndTheRestCounts) {
    Warnings warnings;
    hs_test::WriteFile(m_dir + "/good.ics", Todo("good"));
    hs_test::WriteFile(m_dir + "/binary.ics", std::string("\x7f"
                                                          "ELF\0\0garbage",
                                                          12));
    hs_test::WriteFile(m_dir + "/half.ics",
                       "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:lost\r\nBEGIN:VTODO\r\nUID:kept\r\n"
                       "END:VTODO\r\nEND:VCALENDAR\r\n");
    ASSERT_EQ(mkfifo((m_dir + "/pipe.ics").c_str(), 0600), 0);  // nobody writes it: opening it to read would block
    hs_test::WriteFile(m_dir + "/empty.ics", "");               // being created: no warning

    EXPECT_EQ(Uids(ReadAll(m_app.Get())), (std::vector<std::u16string>{u"good", u"kept"}));
    const std::vector<std::string> expected{
        m_dir + "/binary.ics: not an iCalendar file; skipped",
        m_dir + "/half.ics: 1 of its components cannot be read; the rest counts",
        m_dir + "/pipe.ics: not a regular file; skipped",
    };
    EXPECT_EQ(warnings.Lines(), expected);
    ReadAll(m_app.Get());
    EXPECT_EQ(warnings.Lines(), expected) << "unchanged files are not warned about again";
}

// A file cut short inside a task, as a sync that stopped halfway leaves it,
// is warned about as damage elsewhere in a file is.
TEST_F(TaskStore, AFileCutShortInsideATaskIsWarnedAbout) {
    Warnings warnings;
    hs_test::WriteFile(m_dir + "/cut.ics", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:kept\r\nEND:VTODO\r\n"
                                           "BEGIN:VTODO\r\nUID:lost\r\nSUMMARY:half a li");
    EXPECT_EQ(Uids(ReadAll(m_app.Get())), (std::vector<std::u16string>{u"kept"}));
    EXPECT_EQ(warnings.Lines(),
              (std::vector<std::string>{m_dir + "/cut.ics: 1 of its components cannot be read; the rest counts"}));
}

TEST_F(TaskStore, AFileThatVanishesOrCannotBeOpenedDoesNotStopTheCount) {
    Warnings warnings;
    hs_test::WriteFile(m_dir + "/stays.ics", Todo("stays"));
    std::filesystem::create_symlink(m_dir + "/nowhere.ics", m_dir + "/dangling.ics");  // a link to a file gone
    EXPECT_EQ(Uids(ReadAll(m_app.Get())), (std::vector<std::u16string>{u"stays"}));
    EXPECT_TRUE(warnings.Lines().empty());
}

// A change made the ways editors and sync tools make them wakes the watcher:
// each way ends in one signal, and a burst of many files in few.
TEST_F(TaskStore, ChangesSignalTheWatchEventOncePerBurst) {
    hs_test::WriteFile(m_dir + "/list/a.ics", Todo("a"));
    HANDLE change = hs::WatchTaskStore();
    ASSERT_NE(change, HANDLE(0));
    ReadAll(m_app.Get());  // the logon sets the watches
    auto signals = [&](const std::function<void()>& act, DWORD firstBound = 20000) {
        act();
        int count = 0;
        // The first signal within a generous bound, then what else comes in
        // half a second (twice the longest a burst is gathered).
        if (WaitForSingleObject(change, firstBound) == WAIT_OBJECT_0) ++count;
        while (WaitForSingleObject(change, 500) == WAIT_OBJECT_0) ++count;
        ReadAll(m_app.Get());  // re-read, as the counting thread would
        return count;
    };
    const std::string file = m_dir + "/list/a.ics";
    EXPECT_EQ(signals([&] { hs_test::WriteFile(file, Todo("a") + Todo("b")); }), 1) << "in place";
    EXPECT_EQ(signals([&] {
                  hs_test::WriteFile(m_dir + "/list/.a.ics.tmp", Todo("a"));
                  std::filesystem::rename(m_dir + "/list/.a.ics.tmp", file);
              }),
              1)
        << "write and rename";
    EXPECT_EQ(signals([&] {
                  std::filesystem::remove(file);
                  hs_test::WriteFile(file, Todo("c"));
              }),
              1)
        << "delete and create";
    EXPECT_GE(signals([&] { hs_test::WriteFile(m_dir + "/new-list/n.ics", Todo("n")); }), 1) << "a new collection";
    EXPECT_EQ(Uids(ReadAll(m_app.Get())), (std::vector<std::u16string>{u"c", u"n"}));
    const int burst = signals([&] {
        for (int i = 0; i < 200; ++i) hs_test::WriteFile(m_dir + "/list/many-" + std::to_string(i) + ".ics", Todo("m"));
    });
    EXPECT_GE(burst, 1);
    EXPECT_LE(burst, 10) << "200 files written at once";
    EXPECT_EQ(signals([&] { hs_test::WriteFile(m_dir + "/list/.hidden", "x"); }, 500), 0) << "hidden entries";
    hs::UnwatchTaskStore(change);
}

// Watched, a logon reads only what the watch saw change since the last one,
// at once (not waiting for the signal): each kind of change gives what a
// reading of the whole store gives, in the same order.
TEST_F(TaskStore, WatchedLogonsFollowEveryKindOfChange) {
    const std::string list = m_dir + "/list";
    hs_test::WriteFile(list + "/a.ics", Todo("a"));
    hs_test::WriteFile(list + "/b.ics", Todo("b"));
    const std::string outside = hs_test::WriteFile(hs_test::MakeTempDir("outside") + "/o.ics", Todo("o"));
    hs::TaskStoreWatch change(hs::WatchTaskStore());
    ASSERT_NE(change.Get(), HANDLE(0));
    ASSERT_EQ(Uids(ReadAll(m_app.Get())), (std::vector<std::u16string>{u"a", u"b"}));

    namespace fs = std::filesystem;
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::u16string> uids;
    };
    const Step steps[] = {
        {"a file added", [&] { hs_test::WriteFile(list + "/c.ics", Todo("c")); }, {u"a", u"b", u"c"}},
        {"a file changed in place", [&] { hs_test::WriteFile(list + "/c.ics", Todo("c") + Todo("c2")); },
         {u"a", u"b", u"c", u"c2"}},
        {"a file renamed", [&] { fs::rename(list + "/a.ics", list + "/z.ics"); }, {u"b", u"c", u"c2", u"a"}},
        {"a file renamed away from the calendars", [&] { fs::rename(list + "/c.ics", list + "/c.txt"); },
         {u"b", u"a"}},
        {"a file replaced by an editor's rename",
         [&] {
             hs_test::WriteFile(list + "/.b.ics.tmp", Todo("b2"));
             fs::rename(list + "/.b.ics.tmp", list + "/b.ics");
         },
         {u"b2", u"a"}},
        {"a file deleted", [&] { fs::remove(list + "/z.ics"); }, {u"b2"}},
        {"a folder added with a folder in it", [&] { hs_test::WriteFile(m_dir + "/new/deep/n.ics", Todo("n")); },
         {u"b2", u"n"}},
        {"a file added in the new folder", [&] { hs_test::WriteFile(m_dir + "/new/deep/m.ics", Todo("m")); },
         {u"b2", u"m", u"n"}},
        {"a folder removed", [&] { fs::remove_all(m_dir + "/new"); }, {u"b2"}},
        {"a folder made again where one was removed", [&] { hs_test::WriteFile(m_dir + "/new/x.ics", Todo("x")); },
         {u"b2", u"x"}},
        {"a file added in the folder made again", [&] { hs_test::WriteFile(m_dir + "/new/y.ics", Todo("y")); },
         {u"b2", u"x", u"y"}},
        {"a folder renamed", [&] { fs::rename(list, m_dir + "/zz"); }, {u"x", u"y", u"b2"}},
        {"a file added in the renamed folder", [&] { hs_test::WriteFile(m_dir + "/zz/c.ics", Todo("c")); },
         {u"x", u"y", u"b2", u"c"}},
        {"a link to a file outside added", [&] { fs::create_symlink(outside, m_dir + "/zz/l.ics"); },
         {u"x", u"y", u"b2", u"c", u"o"}},
        {"the file outside changed", [&] { hs_test::WriteFile(outside, Todo("o2") + Todo("o3")); },
         {u"x", u"y", u"b2", u"c", u"o2", u"o3"}},
        {"events lost",
         [&] {
             hs::FileWatch::LoseEventsForTest();
             fs::remove(m_dir + "/new/x.ics");
         },
         {u"y", u"b2", u"c", u"o2", u"o3"}},
        {"a file added after the loss", [&] { hs_test::WriteFile(m_dir + "/zz/d.ics", Todo("d")); },
         {u"y", u"b2", u"c", u"d", u"o2", u"o3"}},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(Uids(ReadAll(m_app.Get())), step.uids) << step.what;
    }
    // Unwatched, every logon reads the whole store: the same again.
    change.Reset();
    EXPECT_EQ(Uids(ReadAll(m_app.Get())), steps[std::size(steps) - 1].uids);
}

// A store whose folder is missing too has no folder to watch: watched, it is
// still seen at the next logon once it comes.
TEST_F(TaskStore, AWatchedStoreMissingWithItsFolderIsSeenWhenItComes) {
    const std::string store = m_dir + "/not/yet/tasks";
    hs::SetTaskStorePath(store.c_str());
    hs::TaskStoreWatch change(hs::WatchTaskStore());
    EXPECT_TRUE(ReadAll(m_app.Get()).empty());
    hs_test::WriteFile(store + "/t.ics", Todo("t"));
    EXPECT_EQ(Uids(ReadAll(m_app.Get())), (std::vector<std::u16string>{u"t"}));
    hs_test::WriteFile(store + "/u.ics", Todo("u"));  // and followed by the watch from then on
    EXPECT_EQ(Uids(ReadAll(m_app.Get())), (std::vector<std::u16string>{u"t", u"u"}));
}

}  // namespace

namespace {

// A task beyond the bounds of one (a 16 MiB line, read from the file in
// blocks; too many properties) is one warning that names the file and the
// limits, and the rest of the store counts.
TEST_F(TaskStore, ATaskBeyondTheBoundsOfOneIsSkippedWithAWarningNamingTheLimits) {
    Warnings warnings;
    hs_test::WriteFile(m_dir + "/good.ics", Todo("good"));
    hs_test::WriteFile(m_dir + "/long.ics", Todo("long", "DESCRIPTION:" + std::string(size_t(16) << 20, 'x') + "\r\n"));
    std::string many;
    for (int i = 0; i < 10001; ++i) many += "X-P:" + std::to_string(i) + "\r\n";
    hs_test::WriteFile(m_dir + "/many.ics", Todo("many", many));
    EXPECT_EQ(Uids(ReadAll(m_app.Get())), (std::vector<std::u16string>{u"good"}));
    const std::string limits =
        ": 1 of its components hold a line longer than 256 KiB or more than 10000 lines; skipped, the rest counts";
    EXPECT_EQ(warnings.Lines(), (std::vector<std::string>{m_dir + "/long.ics" + limits, m_dir + "/many.ics" + limits}));
}

}  // namespace
