// The next appointment, unread mail and the modem fields through the built
// host: what a render shows from a calendar and a Maildir (no modem here),
// and a live screen following a change of each.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

// Wraps the labels in a single tasks plug-in, so its texts are band 0 of the draw log, the index
// the tests below pass to TextsOfBand.
std::string Layout(const std::string& labels) {
    return std::string("<home><scheme><color name='COLOR_HOMETEXT' value='#000000'/></scheme>") +
           "<default font-face='DejaVu Sans' font-size='12'/>"
           "<plugin clsid='" + hs_test::kTasksClsid + "' height='60'>" + labels + "</plugin></home>";
}

// `start` and `end` are everything after the property name, separator included:
// ":20261222T100000Z" gives a timed event, ";VALUE=DATE:20261222" an all-day one. `extra` is put
// straight before END:VEVENT, so it must be whole lines, each with its own CRLF.
std::string Event(const std::string& uid, const std::string& summary, const std::string& start, const std::string& end,
                  const std::string& extra = "") {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + summary + "\r\nDTSTART" + start + "\r\nDTEND" + end +
           "\r\n" + extra + "END:VEVENT\r\n";
}

std::string Events(const std::string& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + events + "END:VCALENDAR\r\n";
}

// The empty entry comes first because mkdir makes no parent folders. Messages are named with their
// subfolder, such as "cur/3.x.host:2,S".
std::string Maildir(const std::string& path, const std::vector<std::string>& messages) {
    for (const char* sub : {"", "/cur", "/new", "/tmp"}) mkdir((path + sub).c_str(), 0700);
    for (const std::string& m : messages) hs_test::WriteFile(path + "/" + m, "Subject: hi\n\n");
    return path;
}

class AgendaFields : public ::testing::Test {
protected:
    void SetUp() override {
        // Puts local time on the same clock as the events' Z times, so that 100000Z is expected as
        // "10:00" and compares directly with the 09:41 given as --now.
        setenv("TZ", "UTC", 1);
        // The 24-hour clock of the times shown.
        const char* locale = std::getenv("LC_ALL");
        // The old value is copied before the setenv below, which may invalidate the pointer from
        // getenv. The flag tells an unset variable from an empty one, so TearDown can put back
        // either.
        m_hadLocale = locale != nullptr;
        if (locale) m_oldLocale = locale;
        setenv("LC_ALL", "en_GB.UTF-8", 1);
        // No modem: a bus that is not there.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + hs_test::ProcessTempDir() + "/no-system-bus").c_str(), 1);
        std::string error;
        ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
        dir = hs_test::MakeTempDir("agenda");
        // The events are not in time order, so the expected answer cannot come from taking the
        // first or last that is left. The holiday's DTEND is exclusive: it covers the 22nd only.
        calendar = hs_test::WriteFile(
            dir + "/calendar/personal/a.ics",
            Events(Event("1", "Dentist", ":20261222T100000Z", ":20261222T110000Z", "LOCATION:Main St 4\r\n") +
                   Event("2", "Call", ":20261222T103000Z", ":20261222T104500Z") +
                   Event("3", "Holiday", ";VALUE=DATE:20261222", ";VALUE=DATE:20261223") +
                   Event("4", "Breakfast", ":20261222T080000Z", ":20261222T090000Z")));
        // Two of the three count as unread: the one in new and the one in cur without the S (seen)
        // flag.
        mail = Maildir(dir + "/Maildir", {"new/1.x.host", "cur/2.x.host:2,", "cur/3.x.host:2,S"});
        tasks = hs_test::WriteFile(dir + "/tasks.ics", hs_test::Calendar({}));
        log = dir + "/draw.jsonl";
    }
    void TearDown() override {
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        if (m_hadLocale) setenv("LC_ALL", m_oldLocale.c_str(), 1);
        else unsetenv("LC_ALL");
    }

    std::string dir, calendar, mail, tasks, log;
    std::string m_oldLocale;
    bool m_hadLocale = false;
};

