/*
 * Checks how iCalendar text turns into task records: local due dates, completion, which components
 * become tasks, what damage costs, and how a recurring series folds into one task. Small helpers
 * build the text from property lines, ReadTasksFromICalendar reads it, and the tests compare the
 * records or the report with expected values, mostly from tables of named cases. The time zone is
 * shared by the whole program and is set during initialisation, because the expected dates are
 * local. Pieces of text are simply joined, so each must end with its own line break unless a case
 * cuts the text short on purpose.
 */
#include "platform/taskstore/ical_tasks.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "platform/com/automation.h"
#include "platform/base/wide_string.h"
#include "tests/support/test_time.h"

namespace {

// Every expectation below is in Berlin time: UTC+1 in winter, UTC+2 in summer.
const bool kZoneSet = hs_test::UseTimeZone("Europe/Berlin");

using hs_test::OleDate;

// Makes one complete calendar. Some damage cases join two of them, or add a cut-off one, to show
// that a loss in one calendar leaves the other readable.
std::string Calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// The UID doubles as the summary, so a test can recognise a task by either. Calling it twice with
// the same UID gives duplicates, or a master and its override when one has a RECURRENCE-ID. The
// extra lines go last, so they can also open an alarm that is left unclosed.
std::string Todo(const std::string& uid, const std::string& lines) {
    return "BEGIN:VTODO\r\nUID:" + uid + "\r\nSUMMARY:" + uid + "\r\n" + lines + "END:VTODO\r\n";
}

// A zone that no system database has, so that only the file's own
// definition can convert it.
const char* kPlusFive =
    "BEGIN:VTIMEZONE\r\nTZID:Custom/PlusFive\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
    "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nTZNAME:PF\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

// The due date is an OLE date in local time: whole days since 30 December 1899, with the time of
// day as the fraction. A task without a usable due date is expected to hold kNoTaskDate.
struct OneTask {
    const char* name;
    std::string lines;  // properties of the one VTODO
    bool completed;
    DATE due;
};

class SingleTask : public testing::TestWithParam<OneTask> {};

// The custom zone is put before the task in each case, though just one case refers to it. The UID
// and subject are checked too, so an unreadable date must not cost the task itself.
TEST_P(SingleTask, ReadsCompletionAndLocalDueDate) {
    const OneTask& c = GetParam();
    auto tasks = hs::ReadTasksFromICalendar(Calendar(std::string(kPlusFive) + Todo("t1", c.lines)));
    // This has to stop the test on a wrong count, since the lines below index the first task.
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].completed, c.completed);
    // Times of day such as 09:30 have no exact binary fraction, so the comparison allows for the
    // last few bits.
    EXPECT_DOUBLE_EQ(tasks[0].due, c.due);
    EXPECT_EQ(tasks[0].texts.Uid(), "t1");
    EXPECT_EQ(tasks[0].texts.Subject(), "t1");
}

// The zoned cases cross a day. 03:00 at UTC+5 on the 22nd is 22:00 UTC on the 21st, so 23:00 in
// Berlin; 20:00 in New York on 1 July is midnight UTC, so 02:00 on the 2nd. A trailing Z wins over
// a TZID, and an unknown TZID leaves the time as written. A DTSTART does not stand in for a
// missing DUE.
INSTANTIATE_TEST_SUITE_P(
    Dues, SingleTask,
    testing::Values(
        OneTask{"DateIsLocalMidnight", "DUE;VALUE=DATE:20261222\r\n", false, OleDate(2026, 12, 22)},
        OneTask{"DateWithoutValueType", "DUE:20261222\r\n", false, OleDate(2026, 12, 22)},
        OneTask{"UtcCrossesMidnightIntoLocalDay", "DUE:20261222T233000Z\r\n", false, OleDate(2026, 12, 23, 0, 30)},
        OneTask{"UtcInSummerTime", "DUE:20260701T100000Z\r\n", false, OleDate(2026, 7, 1, 12, 0)},
        OneTask{"TzidFromTheFilesVtimezone", "DUE;TZID=Custom/PlusFive:20261222T030000\r\n", false,
                OleDate(2026, 12, 21, 23, 0)},
        OneTask{"TzidFromTheSystemDatabase", "DUE;TZID=America/New_York:20260701T200000\r\n", false,
                OleDate(2026, 7, 2, 2, 0)},
        OneTask{"TzidOnAUtcValueIsUtc", "DUE;TZID=America/New_York:20261222T120000Z\r\n", false,
                OleDate(2026, 12, 22, 13, 0)},
        OneTask{"UnknownTzidIsFloating", "DUE;TZID=Nowhere/Special:20261222T100000\r\n", false,
                OleDate(2026, 12, 22, 10, 0)},
        OneTask{"FloatingStaysAsWritten", "DUE:20261222T093000\r\n", false, OleDate(2026, 12, 22, 9, 30)},
        OneTask{"NoDueIsTheNoDateValue", "DTSTART:20261201T090000\r\n", false, kNoTaskDate},
        OneTask{"UnreadableDueIsNoDate", "DUE:20261222T1\r\n", false, kNoTaskDate},
        OneTask{"FoldedLinesAreUnfolded", "DUE:2026122\r\n 2T093000\r\n", false, OleDate(2026, 12, 22, 9, 30)}),
    [](const testing::TestParamInfo<OneTask>& i) { return std::string(i.param.name); });

