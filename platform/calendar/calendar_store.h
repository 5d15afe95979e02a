// The user's calendars: where they are, their events read as files change,
// and the watching of them. The calendars are kept the way the task store
// keeps its files (.ics files, or folders of them such as a vdir's
// collections), and by default they are the task stores themselves.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/owned.h"
#include "platform/calendar/calendar_events.h"

namespace hs {

// Where the calendars are: the paths set here (the host's --calendars),
// else $HOMESCREEN_CALENDARS (paths separated by ':'), else the task stores'
// paths. Empty paths are dropped; none clears what was set.
HS_EXPORT void SetCalendarPaths(const std::vector<std::string>& paths);
HS_EXPORT std::vector<std::string> CalendarLocation();

// One occurrence of the merged calendars, with its texts.
struct AgendaOccurrence {
    int64_t start = 0;
    int64_t end = 0;
    const CalendarEventTexts* texts = nullptr;
};

// The occurrences of every calendar around a time, timed and all-day ones
// apart, each in time order; it keeps the texts it points at alive.
struct CalendarAgenda {
    std::vector<AgendaOccurrence> timed;
    std::vector<AgendaOccurrence> allDay;
    int64_t longestTimed = 0;
    int64_t longestAllDay = 0;
    CalendarWindow window;  // where the expansion holds
    std::vector<std::shared_ptr<const CalendarEvents>> files;
};

// The calendars' occurrences for a look at time now (Unix seconds): files
// that did not change since the last look are not read again, and the same
// agenda comes back while now stays inside its window. Thread-safe.
HS_EXPORT std::shared_ptr<const CalendarAgenda> ReadCalendars(int64_t now);

// How many times a calendar file was read since the process started.
HS_EXPORT unsigned CalendarReadCount();

// An auto-reset event signalled when a calendar's file or folder changes, as
// the task store's watch does; given back with UnwatchCalendars.
HS_EXPORT HANDLE WatchCalendars();
HS_EXPORT void UnwatchCalendars(HANDLE change);
using CalendarWatch = Owned<HANDLE, ReleaseWith<UnwatchCalendars>>;

}  // namespace hs