TEST_F(AgendaFields, ARenderShowsTheNextAppointmentAndTheUnreadMail) {
    const std::string layout = hs_test::WriteFile(
        dir + "/home.xml",
        Layout("<label><calTime/>|<calSubject/>|<calLocation/>|<calConflict/></label>"
               "<label y='20'><alldaySubject/>|<unreadEmail/>|<unreadSMS/>|<unreadVMail/>|<carrier/>|<profile/></label>"
               "<label y='40'><pendingTasks/></label>"));
    hs_test::ProcessResult r = hs_test::RunHost({"render", layout, "-o", dir + "/out.png", "--now", "2026-12-22T09:41",
                                                 "--tasks", tasks, "--calendars", dir + "/calendar", "--mail", mail,
                                                 "--draw-log", log});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The unreachable bus must not put a message on stderr. In the texts below, the modem's counts
    // show as 0 and its names as empty strings; each literal "|" is a text of its own, and none
    // stands between labels, hence "1" directly before "Holiday".
    EXPECT_EQ(r.err, "");
    // Breakfast is over; the dentist is next, with the call inside it.
    EXPECT_EQ(hs_test::TextsOfBand(hs_test::ReadDrawLog(log), 0),
              (std::vector<std::string>{"10:00", "|", "Dentist", "|", "Main St 4", "|", "1", "Holiday", "|", "2", "|",
                                        "0", "|", "0", "|", "", "|", "", "0"}));
}

TEST_F(AgendaFields, CalendarsDefaultToTheTaskStoresAndANamedOneMustBeThere) {
    const std::string layout = hs_test::WriteFile(dir + "/home.xml", Layout("<label><calSubject/></label>"));
    // Without --calendars, the events are read from the file given to --tasks.
    hs_test::ProcessResult r = hs_test::RunHost(
        {"render", layout, "-o", dir + "/out.png", "--now", "2026-12-22T09:41", "--tasks", calendar, "--draw-log", log});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(hs_test::TextsOfBand(hs_test::ReadDrawLog(log), 0), (std::vector<std::string>{"Dentist"}));

    hs_test::ProcessResult missing = hs_test::RunHost(
        {"render", layout, "-o", dir + "/out.png", "--calendars", dir + "/nowhere", "--mail", dir + "/nomail"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find(dir + "/nowhere: cannot use the calendar: No such file or directory"), std::string::npos)
        << missing.err;
}

TEST_F(AgendaFields, ALiveScreenFollowsTheCalendarAndTheMaildir) {
    const std::string layout =
        hs_test::WriteFile(dir + "/home.xml", Layout("<label><calSubject/>|<unreadEmail/></label>"));
    hs_test::HostProcess host({"run", layout, "-o", dir + "/live.png", "--tasks", tasks, "--calendars", calendar,
                               "--mail", mail, "--draw-log", log, "--now", "2026-12-22T09:41", "--quiet"});
    ASSERT_TRUE(host.Started());
    // Compares only the tail of the log, so the texts of earlier draws do not matter. The size
    // check comes first because the log may still hold fewer texts than asked for, and the
    // iterator would then fall before the beginning.
    auto shows = [&](const std::vector<std::string>& texts) {
        const std::vector<std::string> all = hs_test::TextsOfBand(hs_test::ReadDrawLog(log), 0);
        return all.size() >= texts.size() && std::equal(texts.begin(), texts.end(), all.end() - texts.size());
    };
    // The first state must be on screen before anything is changed; otherwise the host might read
    // the new files at its start and the test would not show that it follows changes.
    ASSERT_TRUE(hs_test::Eventually(30000, [&] { return shows({"Dentist", "|", "2"}); })) << hs_test::ReadFile(log);

    // Written beside the calendar and renamed over it, so the host sees either the old file or the
    // whole new one. Standup runs from 09:30 to 09:45, so an appointment under way at 09:41 still
    // counts as the next.
    hs_test::WriteFile(calendar + ".new", Events(Event("5", "Standup", ":20261222T093000Z", ":20261222T094500Z")));
    ASSERT_EQ(std::rename((calendar + ".new").c_str(), calendar.c_str()), 0);
    EXPECT_TRUE(hs_test::Eventually(30000, [&] { return shows({"Standup", "|", "2"}); })) << hs_test::ReadFile(log);

    // Delivered as a Maildir expects, written in tmp and then moved to new, which takes the unread
    // count from 2 to 3.
    hs_test::WriteFile(mail + "/tmp/4.x.host", "Subject: more\n\n");
    ASSERT_EQ(std::rename((mail + "/tmp/4.x.host").c_str(), (mail + "/new/4.x.host").c_str()), 0);
    EXPECT_TRUE(hs_test::Eventually(30000, [&] { return shows({"Standup", "|", "3"}); })) << hs_test::ReadFile(log);

    // SIGTERM must lead to an orderly exit with status 0, not to death by the signal.
    host.Signal(SIGTERM);
    hs_test::ProcessResult r = host.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

}  // namespace