// One sign of completion is enough: the status in either letter case, 100 percent, or a COMPLETED
// property. For the last its presence decides, not its value, so even "yesterday" completes the
// task.
INSTANTIATE_TEST_SUITE_P(
    Completion, SingleTask,
    testing::Values(
        OneTask{"NeedsAction", "STATUS:NEEDS-ACTION\r\nDUE:20261222\r\n", false, OleDate(2026, 12, 22)},
        OneTask{"StatusCompleted", "STATUS:COMPLETED\r\nDUE:20261222\r\n", true, OleDate(2026, 12, 22)},
        OneTask{"StatusInLowerCase", "STATUS:completed\r\n", true, kNoTaskDate},
        OneTask{"CompletedUtc", "COMPLETED:20261201T100000Z\r\n", true, kNoTaskDate},
        OneTask{"CompletedDateOnly", "COMPLETED:20261201\r\n", true, kNoTaskDate},
        OneTask{"CompletedFloating", "COMPLETED:20261201T100000\r\n", true, kNoTaskDate},
        OneTask{"CompletedUnreadableValue", "COMPLETED:yesterday\r\n", true, kNoTaskDate},
        OneTask{"PercentHundred", "PERCENT-COMPLETE:100\r\n", true, kNoTaskDate},
        OneTask{"PercentNinetyNine", "PERCENT-COMPLETE:99\r\n", false, kNoTaskDate},
        // A COMPLETED inside an alarm is not the task's.
        OneTask{"CompletedOnlyInAlarm",
                "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\nCOMPLETED:20261201\r\nEND:VALARM\r\n", false,
                kNoTaskDate}),
    [](const testing::TestParamInfo<OneTask>& i) { return std::string(i.param.name); });

// A cancelled task gives no record at all, even with a due date. Within a series, a cancelled
// override takes out just its own occurrence, as the CancelledOccurrence case shows.
TEST(ICalendarTasks, CancelledTasksAreLeftOut) {
    auto tasks = hs::ReadTasksFromICalendar(Calendar(Todo("gone", "STATUS:CANCELLED\r\nDUE:20261222\r\n") +
                                                     Todo("kept", "DUE:20261222\r\n")));
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].texts.Uid(), "kept");
}

// Four components give three tasks. The second "same" is dropped as a duplicate, while the two
// without a UID stay apart instead of being merged as if they shared an empty one. The order is
// that of first appearance.
TEST(ICalendarTasks, OneTaskPerUidAndNoneLostWithoutUid) {
    std::string noUid = "BEGIN:VTODO\r\nSUMMARY:anonymous\r\nEND:VTODO\r\n";
    auto tasks = hs::ReadTasksFromICalendar(Calendar(Todo("same", "DUE:20261222\r\n") + noUid +
                                                     Todo("same", "DUE:20261230\r\n") + noUid));
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[0].texts.Uid(), "same");
    EXPECT_DOUBLE_EQ(tasks[0].due, OleDate(2026, 12, 22));  // the first master holds
    EXPECT_EQ(tasks[1].texts.Subject(), "anonymous");
    EXPECT_EQ(tasks[2].texts.Subject(), "anonymous");
}

