// The next appointment as the calendar store finds it: recurrences,
// overrides, all-day events and time zones, read from files the way the
// plug-in reads them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/calendar/calendar_store.h"
#include "platform/kernel/kernel.h"
#include "platform/taskstore/task_store.h"
#include "tests/support/test_env.h"
#include "tests/support/test_time.h"

namespace {

// Turns wall-clock text into Unix seconds in the process's time zone. The result of strptime is
// not looked at, so the text must have exactly the form "2027-01-04 10:00".
int64_t Local(const char* when) {
    struct tm tm {};
    strptime(when, "%Y-%m-%d %H:%M", &tm);
    // With -1 mktime works out itself whether summer time applies. The zero left by the
    // initialiser would claim winter time and put summer dates an hour off.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&tm));
}

std::string LocalText(int64_t unix) {
    time_t t = static_cast<time_t>(unix);
    struct tm tm {};
    localtime_r(&t, &tm);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

// Each event text must end in its own CR LF, since the closing line is appended straight after it.
std::string Calendar(const std::string& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + events + "END:VCALENDAR\r\n";
}

// Runs during static initialisation, ahead of the test bodies, because Local and LocalText both
// depend on the zone. The expected times in the table count on Berlin, one hour ahead of UTC in
// January.
const bool kZone = hs_test::UseTimeZone("Europe/Berlin");

class CalendarStoreTest : public ::testing::Test {
protected:
    // The paths are process-wide, so an empty list ends this test's choice before the next one
    // runs.
    void TearDown() override { hs::SetCalendarPaths({}); }
    std::string Write(const std::string& name, const std::string& text) {
        return hs_test::WriteFile(m_dir + "/" + name, text);
    }
    std::string m_dir = hs_test::MakeTempDir("calendars");
};

// One calendar, the moment it is looked at, and what should be found then. The times are in the
// form Local reads. A row with an empty subject expects no timed event, and its start and
// conflicts are then not compared.
struct Expected {
    const char* name;
    const char* events;
    const char* now;
    const char* subject;  // of the next timed event; "" for none
    const char* start;
    // Counts the other events that overlap the one found. With A from 13:00 to 14:00, B from 13:30
    // and C from 14:00 the count is 1: C begins just as A ends and does not overlap it.
    int conflicts;
    const char* allDay;  // "" for none
};

// Most rows look from Monday, 4 January 2027, 10:00. A daily event ending at 09:30 is over by
// then, so tomorrow's is next, while one running until 10:30 still counts as today's. 06:00 in New
// York is 12:00 in Berlin, and 10:00 UTC is 11:00. The series with COUNT=3000 starts in 2020 and
// reaches into March 2028, so it must still yield an occurrence seven years after its start.
const Expected kCases[] = {
    {"daily, today's over", "BEGIN:VEVENT\r\nUID:d\r\nSUMMARY:Standup\r\nDTSTART:20261201T090000\r\nDTEND:20261201T093000\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n",
     "2027-01-04 10:00", "Standup", "2027-01-05 09:00", 0, ""},
    {"daily, under way", "BEGIN:VEVENT\r\nUID:d\r\nSUMMARY:Standup\r\nDTSTART:20261201T093000\r\nDTEND:20261201T103000\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n",
     "2027-01-04 10:00", "Standup", "2027-01-04 09:30", 0, ""},
    {"weekly by day", "BEGIN:VEVENT\r\nUID:w\r\nSUMMARY:Gym\r\nDTSTART:20261102T080000\r\nDURATION:PT1H\r\nRRULE:FREQ=WEEKLY;BYDAY=WE,FR\r\nEND:VEVENT\r\n",
     "2027-01-04 10:00", "Gym", "2027-01-06 08:00", 0, ""},
    {"monthly on the last Friday", "BEGIN:VEVENT\r\nUID:m\r\nSUMMARY:Review\r\nDTSTART:20261030T150000\r\nDURATION:PT1H\r\nRRULE:FREQ=MONTHLY;BYDAY=-1FR\r\nEND:VEVENT\r\n",
     "2027-01-04 10:00", "Review", "2027-01-29 15:00", 0, ""},
    {"an excluded day", "BEGIN:VEVENT\r\nUID:x\r\nSUMMARY:Lunch\r\nDTSTART:20270101T120000\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY\r\nEXDATE:20270104T120000\r\nEND:VEVENT\r\n",
     "2027-01-04 10:00", "Lunch", "2027-01-05 12:00", 0, ""},
    {"an override moved to another day",
     "BEGIN:VEVENT\r\nUID:o\r\nSUMMARY:Planning\r\nDTSTART:20261207T120000\r\nDURATION:PT1H\r\nRRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\n"
     "BEGIN:VEVENT\r\nUID:o\r\nRECURRENCE-ID:20270104T120000\r\nSUMMARY:Planning, moved\r\nDTSTART:20270106T080000\r\nDURATION:PT1H\r\nEND:VEVENT\r\n",
     "2027-01-04 10:00", "Planning, moved", "2027-01-06 08:00", 0, ""},
    {"a cancelled occurrence",
     "BEGIN:VEVENT\r\nUID:c\r\nSUMMARY:Sync\r\nDTSTART:20261207T120000\r\nDURATION:PT1H\r\nRRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\n"
     "BEGIN:VEVENT\r\nUID:c\r\nRECURRENCE-ID:20270104T120000\r\nSTATUS:CANCELLED\r\nSUMMARY:Sync\r\nDTSTART:20270104T120000\r\nEND:VEVENT\r\n",
     "2027-01-04 10:00", "Sync", "2027-01-11 12:00", 0, ""},
    {"an event in another zone", "BEGIN:VEVENT\r\nUID:z\r\nSUMMARY:Call\r\nDTSTART;TZID=America/New_York:20270104T060000\r\nDURATION:PT30M\r\nEND:VEVENT\r\n",
     "2027-01-04 10:00", "Call", "2027-01-04 12:00", 0, ""},
    {"UTC", "BEGIN:VEVENT\r\nUID:u\r\nSUMMARY:Deploy\r\nDTSTART:20270104T100000Z\r\nDTEND:20270104T110000Z\r\nEND:VEVENT\r\n",
     "2027-01-04 10:00", "Deploy", "2027-01-04 11:00", 0, ""},
    {"a weekly event across the change to summer time",
     "BEGIN:VEVENT\r\nUID:s\r\nSUMMARY:Run\r\nDTSTART;TZID=Europe/Berlin:20270321T090000\r\nDURATION:PT1H\r\nRRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\n"
     "BEGIN:VEVENT\r\nUID:a\r\nSUMMARY:Clocks change\r\nDTSTART;VALUE=DATE:20270328\r\nDTEND;VALUE=DATE:20270329\r\nEND:VEVENT\r\n",
     "2027-03-28 08:30", "Run", "2027-03-28 09:00", 0, "Clocks change"},
    {"an all-day event across midnight, and one that ended",
     "BEGIN:VEVENT\r\nUID:a1\r\nSUMMARY:Conference\r\nDTSTART;VALUE=DATE:20270103\r\nDTEND;VALUE=DATE:20270105\r\nEND:VEVENT\r\n"
     "BEGIN:VEVENT\r\nUID:a2\r\nSUMMARY:Holiday\r\nDTSTART;VALUE=DATE:20270103\r\nEND:VEVENT\r\n",
     "2027-01-04 23:30", "", "", 0, "Conference"},
    {"overlapping events",
     "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:A\r\nDTSTART:20270104T130000\r\nDTEND:20270104T140000\r\nEND:VEVENT\r\n"
     "BEGIN:VEVENT\r\nUID:2\r\nSUMMARY:B\r\nDTSTART:20270104T133000\r\nDTEND:20270104T150000\r\nEND:VEVENT\r\n"
     "BEGIN:VEVENT\r\nUID:3\r\nSUMMARY:C\r\nDTSTART:20270104T140000\r\nDTEND:20270104T143000\r\nEND:VEVENT\r\n",
     "2027-01-04 10:00", "A", "2027-01-04 13:00", 1, ""},
    {"a tie in time goes by summary",
     "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:Beta\r\nDTSTART:20270104T130000\r\nDTEND:20270104T140000\r\nEND:VEVENT\r\n"
     "BEGIN:VEVENT\r\nUID:2\r\nSUMMARY:Alpha\r\nDTSTART:20270104T130000\r\nDTEND:20270104T140000\r\nEND:VEVENT\r\n",
     "2027-01-04 10:00", "Alpha", "2027-01-04 13:00", 1, ""},
    {"a cancelled event, one without a start and an ended one",
     "BEGIN:VEVENT\r\nUID:1\r\nSTATUS:CANCELLED\r\nSUMMARY:Off\r\nDTSTART:20270104T110000\r\nEND:VEVENT\r\n"
     "BEGIN:VEVENT\r\nUID:2\r\nSUMMARY:No start\r\nEND:VEVENT\r\n"
     "BEGIN:VEVENT\r\nUID:3\r\nSUMMARY:Earlier\r\nDTSTART:20270104T080000\r\nDTEND:20270104T090000\r\nEND:VEVENT\r\n",
     "2027-01-04 10:00", "", "", 0, ""},
    {"an old daily series with a count", "BEGIN:VEVENT\r\nUID:n\r\nSUMMARY:Pill\r\nDTSTART:20200101T200000\r\nRRULE:FREQ=DAILY;COUNT=3000\r\nEND:VEVENT\r\n",
     "2027-01-04 10:00", "Pill", "2027-01-04 20:00", 0, ""},
};

TEST_F(CalendarStoreTest, NextAppointmentOfEachCalendar) {
    int n = 0;
    for (const Expected& c : kCases) {
        SCOPED_TRACE(c.name);
        // A numbered name gives each row a path of its own, so no row can be answered from what
        // was read for the one before.
        hs::SetCalendarPaths({Write("case" + std::to_string(n++) + ".ics", Calendar(c.events))});
        const int64_t now = Local(c.now);
        auto agenda = hs::ReadCalendars(now);
        const hs::NextOccurrence timed = hs::FindNextOccurrence(agenda->timed, agenda->longestTimed, now);
        if (*c.subject) {
            // A negative index means nothing was found. ASSERT leaves the test here, before such
            // an index could be cast to size_t and used as a huge subscript.
            ASSERT_GE(timed.index, 0);
            const hs::AgendaOccurrence& o = agenda->timed[static_cast<size_t>(timed.index)];
            EXPECT_EQ(o.texts->summary, c.subject);
            EXPECT_EQ(LocalText(o.start), c.start);
            EXPECT_EQ(timed.overlapping, c.conflicts);
        } else {
            EXPECT_LT(timed.index, 0);
        }
        // The end date of an all-day event is exclusive: the conference from the 3rd to the 5th
        // still runs at 23:30 on the 4th. The holiday has no end date, lasts one day and is over
        // with the 3rd.
        const hs::NextOccurrence allDay = hs::FindNextOccurrence(agenda->allDay, agenda->longestAllDay, now);
        if (*c.allDay) {
            ASSERT_GE(allDay.index, 0);
            EXPECT_EQ(agenda->allDay[static_cast<size_t>(allDay.index)].texts->summary, c.allDay);
        } else {
            EXPECT_LT(allDay.index, 0);
        }
    }
}

// On 28 March 2027 Berlin's clocks jump from 02:00 to 03:00, so the day has 23 hours. An end
// computed as start plus 24 hours would land at 01:00 on the 29th instead of midnight.
TEST_F(CalendarStoreTest, AllDayEventOnTheDayOfTheChangeEndsAtMidnight) {
    hs::SetCalendarPaths({Write("dst.ics", Calendar("BEGIN:VEVENT\r\nUID:a\r\nSUMMARY:Short day\r\nDTSTART;VALUE=DATE:20270328\r\nEND:VEVENT\r\n"))});
    auto agenda = hs::ReadCalendars(Local("2027-03-28 12:00"));
    ASSERT_EQ(agenda->allDay.size(), 1u);
    EXPECT_EQ(LocalText(agenda->allDay[0].start), "2027-03-28 00:00");
    EXPECT_EQ(LocalText(agenda->allDay[0].end), "2027-03-29 00:00");
    EXPECT_EQ(agenda->allDay[0].end - agenda->allDay[0].start, 23 * 3600);
}

TEST_F(CalendarStoreTest, UnchangedFilesAreNotReadAgainAndAChangeIsSeen) {
    const std::string path = Write("live.ics", Calendar("BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:First\r\nDTSTART:20270104T130000\r\nEND:VEVENT\r\n"));
    // The folder is given here rather than the file, so the calendar has to be found inside it.
    hs::SetCalendarPaths({m_dir});
    // The watch is set up before the first read, so that a change made after that read cannot slip
    // by unnoticed.
    hs::CalendarWatch change(hs::WatchCalendars());
    ASSERT_TRUE(change);
    const int64_t now = Local("2027-01-04 10:00");
    auto first = hs::ReadCalendars(now);
    // Taken after the first read: if the count stands still over the next look, that look was
    // answered without reading a calendar.
    const unsigned reads = hs::CalendarReadCount();
    EXPECT_EQ(hs::ReadCalendars(now + 60), first) << "an unchanged look gives the same agenda";
    EXPECT_EQ(hs::CalendarReadCount(), reads);

    // The new text is written under another name and then renamed over the old file. The rename
    // swaps them in one step, so a reader meets either the whole old calendar or the whole new
    // one.
    Write("live.ics.tmp", Calendar("BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:Second\r\nDTSTART:20270104T120000\r\nEND:VEVENT\r\n"));
    ASSERT_EQ(rename((path + ".tmp").c_str(), path.c_str()), 0);
    // Returns as soon as the watch is signalled. The ten seconds are only the limit after which
    // the wait gives a different result and the check fails.
    EXPECT_EQ(WaitForSingleObject(change.Get(), 10000), WAIT_OBJECT_0);
    auto second = hs::ReadCalendars(now);
    ASSERT_EQ(second->timed.size(), 1u);
    EXPECT_EQ(second->timed[0].texts->summary, "Second");

    // Nothing changed since, but a look past the window expands the files
    // anew for the new one.
    const unsigned before = hs::CalendarReadCount();
    // Forty days, at 86400 seconds each, lie beyond the window of the agenda read for now. The new
    // window must contain this moment, with its start inclusive and its end exclusive.
    const int64_t later = now + 40 * 86400;
    auto moved = hs::ReadCalendars(later);
    EXPECT_LE(moved->window.from, later);
    EXPECT_GT(moved->window.to, later);
    EXPECT_EQ(hs::CalendarReadCount(), before + 1);
}

// Four bad files give three warnings, in the order of the path list. The text that is no calendar
// at all adds neither an event nor a warning.
TEST_F(CalendarStoreTest, BrokenAndOversizedCalendarsGiveNothingAndAWarning) {
    std::vector<std::string> warned;
    hs::SetTaskStoreWarningHandler([&](const std::string& file, const std::string& cause) { warned.push_back(cause); });
    // 300 << 10 is 307200 characters on one line, above the limit of 256 KiB, which is 262144.
    std::string longLine = "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:" + std::string(300 << 10, 'x') + "\r\nDTSTART:20270104T130000\r\nEND:VEVENT\r\n";
    std::string deep;
    // Forty opened calendars and the one from Calendar make 41 levels, past the limit of 32.
    for (int i = 0; i < 40; ++i) deep += "BEGIN:VCALENDAR\r\n";
    hs::SetCalendarPaths({Write("long.ics", Calendar(longLine)), Write("junk.ics", "not a calendar at all"),
                          Write("nostart.ics", Calendar("BEGIN:VEVENT\r\nUID:2\r\nEND:VEVENT\r\n")),
                          Write("deep.ics", deep + Calendar(""))});
    auto agenda = hs::ReadCalendars(Local("2027-01-04 10:00"));
    // The handler holds a reference to the local vector, so it is taken off before that vector
    // goes out of scope.
    hs::SetTaskStoreWarningHandler(nullptr);
    EXPECT_TRUE(agenda->timed.empty());
    ASSERT_EQ(warned.size(), 3u);
    EXPECT_NE(warned[0].find("longer than 256 KiB"), std::string::npos) << warned[0];
    EXPECT_NE(warned[1].find("1 of its events"), std::string::npos) << warned[1];
    EXPECT_NE(warned[2].find("nested more than 32 deep"), std::string::npos) << warned[2];
}

}  // namespace

namespace {

// Goes up the order of precedence: the task store paths serve when nothing else is set, the
// environment variable beats them, and paths set in the program beat both.
TEST(CalendarLocation, TheSettingThenTheEnvironmentThenTheTaskStores) {
    hs::SetTaskStorePaths({"/tasks/a", "/tasks/b"});
    unsetenv("HOMESCREEN_CALENDARS");
    EXPECT_EQ(hs::CalendarLocation(), (std::vector<std::string>{"/tasks/a", "/tasks/b"}));
    // The list is split at colons, and the empty piece between two of them is dropped.
    setenv("HOMESCREEN_CALENDARS", "/cal/x::/cal/y", 1);
    EXPECT_EQ(hs::CalendarLocation(), (std::vector<std::string>{"/cal/x", "/cal/y"}));
    // The variable is still set here, which shows that the setting wins. Its empty entry is
    // dropped as well.
    hs::SetCalendarPaths({"", "/cal/z"});
    EXPECT_EQ(hs::CalendarLocation(), (std::vector<std::string>{"/cal/z"}));
    // All three sources are process-wide, so each is emptied again for the tests that follow.
    hs::SetCalendarPaths({});
    unsetenv("HOMESCREEN_CALENDARS");
    hs::SetTaskStorePaths({});
}

}  // namespace
