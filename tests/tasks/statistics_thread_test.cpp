/*
 * Tests one counting pass (PollTasks), the loop that repeats it, and the thread on which a plug-in
 * object runs that loop, first against a store in memory and then against calendar files. The fake
 * COM objects share one FakeStore, which holds the tasks, the result of each step and the counts
 * of logons, logoffs and live objects. Loop tests steer the store from inside Logon by pass
 * number, so a change or a stop falls in a known pass whatever the timing. Tests that depend on
 * the date pin the clock, and those that read files set the store path; both settings outlive a
 * test, so they are undone at its end.
 */
#include "tasks/statistics_thread.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/com/automation.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"
#include "tasks/configuration_stream.h"
#include "tasks/tasks_plugin.h"
#include "tests/support/test_env.h"
#include "tests/support/test_time.h"
#include "tests/support/threads.h"
#include "tests/tasks/tasks_plugin_access.h"

// Found by argument lookup, so outside the unnamed namespace (TaskStats is global).
static bool operator==(const TaskStats& a, const TaskStats& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// Lets a failed comparison print the counters by name. The order is that of the braces in the
// expected values: pending, completed, overdue, today, tomorrow, yesterday.
static std::ostream& operator<<(std::ostream& o, const TaskStats& s) {
    return o << "{pending " << s.pending << ", completed " << s.completed << ", overdue " << s.overdue
             << ", today " << s.dueToday << ", tomorrow " << s.dueTomorrow << ", yesterday " << s.dueYesterday
             << "}";
}

namespace {

using Access = TasksPluginTestAccess;

// Set during static initialisation, so the zone is in place before a test here runs. Which day a
// due time counts for depends on local midnight.
const bool kZoneSet = hs_test::UseTimeZone("Europe/Berlin");

using hs_test::OleDate;

// Tuesday 22 December 2026, 10:00 local time.
void PinTheClock() { ASSERT_TRUE(hs::PinClockToLocalTime(hs_test::OnTheTestDay(10, 0))); }

// ---------------------------------------------------------------------------
// A store in memory whose every step can fail and be watched.

struct FakeTask {
    bool complete;
    // Days since 30 December 1899, with the time of day as the fraction; kNoTaskDate stands for a
    // task without a due date.
    DATE due;
};

// The fakes keep a plain pointer to this, so it has to outlive them: tests declare it before the
// application pointer. The lock guards the task list only. The step results are set before the
// thread starts or from onLogon, on the thread that reads them.
struct FakeStore {
    std::mutex lock;
    std::vector<FakeTask> tasks;
    // What each step returns. A failing value ends that step before it hands anything out, except
    // that item affects only the fetch of the first task.
    HRESULT logon = S_OK, folder = S_OK, items = S_OK, count = S_OK, item = S_OK;
    std::atomic<int> logons{0}, logoffs{0}, liveObjects{0};
    std::function<void(int pass)> onLogon;  // runs inside Logon, on the counting thread
};

// Reference counting for all the fakes. An object starts with one reference, which belongs to
// whoever receives the pointer, so the result of new goes straight into an out parameter or a
// ComPtr without an AddRef. Construction and destruction keep liveObjects in step, which turns a
// forgotten Release into a count that does not return to 0.
template <class I>
struct FakeObject : I {
    explicit FakeObject(FakeStore* s) : store(s) { ++store->liveObjects; }
    // Has to be virtual: Release deletes through this base, and the derived members, such as the
    // real application held by CountingApp, must be destroyed too.
    virtual ~FakeObject() { --store->liveObjects; }
    // Refuses every interface, IUnknown included, so code under test can only use the pointers
    // that the fakes hand out.
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        // Kept in a local because refs no longer exists once the object has deleted itself.
        ULONG left = --refs;
        if (!left) delete this;
        return left;
    }
    FakeStore* store;
    std::atomic<ULONG> refs{1};
};

// Answers only for the due date and completion. The other properties fail with E_NOTIMPL, so these
// tests also show that a count needs nothing else.
struct FakeItem : FakeObject<ITask> {
    FakeItem(FakeStore* s, FakeTask t) : FakeObject(s), task(t) {}
    HRESULT get_Uid(LPWSTR, UINT) override { return E_NOTIMPL; }
    HRESULT get_Subject(LPWSTR, UINT) override { return E_NOTIMPL; }
    HRESULT get_Categories(LPWSTR, UINT) override { return E_NOTIMPL; }
    HRESULT get_Body(LPWSTR, UINT) override { return E_NOTIMPL; }
    HRESULT get_Importance(LONG*) override { return E_NOTIMPL; }
    HRESULT get_PercentComplete(LONG*) override { return E_NOTIMPL; }
    HRESULT get_StartDate(DATE*) override { return E_NOTIMPL; }
    HRESULT get_DateCompleted(DATE*) override { return E_NOTIMPL; }
    HRESULT get_IsRecurring(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_ReminderSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_DueDate(DATE* d) override {
        *d = task.due;
        return S_OK;
    }
    HRESULT get_Occurrences(LONG*) override { return E_NOTIMPL; }
    HRESULT get_Sensitivity(LONG*) override { return E_NOTIMPL; }
    // VARIANT_TRUE is -1, not 1, so the bool is mapped rather than assigned.
    HRESULT get_Complete(VARIANT_BOOL* c) override {
        *c = task.complete ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // A copy made when the item is fetched; replacing the store's list later does not alter an
    // item already handed out.
    FakeTask task;
};

struct FakeItems : FakeObject<IPOutlookItemCollection> {
    using FakeObject::FakeObject;
    HRESULT get_Count(INT* n) override {
        if (FAILED(store->count)) return store->count;  // and leaves n unread
        std::lock_guard<std::mutex> hold(store->lock);
        *n = INT(store->tasks.size());
        return S_OK;
    }
    // The index counts from 1, so index 1 is tasks[0]. An index out of range makes at() throw; 0,
    // for example, wraps round to the largest size_t.
    HRESULT Item(INT index, ITask** out) override {
        *out = nullptr;
        std::lock_guard<std::mutex> hold(store->lock);
        if (FAILED(store->item) && index == 1) return store->item;  // the first item cannot be fetched
        *out = new FakeItem(store, store->tasks.at(size_t(index - 1)));
        return S_OK;
    }
};

struct FakeFolder : FakeObject<IFolder> {
    using FakeObject::FakeObject;
    // Clears the out pointer before testing for failure, so a caller that releases it after an
    // error finds null and not a stale value.
    HRESULT get_Items(IPOutlookItemCollection** out) override {
        *out = nullptr;
        if (FAILED(store->items)) return store->items;
        *out = new FakeItems(store);
        return S_OK;
    }
};

struct FakeApp : FakeObject<IPOutlookApp> {
    using FakeObject::FakeObject;
    HRESULT Logon(LONG) override {
        // Counts attempts, so a refused logon raises logons while no logoff has to follow it.
        int pass = ++store->logons;
        // Called without the lock held, because a callback may take it and std::mutex is not
        // recursive. It comes before the result is read, so a callback can still make this very
        // logon fail.
        if (store->onLogon) store->onLogon(pass);
        return store->logon;
    }
    HRESULT Logoff() override {
        ++store->logoffs;
        return S_OK;
    }
    HRESULT GetDefaultFolder(INT which, IFolder** out) override {
        *out = nullptr;
        EXPECT_EQ(which, olFolderTasks);
        if (FAILED(store->folder)) return store->folder;
        *out = new FakeFolder(store);
        return S_OK;
    }
};

// ---------------------------------------------------------------------------
// One pass.

struct CountCase {
    // Becomes the last part of the test's name, so it has to be unique in its suite and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<FakeTask> tasks;
    TaskStats expected;  // pending, completed, overdue, today, tomorrow, yesterday
};

class PollTasksCounts : public testing::TestWithParam<CountCase> {};

TEST_P(PollTasksCounts, GivesTheSixCounters) {
    PinTheClock();
    FakeStore store;
    store.tasks = GetParam().tasks;
    hs::ComPtr<FakeApp> app(new FakeApp(&store));
    // No count can be -1, so a counter that the pass leaves unwritten shows up in the comparison.
    TaskStats stats{-1, -1, -1, -1, -1, -1};
    EXPECT_EQ(PollTasks(app.Get(), &stats), S_OK);
    EXPECT_EQ(stats, GetParam().expected);
    EXPECT_EQ(store.logons, 1);
    EXPECT_EQ(store.logoffs, 1);
    // The application is itself one of the live objects and has to go before the count can reach
    // 0.
    app.Reset();
    EXPECT_EQ(store.liveObjects, 0);  // every item, the collection and the folder released
    hs::UnpinClock();
}

// Days are compared by local date, not by hours passed: with the clock at 10:00 on 22 December, a
// task due at 08:00 that day counts as today and not as overdue. Yesterday's tasks count as
// overdue as well, and a task two days ahead is only pending. In Mixed, the open tasks of 21, 22
// and 23 December and 30 November give 4 pending, 2 overdue (21 December and 30 November) and 1
// for each day; the finished one adds only to completed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PollTasksCounts,
    testing::Values(
        CountCase{"NoTasks", {}, {0, 0, 0, 0, 0, 0}},
        CountCase{"DueYesterdayIsOverdueToo", {{false, OleDate(2026, 12, 21, 18, 0)}}, {1, 0, 1, 0, 0, 1}},
        CountCase{"DueTodayAtMidnight", {{false, OleDate(2026, 12, 22)}}, {1, 0, 0, 1, 0, 0}},
        CountCase{"DueTodayLateAtNight", {{false, OleDate(2026, 12, 22, 23, 59)}}, {1, 0, 0, 1, 0, 0}},
        CountCase{"DueEarlierTodayIsNotOverdue", {{false, OleDate(2026, 12, 22, 8, 0)}}, {1, 0, 0, 1, 0, 0}},
        CountCase{"DueTomorrow", {{false, OleDate(2026, 12, 23, 12, 0)}}, {1, 0, 0, 0, 1, 0}},
        CountCase{"DueInTwoDays", {{false, OleDate(2026, 12, 24)}}, {1, 0, 0, 0, 0, 0}},
        CountCase{"LongOverdue", {{false, OleDate(2025, 1, 1)}}, {1, 0, 1, 0, 0, 0}},
        CountCase{"NoDate", {{false, kNoTaskDate}}, {1, 0, 0, 0, 0, 0}},
        CountCase{"CompletedWhateverItsDue",
                  {{true, OleDate(2026, 12, 21)}, {true, OleDate(2026, 12, 22)}, {true, kNoTaskDate}},
                  {0, 3, 0, 0, 0, 0}},
        CountCase{"AcrossTheYearEnd", {{false, OleDate(2026, 12, 31)}, {false, OleDate(2027, 1, 1)}}, {2, 0, 0, 0, 0, 0}},
        CountCase{"Mixed",
                  {{false, OleDate(2026, 12, 21)}, {false, OleDate(2026, 12, 22)}, {false, OleDate(2026, 12, 23)},
                   {true, OleDate(2026, 12, 21)}, {false, OleDate(2026, 11, 30)}},
                  {4, 1, 2, 1, 1, 1}}),
    [](const testing::TestParamInfo<CountCase>& i) { return std::string(i.param.name); });

// One task due on 23 December is counted twice with the same application. It moves from tomorrow
// to today only if the pass asks for the time again instead of keeping what it read first.
TEST(PollTasks, ReadsTheCurrentTimeAtEveryPass) {
    FakeStore store;
    store.tasks = {{false, OleDate(2026, 12, 23)}};
    hs::ComPtr<FakeApp> app(new FakeApp(&store));
    TaskStats stats{};
    PinTheClock();
    ASSERT_EQ(PollTasks(app.Get(), &stats), S_OK);
    EXPECT_EQ(stats, (TaskStats{1, 0, 0, 0, 1, 0}));
    // 24 × 3600 × 1000 ms. The clocks do not change in December, so local time is 10:00 again on
    // the 23rd.
    hs::PinClock(hs::ClockNowUnixMilliseconds() + 86400000);  // a day later
    // The stats of the first pass go in again, so pending staying at 1 also shows that a pass
    // replaces old counts and does not add to them.
    ASSERT_EQ(PollTasks(app.Get(), &stats), S_OK);
    EXPECT_EQ(stats, (TaskStats{1, 0, 0, 1, 0, 0}));
    app.Reset();
    hs::UnpinClock();
}

struct FailCase {
    const char* name;
    // A pointer to the FakeStore result that is made to fail, so one test body serves every step.
    HRESULT FakeStore::*step;
    HRESULT expected;  // what PollTasks returns
    // 0 only if Logon itself fails; once it has succeeded, a later failure must still be followed
    // by one Logoff.
    int logoffs;
    TaskStats stats;  // what *out holds afterwards (untouched: all 7)
};

class PollTasksFails : public testing::TestWithParam<FailCase> {};

TEST_P(PollTasksFails, ReturnsTheFailureAndReleasesWhatItGot) {
    PinTheClock();
    FakeStore store;
    // Two tasks, because only the first can fail to be fetched: the finished one behind it shows
    // that the pass carries on.
    store.tasks = {{false, OleDate(2026, 12, 22)}, {true, 0}};
    store.*GetParam().step = E_ACCESSDENIED;
    hs::ComPtr<FakeApp> app(new FakeApp(&store));
    // 7 differs from every count these two tasks can give, so an untouched result can be told from
    // a written one.
    TaskStats stats{7, 7, 7, 7, 7, 7};
    EXPECT_EQ(PollTasks(app.Get(), &stats), GetParam().expected);
    EXPECT_EQ(store.logoffs, GetParam().logoffs);
    EXPECT_EQ(stats, GetParam().stats);
    app.Reset();
    EXPECT_EQ(store.liveObjects, 0);
    hs::UnpinClock();
}

// The first three steps leave nothing to count, so their error is returned and the caller's old
// numbers stay. The last two still give a valid count. In Item, the task due today is lost and the
// finished one remains, hence 0 pending and 1 completed.
INSTANTIATE_TEST_SUITE_P(
    Steps, PollTasksFails,
    testing::Values(FailCase{"Logon", &FakeStore::logon, E_ACCESSDENIED, 0, {7, 7, 7, 7, 7, 7}},
                    FailCase{"Folder", &FakeStore::folder, E_ACCESSDENIED, 1, {7, 7, 7, 7, 7, 7}},
                    FailCase{"Items", &FakeStore::items, E_ACCESSDENIED, 1, {7, 7, 7, 7, 7, 7}},
                    // An unread count is no tasks; an item that cannot be fetched is skipped.
                    FailCase{"Count", &FakeStore::count, S_OK, 1, {0, 0, 0, 0, 0, 0}},
                    FailCase{"Item", &FakeStore::item, S_OK, 1, {0, 1, 0, 0, 0, 0}}),
    [](const testing::TestParamInfo<FailCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// The loop.

struct LoopRun {
    FakeStore store;
    HANDLE stop = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // auto-reset, as the plug-in makes it
    TaskStats counters{};
    // Milliseconds between passes; 1 lets a test run many passes quickly.
    DWORD interval = 1;
    // The thread works on this object through a plain pointer, so Join has to return before the
    // object goes out of scope.
    HANDLE thread = 0;

    // Static, as are the next two, because the loop calls Notify without an argument.
    static inline std::atomic<int> notifications{0};
    static inline std::vector<TaskStats> seenAtNotify;  // written by the loop's thread only
    // How Notify finds its run. There is one such pointer, so two runs must not be active
    // together.
    static inline LoopRun* current = nullptr;
    // Manual-reset, so it stays signalled after the first notification and a test that starts
    // waiting later still sees it.
    HANDLE notified = CreateEventW(nullptr, TRUE, FALSE, nullptr);

    // Reads the counters at the moment of the call, which lets a test prove that they were
    // published before the notification. The event is set last, so a test woken by it finds the
    // record complete.
    static void Notify() {
        ++notifications;
        seenAtNotify.push_back(ReadTaskStats(&current->counters));
        SetEvent(current->notified);
    }
    // Makes the application on the thread that uses it and releases it there. The loop's result
    // becomes the exit code that Join checks.
    static DWORD Run(LPVOID self) {
        LoopRun* r = static_cast<LoopRun*>(self);
        hs::ComPtr<FakeApp> app(new FakeApp(&r->store));
        DWORD code = RunStatisticsLoop(app.Get(), &r->stop, &r->counters, Notify, r->interval);
        app.Reset();
        return code;
    }
    // Clears what an earlier test left in the statics. This has to come before CreateThread,
    // because the new thread uses them without a lock.
    void Start() {
        notifications = 0;
        seenAtNotify.clear();
        current = this;
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        ASSERT_NE(thread, 0u);
    }
    // The loop must end by itself; the long guard only turns a hang into a failure.
    void Join() {
        ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
        // Starts at a value other than the expected 0, so a failed read of the exit code cannot
        // look like success.
        DWORD code = 1;
        EXPECT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, 0u);
        CloseHandle(thread);
    }
    ~LoopRun() {
        CloseHandle(stop);
        CloseHandle(notified);
    }
};

// Passes 1 to 3 count list a and give one notification; passes 4 to 6 count list b and give the
// second. Pass 7 would count no tasks, all zeros, but the stop arrives while it runs, so its
// result is dropped and the counters keep the values of b. The list is set inside Logon, before
// the pass reads it, so pass 1 already finds a.
TEST(StatisticsLoop, PublishesAndNotifiesOncePerChangeAndStopsDuringAPassWithoutPublishing) {
    PinTheClock();
    LoopRun run;
    const std::vector<FakeTask> a = {{false, OleDate(2026, 12, 22)}};
    const std::vector<FakeTask> b = {{false, OleDate(2026, 12, 22)}, {true, 0}};
    const std::vector<FakeTask> c = {};
    run.store.onLogon = [&](int pass) {
        std::lock_guard<std::mutex> hold(run.store.lock);
        if (pass == 1) run.store.tasks = a;
        if (pass == 4) run.store.tasks = b;  // the user completes something between passes 3 and 4
        if (pass == 7) {
            run.store.tasks = c;   // a change that the stopping pass must not publish
            SetEvent(run.stop);  // teardown begins while the pass runs
        }
    };
    run.Start();
    run.Join();

    EXPECT_EQ(run.store.logons, 7);  // no pass after the stop
    EXPECT_EQ(LoopRun::notifications, 2);
    ASSERT_EQ(LoopRun::seenAtNotify.size(), 2u);
    // Each notification comes after its copy.
    EXPECT_EQ(LoopRun::seenAtNotify[0], (TaskStats{1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(LoopRun::seenAtNotify[1], (TaskStats{1, 1, 0, 1, 0, 0}));
    EXPECT_EQ(run.counters, (TaskStats{1, 1, 0, 1, 0, 0}));
    // The stop test consumed the auto-reset signal.
    EXPECT_EQ(WaitForSingleObject(run.stop, 0), WAIT_TIMEOUT);
    hs::UnpinClock();
}

// The counters start at zero and an empty store counts to zero. The first pass is therefore no
// change and is not notified merely for being the first.
TEST(StatisticsLoop, NothingToCountNeverNotifies) {
    LoopRun run;
    run.store.onLogon = [&](int pass) {
        if (pass == 5) SetEvent(run.stop);
    };
    run.Start();
    run.Join();
    EXPECT_EQ(LoopRun::notifications, 0);
    EXPECT_EQ(run.counters, (TaskStats{}));
}

TEST(StatisticsLoop, StopDuringTheWaitEndsItWithoutAnotherPass) {
    LoopRun run;
    run.interval = kStatisticsInterval;
    // One finished task makes the first count differ from zero. With an empty store there would be
    // no notification, and the test would have nothing to wait for.
    run.store.tasks = {{true, 0}};
    run.Start();
    // After the first pass's notification the thread goes into its 5000 ms
    // wait; a stop now must end that wait, not lead to a second pass.
    ASSERT_EQ(WaitForSingleObject(run.notified, 60000), WAIT_OBJECT_0);
    // The thread may not have reached its wait yet. That does no harm: the event keeps its signal
    // until a wait takes it.
    SetEvent(run.stop);
    run.Join();
    EXPECT_EQ(run.store.logons, 1);
    EXPECT_EQ(run.counters, (TaskStats{0, 1, 0, 0, 0, 0}));
}

// Pass 1 publishes one completed task, pass 2 finds the same, and pass 3 fails at Logon and ends
// the loop. Join also checks that the loop then returns 0, so the failure does not show in its
// result.
TEST(StatisticsLoop, AFailedPassEndsTheLoopWithoutNotifying) {
    LoopRun run;
    run.store.tasks = {{true, 0}};
    run.store.onLogon = [&](int pass) {
        if (pass == 3) run.store.logon = E_FAIL;
    };
    run.Start();
    run.Join();
    EXPECT_EQ(run.store.logons, 3);
    EXPECT_EQ(LoopRun::notifications, 1);  // from the first pass only
}

// The real store under the loop, watched through a stand-in that forwards to
// it and counts the passes.
struct CountingApp : FakeObject<IPOutlookApp> {
    // In the initialiser, real means the parameter. The reference moves into the member, so
    // releasing this object releases the real application as well.
    CountingApp(FakeStore* s, hs::ComPtr<IPOutlookApp> real) : FakeObject(s), real(std::move(real)) {}
    HRESULT Logon(LONG window) override {
        int pass = ++store->logons;
        // Runs before the real logon, so a file replaced by the callback is already there for that
        // same pass.
        if (store->onLogon) store->onLogon(pass);
        return real->Logon(window);
    }
    HRESULT Logoff() override { return real->Logoff(); }
    HRESULT GetDefaultFolder(INT which, IFolder** out) override { return real->GetDefaultFolder(which, out); }
    hs::ComPtr<IPOutlookApp> real;
};

// Runs the loop on the test's own thread. It ends because the callback sets the stop event in pass
// 12. Unchanged passes must not read the file again, so twelve logons cost two reads: the first,
// and the one after the replacement in pass 4.
TEST(StatisticsLoop, AFileChangedBetweenPassesIsReadOnceAndNotifiedOnce) {
    PinTheClock();
    std::string dir = hs_test::MakeTempDir("loop-store");
    auto calendar = [](const std::string& todos) {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + todos + "END:VCALENDAR\r\n";
    };
    const std::string dueToday = "BEGIN:VTODO\r\nUID:a\r\nDUE;VALUE=DATE:20261222\r\nEND:VTODO\r\n";
    const std::string doneNow = "BEGIN:VTODO\r\nUID:a\r\nDUE;VALUE=DATE:20261222\r\nSTATUS:COMPLETED\r\nEND:VTODO\r\n";
    hs_test::WriteFile(dir + "/tasks.ics", calendar(dueToday));
    hs::SetTaskStorePath(dir.c_str());

    LoopRun run;
    hs::ComPtr<IPOutlookApp> real;
    ASSERT_EQ(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, real.OutVoid()),
              S_OK);
    hs::ComPtr<CountingApp> app(new CountingApp(&run.store, std::move(real)));
    // The reads are compared as a difference, since earlier tests in the same process may have
    // raised the count.
    const unsigned readsBefore = hs::TaskStoreReadCount();
    run.store.onLogon = [&](int pass) {
        if (pass == 4) {  // the user completes the task between passes 3 and 4
            // Written under another name and then renamed over the old file, so the store finds
            // either the old calendar or the new one and never half of one.
            hs_test::WriteFile(dir + "/tasks.tmp", calendar(doneNow));
            std::rename((dir + "/tasks.tmp").c_str(), (dir + "/tasks.ics").c_str());
        }
        if (pass == 12) SetEvent(run.stop);
    };
    // Start is not used here, so the statics it would reset are set by hand before the loop can
    // call Notify.
    LoopRun::notifications = 0;
    LoopRun::seenAtNotify.clear();
    LoopRun::current = &run;
    EXPECT_EQ(RunStatisticsLoop(app.Get(), &run.stop, &run.counters, LoopRun::Notify, 1), 0u);
    app.Reset();

    EXPECT_EQ(run.store.logons, 12);
    EXPECT_EQ(LoopRun::notifications, 2);  // the first count, then the change
    EXPECT_EQ(run.counters, (TaskStats{0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(hs::TaskStoreReadCount() - readsBefore, 2u);  // twelve logons, two reads
    hs::SetTaskStorePath(nullptr);
    hs::UnpinClock();
}

namespace change_wake {
std::atomic<int> notifications{0};
void Notify() { ++notifications; }
// Polls until the count is reached or a generous bound passes.
bool ReachesCount(int count) {
    for (int waited = 0; waited < 20000 && notifications < count; waited += 5) Sleep(5);
    // Equality, not "at least": a notification too many that has already arrived fails as well.
    return notifications == count;
}
}  // namespace change_wake

TEST(StatisticsLoop, AStoreChangeStartsThePassAtOnceLongBeforeTheInterval) {
    PinTheClock();
    const std::string dir = hs_test::MakeTempDir("wake-store");
    // Gives the tasks neither due date nor status, so the number asked for is the pending count.
    auto calendar = [](int tasks) {
        std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
        for (int i = 0; i < tasks; ++i) text += "BEGIN:VTODO\r\nUID:t" + std::to_string(i) + "\r\nEND:VTODO\r\n";
        return text + "END:VCALENDAR\r\n";
    };
    hs_test::WriteFile(dir + "/list/tasks.ics", calendar(1));
    hs::SetTaskStorePath(dir.c_str());
    hs::ComPtr<IPOutlookApp> app;
    ASSERT_EQ(hs::CreateTaskStoreApplication(nullptr, IID_IPOutlookApp, app.OutVoid()), S_OK);
    // Opened before the loop starts, so no change made after the first pass can fall before the
    // watch.
    HANDLE change = hs::WatchTaskStore();
    HANDLE stop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    TaskStats counters{};
    change_wake::notifications = 0;
    // An hour between passes: only the change can bring the second one.
    std::thread loop([&] { RunStatisticsLoop(app.Get(), &stop, &counters, change_wake::Notify, 3600000, change); });
    // The first count has to be published before the file changes. Otherwise the first pass could
    // already find three tasks, and no second notification would come.
    EXPECT_TRUE(change_wake::ReachesCount(1));
    hs_test::WriteFile(dir + "/list/.tasks.ics.tmp", calendar(3));
    std::rename((dir + "/list/.tasks.ics.tmp").c_str(), (dir + "/list/tasks.ics").c_str());
    EXPECT_TRUE(change_wake::ReachesCount(2));
    EXPECT_EQ(ReadTaskStats(&counters).pending, 3);
    SetEvent(stop);
    loop.join();
    // Only after the join, since the loop may wait on this handle until it ends.
    hs::UnwatchTaskStore(change);
    CloseHandle(stop);
    app.Reset();
    hs::SetTaskStorePath(nullptr);
    hs::UnpinClock();
}

// ---------------------------------------------------------------------------
// The real store behind the real thread procedure's pass.

TEST(PollTasks, CountsAWeekOfRealCalendarData) {
    PinTheClock();
    hs::SetTaskStorePath(HS_TEST_DATA_DIR "/ics/week.ics");
    hs::ComPtr<IPOutlookApp> app;
    ASSERT_EQ(hs::CreateTaskStoreApplication(nullptr, IID_IPOutlookApp, app.OutVoid()), S_OK);
    TaskStats stats{};
    // The 9 pending tasks are 1 yesterday, 3 today, 2 tomorrow, 1 in two days, 1 long overdue and
    // 1 without a due date. Overdue is yesterday's and the long overdue one, 2 in all.
    ASSERT_EQ(PollTasks(app.Get(), &stats), S_OK);
    // pending: yesterday, today (UTC, +0500 zone, the weekly series), tomorrow
    // (UTC after local midnight, New York), in two days, long overdue, no due.
    EXPECT_EQ(stats, (TaskStats{9, 3, 2, 3, 2, 1}));
    app.Reset();
    hs::SetTaskStorePath(nullptr);
    hs::UnpinClock();
}

// ---------------------------------------------------------------------------
// The thread as a loaded plug-in object runs it.

// A configuration stream as Save writes it, in a memory stream at its start.
hs::ComPtr<IStream> ConfigurationStream() {
    std::u16string text = u"<pnxml><scheme/><default/><plugin height=\"20\"><label><pendingTasks/></label></plugin></pnxml>";
    text.append(kConfigurationSpareUnits + 1, u'\0');
    hs::ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(0, TRUE, stream.Out()), S_OK);
    // The third value is the length of the text in UTF-16 units, padding included, while Write
    // takes bytes, hence the doubling below.
    const DWORD head[3] = {1, 4, DWORD(text.size())};
    stream->Write(head, sizeof head, nullptr);
    stream->Write(text.data(), ULONG(text.size() * 2), nullptr);
    // Writing left the position at the end, and Load reads from the current position.
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    return stream;
}

class LoadedPlugin : public testing::Test {
protected:
    void SetUp() override {
        // The clock and the store path come before any Load, because Load starts the thread and
        // its first pass depends on both.
        PinTheClock();
        hs::SetTaskStorePath(HS_TEST_DATA_DIR "/ics/week.ics");
    }
    void TearDown() override {
        hs::SetDataChangeHandler(nullptr);
        hs::SetTaskStorePath(nullptr);
        hs::UnpinClock();
    }
    static hs::ComPtr<TasksPlugin> Load() {
        hs::ComPtr<TasksPlugin> plugin(new TasksPlugin());
        hs::ComPtr<IStream> stream = ConfigurationStream();
        // EXPECT and not ASSERT, which gtest allows only in functions that return void.
        EXPECT_EQ(static_cast<IPersistStream*>(plugin.Get())->Load(stream.Get()), S_OK);
        return plugin;
    }
};

TEST_F(LoadedPlugin, CountsTheStoreAndTellsTheHostAfterPublishing) {
    struct Seen {
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atomic<int> calls{0};
        CLSID clsid{};
        TasksPlugin* plugin = nullptr;
        TaskStats atNotify{};
    } seen;
    // Made by hand rather than with Load, because the handler needs the pointer before the thread
    // starts. It is declared after seen and so destroyed first, even if an ASSERT leaves early; by
    // then no thread can still write to seen.
    hs::ComPtr<TasksPlugin> plugin(new TasksPlugin());
    seen.plugin = plugin.Get();
    hs::SetDataChangeHandler([&seen](const CLSID& clsid) {
        seen.clsid = clsid;
        seen.atNotify = ReadTaskStats(&Access::Stats(*seen.plugin));
        ++seen.calls;
        // Signalled last, so the waiting test finds the other fields filled in.
        SetEvent(seen.event);
    });
    hs::ComPtr<IStream> stream = ConfigurationStream();
    ASSERT_EQ(static_cast<IPersistStream*>(plugin.Get())->Load(stream.Get()), S_OK);
    stream.Reset();
    EXPECT_EQ(GetThreadPriority(Access::Statistics(*plugin.Get()).Thread()), THREAD_PRIORITY_BELOW_NORMAL);

    ASSERT_EQ(WaitForSingleObject(seen.event, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(seen.clsid, CLSID_TasksPlugin);
    EXPECT_EQ(seen.atNotify, (TaskStats{9, 3, 2, 3, 2, 1}));
    HANDLE thread = Access::Statistics(*plugin.Get()).Thread();
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    // The thread is still running after its notification, so the Reset below really has to stop
    // it.
    EXPECT_EQ(code, STILL_ACTIVE);
    plugin.Reset();  // stops the thread in its 5000 ms wait
    // Checked only once the thread is gone, when no further call can arrive.
    EXPECT_EQ(seen.calls, 1);
    CloseHandle(seen.event);
}

TEST_F(LoadedPlugin, TeardownDuringANotificationInFlightEndsCleanly) {
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    hs::SetDataChangeHandler([entered](const CLSID&) {
        SetEvent(entered);
        Sleep(200);  // the host is slow to take the notification while the object goes away
    });
    hs::ComPtr<TasksPlugin> plugin = Load();
    ASSERT_EQ(WaitForSingleObject(entered, 60000), WAIT_OBJECT_0);
    plugin.Reset();  // waits for the thread, which is still inside the notification
    // Closed after Reset has waited for the thread, so the handler cannot signal a closed handle.
    CloseHandle(entered);
}

// Each teardown ends its thread at once, whether it is in its first pass or
// in its wait: two hundred objects in a row leave no thread behind (and a
// teardown that sat out the 5000 ms wait would take the run past its limit).
TEST_F(LoadedPlugin, TwoHundredObjectsInARowLeaveNoThreadBehind) {
    const int before = hs_test::ThreadCount();
    for (int i = 0; i < 200; ++i) {
        hs::ComPtr<TasksPlugin> plugin = Load();
        ASSERT_NE(Access::Statistics(*plugin.Get()).Thread(), 0u);
        if (i % 2) Sleep(1);  // some get through their first pass first
    }
    // A thread's handle is signalled when its procedure returns; the system
    // thread under it may take a moment more to be gone.
    for (int i = 0; i < 10000 && hs_test::ThreadCount() > before; ++i) Sleep(1);
    // Compared with the count taken before the first object, because the process may have other
    // threads of its own.
    EXPECT_EQ(hs_test::ThreadCount(), before);
}

TEST(StatisticsThread, EndsWithTheFailureWhenTheApplicationCannotBeMade) {
    struct Failing {
        static HRESULT Create(IUnknown*, REFIID, void** ppv) {
            *ppv = nullptr;
            return E_ACCESSDENIED;
        }
    };
    // The registration holds for the whole process, so the real factory has to be put back at the
    // end, or later tests could not make the application.
    ASSERT_TRUE(hs::RegisterBuiltinClass(CLSID_Application, Failing::Create));
    // Never loaded, so it has no thread of its own; the test starts the thread procedure on it
    // directly.
    hs::ComPtr<TasksPlugin> plugin(new TasksPlugin());
    HANDLE thread = CreateThread(nullptr, 0, StatisticsThread, plugin.Get(), 0, nullptr);
    ASSERT_NE(thread, 0u);
    ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    // Exit codes are unsigned, so the HRESULT is cast before comparing. Unlike a pass that fails
    // inside the loop, a failed creation does show in the exit code.
    EXPECT_EQ(code, DWORD(E_ACCESSDENIED));
    CloseHandle(thread);
    EXPECT_EQ(ReadTaskStats(&Access::Stats(*plugin.Get())), TaskStats{});
    plugin.Reset();
    ASSERT_TRUE(hs::RegisterBuiltinClass(CLSID_Application, hs::CreateTaskStoreApplication));
}

}  // namespace