// Damage costs only the component it is in.
struct Damage {
    const char* name;
    // The whole input, not wrapped by the test, so that a case can also damage or leave out the
    // calendar around the tasks.
    std::string text;
    std::vector<std::string> uids;  // what survives, in order
};

class BrokenInput : public testing::TestWithParam<Damage> {};

// Comparing the full list of UIDs checks both that the neighbours survive and that they keep their
// order.
TEST_P(BrokenInput, CostsOnlyTheDamagedComponent) {
    auto tasks = hs::ReadTasksFromICalendar(GetParam().text);
    std::vector<std::string> uids;
    for (auto& t : tasks) uids.push_back(std::string(t.texts.Uid()));
    EXPECT_EQ(uids, GetParam().uids);
}

// A component is lost when something arrives that does not fit its nesting: an END:VTODO while its
// alarm is open, an END:VALARM with no alarm, or END:VCALENDAR before its own end. In
// MissingEndOfTodo a new BEGIN:VTODO gives up b, and c is read from there. Tasks need no calendar
// around them, and bare line feeds work as line breaks.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenInput,
    testing::Values(
        Damage{"UnterminatedAlarm",
               Calendar(Todo("a", "") + Todo("b", "BEGIN:VALARM\r\nACTION:DISPLAY\r\n") + Todo("c", "")), {"a", "c"}},
        Damage{"MissingEndOfTodo",
               Calendar(Todo("a", "") + "BEGIN:VTODO\r\nUID:b\r\n" + Todo("c", "")), {"a", "c"}},
        Damage{"MisnestedEnd", Calendar(Todo("a", "END:VALARM\r\n") + Todo("b", "")), {"b"}},
        Damage{"CalendarEndsInsideTodo", Calendar("BEGIN:VTODO\r\nUID:a\r\n") + Calendar(Todo("b", "")), {"b"}},
        Damage{"TruncatedFile", Calendar(Todo("a", "")) + "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:b\r\nDUE:2026", {"a"}},
        Damage{"NoCalendarWrapper", Todo("a", "") + Todo("b", ""), {"a", "b"}},
        Damage{"LineFeedsOnly", "BEGIN:VCALENDAR\nBEGIN:VTODO\nUID:a\nEND:VTODO\nEND:VCALENDAR\n", {"a"}},
        Damage{"NotACalendar", "\x89PNG\r\n\x1a\n\0\0garbage:::\r\nEND:\r\nBEGIN:\r\n", {}},
        Damage{"Empty", "", {}}),
    [](const testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

// Each component lost to damage is counted, so that the store can warn
// about the file; one the text ends inside is lost like the rest.
TEST(ICalendarTasks, CountsEveryComponentLostToDamage) {
    // The count is of tasks, not of open levels: a text ending inside an alarm loses one task. A
    // missing END:VCALENDAR alone costs nothing, as the task before it is complete. In the last
    // case one task is lost at the end of its calendar and another at the end of the text, which
    // makes 2.
    struct Case {
        const char* name;
        std::string text;
        size_t unreadable;
    } cases[] = {
        {"Clean", Calendar(Todo("a", "")), 0},
        {"NoEndOfCalendar", "BEGIN:VCALENDAR\r\n" + Todo("a", ""), 0},
        {"TextEndsInsideTodo", Calendar(Todo("a", "")) + "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:b\r\nDUE:2026", 1},
        {"TextEndsInsideAlarm", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:b\r\nBEGIN:VALARM\r\n", 1},
        {"CalendarEndsInsideTodo", Calendar("BEGIN:VTODO\r\nUID:a\r\n"), 1},
        {"MissingEndOfTodoThenCutShort", Calendar("BEGIN:VTODO\r\nUID:a\r\n") + "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\n", 2},
    };
    for (const Case& c : cases) {
        // A new report for each case, so that no count carries over from the one before.
        hs::ICalendarReport report;
        hs::ReadTasksFromICalendar(c.text, &report);
        EXPECT_EQ(report.unreadable, c.unreadable) << c.name;
    }
}

// Recurring tasks: the due date of the first occurrence that is still open.
struct Series {
    const char* name;
    // The master and its overrides in file order, tied together by a shared UID.
    std::string components;
    bool completed;
    // When no occurrence is open, this is the due date of the first one.
    DATE due;
};

class RecurringTask : public testing::TestWithParam<Series> {};

// The count of one matters as much as the date: neither occurrences nor overrides may appear as
// tasks of their own.
TEST_P(RecurringTask, IsOneTaskDueAtItsFirstOpenOccurrence) {
    auto tasks = hs::ReadTasksFromICalendar(Calendar(GetParam().components));
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].completed, GetParam().completed);
    EXPECT_DOUBLE_EQ(tasks[0].due, GetParam().due);
}

