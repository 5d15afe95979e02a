#include "tasks/agenda_thread.h"

#include <algorithm>
#include <ctime>

#include "platform/base/wide_string.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/locale.h"
#include "platform/mail/maildir.h"
#include "platform/modem/modem_status.h"
#include "platform/shell/shell.h"
#include "tasks/tasks_plugin.h"
#include "template/template_tree.h"

namespace {

void NotifyDataChange() { SHNotifyPluginDataChange(&CLSID_TasksPlugin); }

int64_t Now() { return hs::ClockNowUnixMilliseconds() / 1000; }

struct tm LocalTime(int64_t unix) {
    time_t when = static_cast<time_t>(unix);
    struct tm local {};
    localtime_r(&when, &local);
    return local;
}

int64_t NextLocalMidnight(int64_t now) {
    struct tm t = LocalTime(now);
    t.tm_mday += 1;
    t.tm_hour = t.tm_min = t.tm_sec = 0;
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t));
}

// The start of an event in the locale's short time, with the short name of
// its day in front when it is not today ("14:00", "Tue 09:30").
std::u16string StartText(int64_t start, int64_t now) {
    const struct tm s = LocalTime(start), n = LocalTime(now);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(s.tm_year + 1900);
    st.wMonth = static_cast<WORD>(s.tm_mon + 1);
    st.wDay = static_cast<WORD>(s.tm_mday);
    st.wDayOfWeek = static_cast<WORD>(s.tm_wday);
    st.wHour = static_cast<WORD>(s.tm_hour);
    st.wMinute = static_cast<WORD>(s.tm_min);
    WCHAR time[64] = {};
    if (!GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, time, 64)) return {};
    if (s.tm_year == n.tm_year && s.tm_yday == n.tm_yday) return time;
    WCHAR day[64] = {};
    if (!GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, u"ddd", day, 64)) return time;
    return std::u16string(day) + u" " + time;
}

std::u16string Wide(const std::string& utf8) { return hs::ToUtf16(utf8); }

}  // namespace

unsigned AgendaSourcesOf(const TemplateNode& root) {
    unsigned sources = 0;
    const int rows = std::clamp(root.childCount, 0, kMaxChildren);
    for (int i = 0; i < rows; ++i) {
        const TemplateNode* row = root.children[i];
        if (!row || !row->isRow) continue;
        const int items = std::clamp(row->rowItemCount, 0, kMaxRowItems);
        for (int j = 0; j < items; ++j)
            if (row->rowItems[j]) sources |= AgendaSourceOf(row->rowItems[j]->kind);
    }
    return sources;
}

int64_t FillCalendarFields(const hs::CalendarAgenda& agenda, int64_t now, AgendaValues* values) {
    int64_t changesAt = INT64_MAX;
    const hs::NextOccurrence timed = hs::FindNextOccurrence(agenda.timed, agenda.longestTimed, now);
    if (timed.index >= 0) {
        const hs::AgendaOccurrence& o = agenda.timed[static_cast<size_t>(timed.index)];
        values->calTime = StartText(o.start, now);
        values->calSubject = Wide(o.texts->summary);
        values->calLocation = Wide(o.texts->location);
        values->calConflict = timed.overlapping;
        // Under way, it changes what overlaps at its end; ahead, at its start
        // (the band shows it begun) as well.
        changesAt = std::min(changesAt, o.start > now ? o.start : std::max(o.end, o.start + 1));
        // The day in front of the time goes at midnight.
        changesAt = std::min(changesAt, NextLocalMidnight(now));
    }
    const hs::NextOccurrence allDay = hs::FindNextOccurrence(agenda.allDay, agenda.longestAllDay, now);
    if (allDay.index >= 0) {
        const hs::AgendaOccurrence& o = agenda.allDay[static_cast<size_t>(allDay.index)];
        values->alldaySubject = Wide(o.texts->summary);
        changesAt = std::min(changesAt, std::max(o.end, o.start + 1));
    }
    return changesAt;
}

AgendaValues GatherAgenda(unsigned sources, int64_t now, int64_t* changesAt) {
    AgendaValues values;
    *changesAt = INT64_MAX;
    if (sources & kAgendaCalendar) *changesAt = FillCalendarFields(*hs::ReadCalendars(now), now, &values);
    if (sources & kAgendaMail) values.unreadEmail = hs::CountUnreadMail(hs::MailLocation());
    if (sources & kAgendaModem) {
        const hs::ModemStatus modem = hs::ReadModemStatus(kModemTimeoutMs);
        values.unreadSMS = modem.receivedSms;
        values.unreadVMail = modem.voiceMail;
        values.carrier = Wide(modem.carrier);
        values.profile = Wide(modem.registration);
    }
    return values;
}

DWORD RunAgendaLoop(const AgendaLoop& loop) {
    std::shared_ptr<const AgendaValues> published;
    for (bool first = true;; first = false) {
        const int64_t now = Now();
        int64_t changesAt = INT64_MAX;
        auto fresh = std::make_shared<const AgendaValues>(GatherAgenda(loop.sources, now, &changesAt));
        // A stop that came during the pass ends the thread before anything is published.
        if (WaitForSingleObject(*loop.stopEvent, 0) == WAIT_OBJECT_0) break;
        if (!published || !(*fresh == *published)) {
            published = fresh;
            loop.board->Publish(fresh);
            if (loop.notify) loop.notify();
        }
        if (first && loop.firstPassOver) SetEvent(loop.firstPassOver);
        // Woken at the moment the fields change, a little after it so that
        // the pass sees the new state; the interval is the fallback.
        DWORD wait = loop.interval;
        if (changesAt != INT64_MAX && changesAt >= now) {
            const int64_t ms = (changesAt - now) * 1000 + 50;
            wait = static_cast<DWORD>(std::min<int64_t>(ms, loop.interval));
        }
        HANDLE events[3] = {*loop.stopEvent};
        DWORD count = 1;
        for (HANDLE change : loop.changeEvents)
            if (change) events[count++] = change;
        // The stop comes first: it wins over a change signalled at the same time.
        const DWORD woken = WaitForMultipleObjects(count, events, FALSE, wait);
        if (woken != WAIT_TIMEOUT && (woken < WAIT_OBJECT_0 + 1 || woken >= WAIT_OBJECT_0 + count)) break;
    }
    return 0;
}

DWORD AgendaThread(LPVOID parameter) {
    TasksPlugin* plugin = static_cast<TasksPlugin*>(parameter);
    struct FirstPassOver {
        HANDLE event;
        ~FirstPassOver() {
            if (event) SetEvent(event);
        }
    } over{plugin->m_agendaFirstPass.Get()};
    const unsigned sources = plugin->m_agendaSources;
    // Without a change event the pass every few seconds alone finds the changes.
    hs::CalendarWatch calendars(sources & kAgendaCalendar ? hs::WatchCalendars() : 0);
    hs::MailWatch mail(sources & kAgendaMail ? hs::WatchMail() : 0);
    AgendaLoop loop;
    loop.sources = sources;
    loop.stopEvent = plugin->m_agenda.StopEventAddress();
    loop.board = &plugin->m_agendaBoard;
    loop.notify = NotifyDataChange;
    loop.changeEvents[0] = calendars.Get();
    loop.changeEvents[1] = mail.Get();
    loop.firstPassOver = over.event;
    return RunAgendaLoop(loop);
}
