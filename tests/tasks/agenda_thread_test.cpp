// The agenda thread's part of the tasks plug-in: what each field shows of a
// pass's values, the calendar fields' texts and the moment they change, and
// the loop that publishes and notifies only when something changed.
#include "tasks/agenda_thread.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/mail/maildir.h"
#include "tests/support/test_env.h"
#include "tests/support/test_time.h"

namespace {

// Covers the agenda code at three levels: single field lookups on values filled in by hand,
// calendar texts computed from .ics files written for each case, and the whole loop running on a
// thread of its own over a mail folder on disk. The calendar and mail paths are settings of the
// whole process, so the tests that set them also clear them. The zone is fixed here because the
// expected times are built with mktime while the event texts carry no zone; both must mean the
// same local time.
const bool kZoneSet = hs_test::UseTimeZone("Europe/Berlin");

// Keeps only the low byte of each unit, so it is good for ASCII texts alone.
std::string Narrow(const WCHAR* text) {
    std::string out;
    for (; *text; ++text) out += static_cast<char>(*text);
    return out;
}

TEST(AgendaFieldValue, EachFieldShowsItsValue) {
    AgendaValues v;
    v.calTime = u"14:00";
    v.calSubject = u"Dentist";
    v.calConflict = 2;
    v.unreadEmail = 12;
    v.carrier = u"Example Mobile";
    // A text field gives the number 1 with a text and 0 without, as kinds 8 and 9 show. A counter
    // gives its count both as the number and as digits, so a count of zero still reads "0".
    struct Case {
        int32_t kind;
        LONG number;
        const char* text;
    } cases[] = {
        {10, 1, "14:00"}, {11, 1, "Dentist"}, {12, 0, ""},  // no location: number 0, so a layout can hide it
        {13, 2, "2"},     {14, 0, ""},        {5, 12, "12"}, {7, 0, "0"}, {6, 0, "0"}, {8, 1, "Example Mobile"}, {9, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Both outputs start with values no field yields, so a result that was never written fails
        // the comparison.
        LONG number = -7;
        WCHAR text[32] = u"untouched";
        ASSERT_TRUE(AgendaFieldValue(c.kind, &v, &number, text, 32));
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(Narrow(text), c.text);
    }
    // The task counters and the fields of others are not these values' to fill.
    for (int32_t kind : {1, 2, 3, 4, 15, 16, 17, 18, 19, 20, 0, 21}) {
        // A refused kind must leave the caller's number as it was, not set it to zero.
        LONG number = -7;
        WCHAR text[4] = u"abc";
        EXPECT_FALSE(AgendaFieldValue(kind, &v, &number, text, 4)) << kind;
        EXPECT_EQ(number, -7);
    }
    LONG number = 0;
    WCHAR text[4] = u"abc";
    EXPECT_FALSE(AgendaFieldValue(11, nullptr, &number, text, 4)) << "no values: the painter's 99";
    // Cut inside the capacity, terminated.
    ASSERT_TRUE(AgendaFieldValue(11, &v, &number, text, 4));
    // A capacity of 4 holds three letters of "Dentist" and the terminator.
    EXPECT_EQ(Narrow(text), "Den");
}

class CalendarFields : public ::testing::Test {
protected:
    void SetUp() override {
        const char* locale = std::getenv("LC_ALL");
        m_hadLocale = locale != nullptr;
        // The text is copied before setenv, which may invalidate the pointer getenv returned.
        // Whether the variable existed is kept apart, since unset and empty are different states
        // to restore.
        if (locale) m_oldLocale = locale;
        setenv("LC_ALL", "en_GB.UTF-8", 1);  // the 24-hour clock
    }
    void TearDown() override {
        hs::SetCalendarPaths({});
        if (m_hadLocale) setenv("LC_ALL", m_oldLocale.c_str(), 1);
        else unsetenv("LC_ALL");
    }
    std::shared_ptr<const hs::CalendarAgenda> Agenda(const std::string& events, int64_t now) {
        // The static serial gives each call a file name not used before, so no case reads the
        // events of another.
        static int serial = 0;
        hs::SetCalendarPaths({hs_test::WriteFile(hs_test::MakeTempDir("fields") + "/c" + std::to_string(serial++) + ".ics",
                                                 "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + events + "END:VCALENDAR\r\n")});
        return hs::ReadCalendars(now);
    }
    static int64_t Local(int day, int hour, int minute) {
        struct tm tm {};
        tm.tm_year = 2026 - 1900;
        // Months count from 0, so 11 is December; tm_isdst of -1 has mktime work out daylight
        // saving from the zone.
        tm.tm_mon = 11;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_isdst = -1;
        return static_cast<int64_t>(mktime(&tm));
    }
    std::string m_oldLocale;
    bool m_hadLocale = false;
};

TEST_F(CalendarFields, TimesTodayAndLaterAndWhenTheyChange) {
    // Tuesday 22 December 2026, 10:00.
    const int64_t now = Local(22, 10, 0);
    // The times have no Z and no TZID, so they are local: 140000 has to come out as 14:00.
    const std::string today = "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:Review\r\nLOCATION:Room 2\r\nDTSTART:20261222T140000\r\n"
                              "DTEND:20261222T150000\r\nEND:VEVENT\r\n";
    AgendaValues v;
    EXPECT_EQ(FillCalendarFields(*Agenda(today, now), now, &v), Local(22, 14, 0)) << "ahead: it changes as it begins";
    EXPECT_EQ(Narrow(v.calTime.c_str()), "14:00");
    EXPECT_EQ(Narrow(v.calLocation.c_str()), "Room 2");

    AgendaValues under;
    EXPECT_EQ(FillCalendarFields(*Agenda(today, Local(22, 14, 30)), Local(22, 14, 30), &under), Local(22, 15, 0))
        << "under way: it changes as it ends";
    EXPECT_EQ(Narrow(under.calSubject.c_str()), "Review");

    AgendaValues later;
    // The all-day event of the same date fills its own field and does not push the timed one out.
    const std::string thursday = "BEGIN:VEVENT\r\nUID:2\r\nSUMMARY:Later\r\nDTSTART:20261224T093000\r\nEND:VEVENT\r\n"
                                 "BEGIN:VEVENT\r\nUID:3\r\nSUMMARY:Eve\r\nDTSTART;VALUE=DATE:20261224\r\nEND:VEVENT\r\n";
    EXPECT_EQ(FillCalendarFields(*Agenda(thursday, now), now, &later), Local(23, 0, 0))
        << "the day's name in front goes at midnight";
    EXPECT_EQ(Narrow(later.calTime.c_str()), "Thu 09:30");
    EXPECT_EQ(Narrow(later.alldaySubject.c_str()), "Eve");

    AgendaValues none;
    // With no event there is no next change, which INT64_MAX stands for.
    EXPECT_EQ(FillCalendarFields(*Agenda("", now), now, &none), INT64_MAX);
    EXPECT_EQ(none, AgendaValues());
}

// Atomic because the loop's thread raises it while the test reads it.
std::atomic<int> g_notified{0};
void CountNotification() { ++g_notified; }

TEST(AgendaLoop, PublishesAndNotifiesOnlyWhatChanged) {
    const std::string box = hs_test::MakeTempDir("loopmail") + "/box";
    // The empty suffix comes first: mkdir makes no parents, so the box must exist before its three
    // subfolders.
    for (const char* sub : {"", "/cur", "/new", "/tmp"}) mkdir((box + sub).c_str(), 0700);
    hs_test::WriteFile(box + "/new/1.a.host", "Subject: hi\n\n");
    hs::SetMailPaths({box});
    hs::KernelHandle stop(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    // Manual reset, so the event stays set once the first pass is over, however late the test
    // comes to wait.
    hs::KernelHandle first(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    AgendaBoard board;
    AgendaLoop loop;
    loop.sources = kAgendaMail;
    loop.stopEvent = stop.Address();
    loop.board = &board;
    loop.notify = CountNotification;
    loop.interval = 5;
    loop.firstPassOver = first.Get();
    g_notified = 0;
    // The thread works on the loop, board and events of this stack frame, so it has to be waited
    // for before the test returns.
    HANDLE thread = CreateThread(
        nullptr, 0, [](LPVOID p) -> DWORD { return RunAgendaLoop(*static_cast<AgendaLoop*>(p)); }, &loop, 0, nullptr);
    ASSERT_TRUE(thread);
    ASSERT_EQ(WaitForSingleObject(first.Get(), 10000), WAIT_OBJECT_0);
    // These reads need no polling only as long as the loop publishes and notifies before it sets
    // firstPassOver.
    EXPECT_EQ(board.Read()->unreadEmail, 1);
    EXPECT_EQ(g_notified, 1);
    // Passes that find the same count publish nothing more.
    for (int i = 0; i < 20; ++i) Sleep(5);
    EXPECT_EQ(g_notified, 1);

    hs_test::WriteFile(box + "/new/2.a.host", "Subject: again\n\n");
    for (int i = 0; i < 2000 && board.Read()->unreadEmail != 2; ++i) Sleep(5);
    EXPECT_EQ(board.Read()->unreadEmail, 2);
    EXPECT_EQ(g_notified, 2);

    SetEvent(stop.Get());
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
    hs::SetMailPaths({});
}

}  // namespace