// Three occurrences, starting on 1, 8 and 15 December and each due a day later, on the 2nd, 9th
// and 16th. The extra lines belong to the master and so can exclude a date or complete the whole
// series.
std::string Weekly(const std::string& extra = "") {
    return Todo("w", "DTSTART;VALUE=DATE:20261201\r\nDUE;VALUE=DATE:20261202\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n" + extra);
}
// The date names the occurrence by its start, not by its due date: 20261201 is the one due on 2
// December. The UID matches the one Weekly uses.
std::string Override(const std::string& rid, const std::string& lines) {
    return Todo("w", "RECURRENCE-ID;VALUE=DATE:" + rid + "\r\n" + lines);
}

// With the starts of 1 and 8 December completed, the one of the 15th is left, due on the 16th. An
// open override's own DUE replaces the computed one, so the 11th and not the 9th. In
// TimedSeriesWithTzid the override at 08:00 UTC is 09:00 in Berlin, the first start, so the next
// day's 17:00 is due. 30 February does not exist, so the minutely rule yields nothing and the
// dates stand as written. Orphan overrides give one task with the earliest due date, whatever
// their order in the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecurringTask,
    testing::Values(
        Series{"FirstOccurrence", Weekly(), false, OleDate(2026, 12, 2)},
        Series{"CompletedOccurrencesAreSkipped",
               Weekly() + Override("20261201", "STATUS:COMPLETED\r\n") + Override("20261208", "STATUS:COMPLETED\r\n"),
               false, OleDate(2026, 12, 16)},
        Series{"OverrideThatIsStillOpenGivesItsOwnDue",
               Weekly() + Override("20261201", "STATUS:COMPLETED\r\n") +
                   Override("20261208", "DUE;VALUE=DATE:20261211\r\n"),
               false, OleDate(2026, 12, 11)},
        Series{"ExcludedOccurrence", Weekly("EXDATE;VALUE=DATE:20261201\r\n"), false, OleDate(2026, 12, 9)},
        Series{"CancelledOccurrence", Weekly() + Override("20261201", "STATUS:CANCELLED\r\n"), false,
               OleDate(2026, 12, 9)},
        Series{"EveryOccurrenceCompleted",
               Weekly() + Override("20261201", "STATUS:COMPLETED\r\n") +
                   Override("20261208", "PERCENT-COMPLETE:100\r\n") + Override("20261215", "COMPLETED:20261215\r\n"),
               true, OleDate(2026, 12, 2)},
        Series{"CompletedMasterCompletesTheSeries", Weekly("STATUS:COMPLETED\r\n"), true, OleDate(2026, 12, 2)},
        Series{"OverridesBeforeTheirMaster", Override("20261201", "STATUS:COMPLETED\r\n") + Weekly(), false,
               OleDate(2026, 12, 9)},
        // 1 December 2026 is a Tuesday: it still comes first, then the Mondays.
        Series{"StartOutsideTheRuleIsTheFirstOccurrence",
               Todo("u", "DTSTART;VALUE=DATE:20261201\r\nDUE;VALUE=DATE:20261201\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\n"),
               false, OleDate(2026, 12, 1)},
        Series{"AfterAStartOutsideTheRuleComesTheRule",
               Todo("u", "DTSTART;VALUE=DATE:20261201\r\nDUE;VALUE=DATE:20261201\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\n") +
                   Todo("u", "RECURRENCE-ID;VALUE=DATE:20261201\r\nSTATUS:COMPLETED\r\n"),
               false, OleDate(2026, 12, 7)},
        Series{"RdatesJoinTheRule",
               Todo("r", "DUE;VALUE=DATE:20261205\r\nRDATE;VALUE=DATE:20261203\r\n") +
                   Todo("r", "RECURRENCE-ID;VALUE=DATE:20261203\r\nSTATUS:COMPLETED\r\n"),
               false, OleDate(2026, 12, 5)},
        // A timed series in a zone: occurrences keep the wall-clock time and
        // the override matches by instant.
        Series{"TimedSeriesWithTzid",
               Todo("z", "DTSTART;TZID=Europe/Berlin:20261201T090000\r\nDUE;TZID=Europe/Berlin:20261201T170000\r\n"
                         "RRULE:FREQ=DAILY\r\n") +
                   Todo("z", "RECURRENCE-ID:20261201T080000Z\r\nSTATUS:COMPLETED\r\n"),
               false, OleDate(2026, 12, 2, 17, 0)},
        Series{"StartAndDueInDifferentZones",
               Todo("y", "DTSTART;TZID=Europe/Berlin:20261201T090000\r\nDUE:20261201T160000Z\r\nRRULE:FREQ=DAILY\r\n") +
                   Todo("y", "RECURRENCE-ID;TZID=Europe/Berlin:20261201T090000\r\nSTATUS:COMPLETED\r\n"),
               false, OleDate(2026, 12, 2, 17, 0)},
        // Our choice for a series with no end: it never becomes completed, and
        // with nothing completing its occurrences it stays due at the first
        // one, however long ago that was (so it counts as overdue).
        Series{"SeriesWithNoEndStaysDueAtItsFirstOpenOccurrence",
               Todo("d", "DUE;VALUE=DATE:20200101\r\nRRULE:FREQ=DAILY\r\n"), false, OleDate(2020, 1, 1)},
        // Expanding this would step through every minute for centuries.
        Series{"MinutelyRuleThatMatchesNothingCountsOnceAsWritten",
               Todo("m", "DTSTART:20261201T090000\r\nDUE:20261201T100000\r\n"
                         "RRULE:FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30\r\nEXDATE:20261201T090000\r\n"),
               false, OleDate(2026, 12, 1, 10, 0)},
        Series{"OrphanOverridesWithoutMaster",
               Todo("o", "RECURRENCE-ID;VALUE=DATE:20261208\r\nDUE;VALUE=DATE:20261208\r\n") +
                   Todo("o", "RECURRENCE-ID;VALUE=DATE:20261201\r\nDUE;VALUE=DATE:20261201\r\n"),
               false, OleDate(2026, 12, 1)}),
    [](const testing::TestParamInfo<Series>& i) { return std::string(i.param.name); });

