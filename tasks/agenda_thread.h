// The agenda thread: gathers what the layout's calendar, mail and modem
// fields show (the next appointment, unread mail, the modem's texts and
// counts) at start, again as soon as a calendar or a Maildir reports a change
// and when the next event begins or ends, and every few seconds besides;
// publishes the values into the plug-in object when they changed, and then
// tells the host that the plug-in's data changed, as the statistics thread
// does. It runs only for a layout that shows one of these fields.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/calendar/calendar_store.h"
#include "template/agenda_fields.h"

struct TemplateNode;

// Milliseconds between passes when nothing woke the thread sooner.
inline constexpr DWORD kAgendaInterval = 5000;
// The longest a question to the modem may wait for its answer.
inline constexpr int kModemTimeoutMs = 1000;

// The sources the fields of a layout's rows read (AgendaSource bits).
unsigned AgendaSourcesOf(const TemplateNode& root);

// The values published for the painter: replaced whole, under a lock held
// only for the exchange of the pointer.
class AgendaBoard {
public:
    std::shared_ptr<const AgendaValues> Read() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_values;
    }
    void Publish(std::shared_ptr<const AgendaValues> values) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_values = std::move(values);
    }

private:
    mutable std::mutex m_lock;
    std::shared_ptr<const AgendaValues> m_values;
};

// The calendar part of one pass at now (Unix seconds): fills the calendar
// fields of *values; gives the next moment the fields change (the next
// event's start or end, the all-day event's end, the next local midnight),
// or INT64_MAX.
int64_t FillCalendarFields(const hs::CalendarAgenda& agenda, int64_t now, AgendaValues* values);

// One pass over the sources; *changesAt as above.
AgendaValues GatherAgenda(unsigned sources, int64_t now, int64_t* changesAt);

// The thread's entry; the parameter is the TasksPlugin (see the statistics
// thread for its life). Exit code 0.
DWORD AgendaThread(LPVOID plugin);

// The loop once the watches exist: passes, the comparison and publication,
// the notification, the waits. firstPassOver (when given) is set after the
// first pass has published and notified. Returns 0.
struct AgendaLoop {
    unsigned sources = 0;
    const HANDLE* stopEvent = nullptr;
    AgendaBoard* board = nullptr;
    void (*notify)() = nullptr;
    DWORD interval = kAgendaInterval;
    HANDLE changeEvents[2] = {0, 0};  // calendars, mail; 0 when not watched
    HANDLE firstPassOver = 0;
};
DWORD RunAgendaLoop(const AgendaLoop& loop);
