// The next tasks' lines that the statistics pass gathers from a real store:
// which kinds a task belongs to, their order, how many are kept, and what the
// action key's program is handed for one of them.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/wide_string.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
#include "platform/taskstore/task_store.h"
#include "tasks/statistics_thread.h"
#include "tasks/tasks_plugin.h"
#include "tests/support/test_env.h"

namespace {

// Each of the given lines has to end in CRLF itself, because END:VTODO is appended directly after
// them.
std::string Todo(const std::string& uid, const std::string& lines) {
    return "BEGIN:VTODO\r\nUID:" + uid + "\r\n" + lines + "END:VTODO\r\n";
}

// Polls until the condition holds, for at most boundMs.
bool Eventually(int boundMs, const std::function<bool()>& condition) {
    for (int waited = 0; waited < boundMs; waited += 10) {
        if (condition()) return true;
        Sleep(10);
    }
    // One more try after the last sleep. A condition met during that sleep still counts, and a
    // bound of 0 still tests once.
    return condition();
}

std::string Calendar(const std::string& todos) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + todos + "END:VCALENDAR\r\n";
}

// A store in a folder of its own and the clock pinned to Wednesday
// 30 December 2026, 10:00; floating due times stay as written.
class TitleStore : public testing::Test {
protected:
    void SetUp() override {
        m_dir = hs_test::MakeTempDir("task-titles");
        hs::SetTaskStorePath(m_dir.c_str());
        // The third field is the day of the week, counted from Sunday as 0, and the fourth is the
        // day of the month: Wednesday the 30th.
        SYSTEMTIME now{2026, 12, 3, 30, 10, 0, 0, 0};
        ASSERT_TRUE(hs::PinClockToLocalTime(now));
        // After the store path is set, so the application is made for this test's folder.
        ASSERT_EQ(hs::CreateTaskStoreApplication(nullptr, IID_IPOutlookApp, m_app.OutVoid()), S_OK);
    }
    void TearDown() override {
        m_app.Reset();
        hs::UnpinClock();
        hs::SetTaskStorePath(nullptr);
    }

    // Runs one pass with a fresh collector, so nothing carries over between calls. The limit
    // applies to each kind separately. Leave stats null when only the titles matter.
    TaskTitles Gather(size_t limit, TaskStats* stats = nullptr) {
        TaskStats counted{};
        TaskTitleCollector titles(limit);
        EXPECT_EQ(PollTasks(m_app.Get(), &counted, &titles), S_OK);
        if (stats) *stats = counted;
        return titles.Titles();
    }

    // Keeps the order of the lines, since the order is part of what the tests compare.
    static std::vector<std::string> Summaries(const TaskTitles& titles, TaskKind kind) {
        std::vector<std::string> out;
        for (const TaskLine& line : titles.lines[kind]) out.push_back(hs::ToUtf8(line.summary.c_str()));
        return out;
    }

    std::string m_dir;
    hs::ComPtr<IPOutlookApp> m_app;
};