// The override completes the first occurrence and carries a priority of 9, which must not replace
// the master's 1. Its completion does move the dates on to the next occurrence.
TEST(ICalendarTasks, ItemDetailsComeFromTheMaster) {
    auto tasks = hs::ReadTasksFromICalendar(
        Calendar(Weekly("PRIORITY:1\r\nCLASS:PRIVATE\r\nCATEGORIES:home,garden\r\nDESCRIPTION:caf\xC3\xA9\r\n"
                        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\n") +
                 Override("20261201", "STATUS:COMPLETED\r\nPRIORITY:9\r\n")));
    ASSERT_EQ(tasks.size(), 1u);
    const hs::TaskRecord& t = tasks[0];
    EXPECT_EQ(t.priority, 1);
    EXPECT_EQ(t.sensitivity, 1);
    EXPECT_EQ(t.texts.Categories(), "home,garden");
    EXPECT_EQ(t.texts.Body(), "caf\xC3\xA9");  // UTF-8
    EXPECT_TRUE(t.reminder);
    EXPECT_TRUE(t.recurring);
    // Both the master and the override are counted, although they make one task.
    EXPECT_EQ(t.components, 2);
    // The start follows the open occurrence like the due date: the one of 1 December is completed,
    // so it is a week later.
    EXPECT_DOUBLE_EQ(t.start, OleDate(2026, 12, 8));
}

}  // namespace
