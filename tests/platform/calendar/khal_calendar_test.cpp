// A calendar written by khal's command line reads here as khal lists it:
// the same occurrences, with the same starts, over two weeks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "platform/calendar/calendar_store.h"
#include "tests/support/test_env.h"
#include "tests/support/test_time.h"

namespace {

const bool kZone = hs_test::UseTimeZone("Europe/Berlin");

// A command the shell cannot find also ends with a nonzero status, so a missing khal gives false.
bool HaveKhal() { return std::system("khal --version >/dev/null 2>&1") == 0; }

// The command's standard output; empty when it failed.
std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char block[4096];
    while (size_t n = fread(block, 1, sizeof block, pipe)) out.append(block, n);
    // The exit status is known only once the pipe is closed. On failure the text read so far is
    // thrown away, so a partial list is not taken for a full one.
    return pclose(pipe) == 0 ? out : std::string();
}

// Writes times the way the khal configuration below does, since the two sides are compared as
// text. All-day events show the date alone.
std::string LocalText(int64_t unix, bool allDay) {
    time_t t = static_cast<time_t>(unix);
    struct tm tm {};
    localtime_r(&t, &tm);
    char text[32];
    strftime(text, sizeof text, allDay ? "%Y-%m-%d" : "%Y-%m-%d %H:%M", &tm);
    return text;
}

int64_t Local(int year, int month, int day) {
    struct tm tm {};
    // struct tm counts years from 1900 and months from zero, so January 2027 becomes 127 and 0.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&tm));
}

TEST(KhalCalendar, OccurrencesAreTheOnesKhalLists) {
    if (!HaveKhal()) GTEST_SKIP() << "khal is not installed (scripts/setup.sh installs it)";
    const std::string dir = hs_test::MakeTempDir("khal");
    const std::string calendar = dir + "/calendars/home";
    hs_test::WriteFile(calendar + "/.keep", "");
    // The formats must agree with LocalText and the zone with kZone, or equal occurrences would
    // differ as text. The database path lies in the temporary directory too, apart from a user's
    // own.
    const std::string config = hs_test::WriteFile(
        dir + "/khal.conf", "[calendars]\n[[home]]\npath = " + calendar +
                                "\ntype = calendar\n[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\n"
                                "longdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                                "longdatetimeformat = %Y-%m-%d %H:%M\nlocal_timezone = Europe/Berlin\n"
                                "default_timezone = Europe/Berlin\n[default]\ndefault_calendar = home\n"
                                "[sqlite]\npath = " + dir + "/khal.db\n");
    const std::string khal = "khal -c '" + config + "' ";
    // The events cover both kinds of repetition, one and several whole days, a party across
    // midnight, and a call whose 10:00 in New York is 16:00 in Berlin.
    for (const char* event : {"new -r daily 2027-01-05 09:00 09:30 Standup", "new 2027-01-06 Holiday",
                              "new -r weekly 2027-01-04 12:00 13:00 Planning",
                              "new 2027-01-07 18:00 2027-01-08 02:00 Party",
                              "new 2027-01-09 2027-01-11 Trip", "new 2027-01-06 10:00 11:00 America/New_York Call"})
        ASSERT_EQ(std::system((khal + event + " >/dev/null").c_str()), 0) << event;

    // khal lists an event on every day it touches: each once is enough.
    const std::string listed = Output(khal + "list --format '{start} {title}' --day-format '' 2027-01-04 14d");
    // Output is also empty when the command failed, so this stops the test in that case too.
    ASSERT_FALSE(listed.empty());
    std::set<std::string> expected;
    for (size_t at = 0; at < listed.size();) {
        const size_t nl = listed.find('\n', at);
        const std::string line = listed.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (!line.empty()) expected.insert(line);
        // A last line without a newline sets the position to the end, which finishes the loop.
        at = nl == std::string::npos ? listed.size() : nl + 1;
    }

    hs::SetCalendarPaths({dir + "/calendars"});
    // Midnight of the 4th to midnight of the 18th, the end exclusive, is the same 14 days khal was
    // asked for.
    const int64_t from = Local(2027, 1, 4), to = Local(2027, 1, 18);
    auto agenda = hs::ReadCalendars(from);
    std::set<std::string> read;
    // The agenda may reach beyond the two weeks, so only occurrences touching that span are kept.
    // Which list is being walked decides whether the time is written.
    for (const auto* list : {&agenda->timed, &agenda->allDay})
        for (const hs::AgendaOccurrence& o : *list)
            if (o.end > from && o.start < to)
                read.insert(LocalText(o.start, list == &agenda->allDay) + " " + o.texts->summary);
    hs::SetCalendarPaths({});
    EXPECT_EQ(read, expected);
    // The daily event starts on the 5th and runs to the 17th, and the weekly one falls on the 4th
    // and 11th. Its next date, the 18th, is already outside.
    EXPECT_EQ(read.size(), 19u) << "13 standups, 2 plannings, the holiday, the party, the trip and the call";
}

}  // namespace