// The four tasks due on 29 December at 12:00 separate the sort keys: priority 1 comes before 5,
// both before the two without a priority, and those two go by summary, "Answer Bo" before
// "Archive". A due date without a time sorts as the start of its day, so "Water plants" precedes
// the 14:00 task. A task with no due date comes last.
TEST_F(TitleStore, EachKindListsItsTasksByDueThenPriorityThenSummary) {
    hs_test::WriteFile(
        m_dir + "/a.ics",
        Calendar(Todo("late", "SUMMARY:Pay rent\r\nDUE:20261228T090000\r\n") +
                 Todo("y1", "SUMMARY:Call Ana\r\nDUE:20261229T120000\r\nPRIORITY:5\r\n") +
                 Todo("y2", "SUMMARY:Book train\r\nDUE:20261229T120000\r\nPRIORITY:1\r\n") +
                 Todo("y3", "SUMMARY:Answer Bo\r\nDUE:20261229T120000\r\n") +
                 Todo("y4", "SUMMARY:Archive\r\nDUE:20261229T120000\r\n") +
                 Todo("t1", "SUMMARY:Buy milk\r\nDUE:20261230T140000\r\nPRIORITY:3\r\n") +
                 Todo("t2", "SUMMARY:Water plants\r\nDUE;VALUE=DATE:20261230\r\n") + Todo("n", "SUMMARY:Someday\r\n") +
                 Todo("done", "SUMMARY:Filed taxes\r\nSTATUS:COMPLETED\r\nDUE:20261201T080000\r\nPRIORITY:1\r\n")));
    TaskStats stats{};
    const TaskTitles titles = Gather(10, &stats);
    // Nine tasks less the finished one.
    EXPECT_EQ(stats.pending, 8);
    struct Case {
        TaskKind kind;
        std::vector<std::string> summaries;
    };
    // A task can stand in several kinds: "Book train" is overdue, due yesterday, high priority and
    // pending. Priorities 1 and 3 count as high and 5 does not. The finished task has priority 1,
    // yet it is listed only under completed.
    for (const Case& c : {
             Case{TASKS_OVERDUE, {"Pay rent", "Book train", "Call Ana", "Answer Bo", "Archive"}},
             Case{TASKS_DUE_YESTERDAY, {"Book train", "Call Ana", "Answer Bo", "Archive"}},
             Case{TASKS_DUE_TODAY, {"Water plants", "Buy milk"}},
             Case{TASKS_DUE_TOMORROW, {}},
             Case{TASKS_COMPLETED, {"Filed taxes"}},
             Case{TASKS_HIGH_PRIORITY, {"Book train", "Buy milk"}},
             Case{
                 TASKS_PENDING,
                 {"Pay rent", "Book train", "Call Ana", "Answer Bo", "Archive", "Water plants", "Buy milk", "Someday"}},
         })
        EXPECT_EQ(Summaries(titles, c.kind), c.summaries) << c.kind;
    const TaskLine& first = titles.lines[TASKS_OVERDUE][0];
    EXPECT_EQ(hs::ToUtf8(first.uid.c_str()), "late");
    EXPECT_EQ(hs::HostPath(first.file.c_str()), m_dir + "/a.ics");
    // 46384 is 28 December 2026 in days since 30 December 1899, and 9/24 is 09:00.
    EXPECT_DOUBLE_EQ(first.due, 46384.0 + 9.0 / 24);
}

// A kind keeps only as many lines as asked, the first ones, however the store
// orders its tasks; none asked keeps none.
TEST_F(TitleStore, KeepsOnlyTheFirstLinesOfEachKind) {
    std::string todos;
    // Written from the latest due date to the earliest, so a collector that kept the first tasks
    // it met would return "Task 9". The day must stay a single digit, because the date is built as
    // 2027010 followed by it.
    for (int day = 9; day >= 1; --day)
        todos += Todo("d" + std::to_string(day),
                      "SUMMARY:Task " + std::to_string(day) + "\r\nDUE:2027010" + std::to_string(day) + "T080000\r\n");
    hs_test::WriteFile(m_dir + "/many.ics", Calendar(todos));
    EXPECT_EQ(Summaries(Gather(2), TASKS_PENDING), (std::vector<std::string>{"Task 1", "Task 2"}));
    EXPECT_EQ(Summaries(Gather(3), TASKS_PENDING), (std::vector<std::string>{"Task 1", "Task 2", "Task 3"}));
    // With a limit of 0 the result equals a default TaskTitles: every kind is empty, although nine
    // tasks were counted.
    EXPECT_EQ(Gather(0), TaskTitles{});
}

// A change of a title alone, with every counter as it was, is published and
// notified as a change of a counter is.
std::atomic<int> g_notified{0};
void CountNotification() { ++g_notified; }

TEST_F(TitleStore, ARenamedTaskIsNotifiedThoughNoCounterChanged) {
    const std::string file = m_dir + "/a.ics";
    hs_test::WriteFile(file, Calendar(Todo("t", "SUMMARY:Buy milk\r\nDUE:20261230T140000\r\n")));
    hs::KernelHandle stop(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    // The loop gets the address of this variable, not the handle's value, so it has to live until
    // the join.
    HANDLE stopEvent = stop.Get();
    TaskStats counters{};
    TaskTitleBoard board;
    // One line for each kind is enough here, as the store holds a single task.
    board.SetLimit(1);
    g_notified = 0;
    std::thread loop(
        [&] { RunStatisticsLoop(m_app.Get(), &stopEvent, &counters, CountNotification, 10, 0, 0, &board); });
    // Returns an empty string both before the first pass has published and when no task is due
    // today, so the polling needs no separate case for either. The local titles keeps the result
    // of Read in hand while its line is converted.
    auto today = [&] {
        const auto titles = board.Read();
        return titles && !titles->lines[TASKS_DUE_TODAY].empty()
                   ? hs::ToUtf8(titles->lines[TASKS_DUE_TODAY][0].summary.c_str())
                   : std::string();
    };
    ASSERT_TRUE(Eventually(20000, [&] { return today() == "Buy milk"; }));
    const int before = g_notified;
    hs_test::WriteFile(file, Calendar(Todo("t", "SUMMARY:Buy oat milk\r\nDUE:20261230T140000\r\n")));
    EXPECT_TRUE(Eventually(20000, [&] { return today() == "Buy oat milk"; }));
    // Waited for separately, since the new title may be visible before its notification has been
    // counted.
    EXPECT_TRUE(Eventually(20000, [&] { return g_notified > before; }));
    // The task is still the one due today, so only the title can have caused the notification.
    EXPECT_EQ(counters.dueToday, 1);
    SetEvent(stopEvent);
    loop.join();
}

// The index counts from 1, and the last flag selects the uid instead of the file. Index 1 of
// today's list gives the quoted path, or "abc-1" with the flag set; index 2 goes past the single
// line and gives an empty text, as an empty kind does.
TEST(TaskArgument, TheProgramIsHandedTheTasksFileOrUidQuoted) {
    TaskTitles titles;
    TaskLine line;
    line.uid = u"abc-1";
    line.file = u"/home/me/tasks/a b.ics";
    titles.lines[TASKS_DUE_TODAY] = {line};
    TaskLine quoted = line;
    // A quote inside the name would end the quoted argument early, so this file gives an empty
    // text. The same line can still be handed over by its uid.
    quoted.file = u"/tmp/a\"b.ics";
    titles.lines[TASKS_OVERDUE] = {quoted};
    struct Case {
        TaskArgument argument;
        const TaskTitles* titles;
        const char16_t* text;
    };
    for (const Case& c : {Case{{true, TASKS_DUE_TODAY, 1, false}, &titles, u"\"/home/me/tasks/a b.ics\""},
                          Case{{true, TASKS_DUE_TODAY, 1, true}, &titles, u"\"abc-1\""},
                          Case{{true, TASKS_DUE_TODAY, 2, false}, &titles, u""},  // no second task
                          Case{{true, TASKS_DUE_TOMORROW, 1, false}, &titles, u""},
                          Case{{false, TASKS_DUE_TODAY, 1, false}, &titles, u""},  // the layout asks for none
                          Case{{true, TASKS_DUE_TODAY, 1, false}, nullptr, u""},   // no pass yet
                          Case{{true, TASKS_OVERDUE, 1, false}, &titles, u""},     // cannot be quoted
                          Case{{true, TASKS_OVERDUE, 1, true}, &titles, u"\"abc-1\""}})
        EXPECT_EQ(TaskArgumentText(c.argument, c.titles), c.text) << c.argument.kind << " " << c.argument.index;
}

}  // namespace
