// Reading events from iCalendar (RFC 5545) text: the VEVENT components of
// one calendar, each occurrence that falls in a window of time, with its
// texts, and the lookup of the next event among occurrences in time order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace hs {

// Times are Unix seconds. DATE values and floating times are the process's
// local time (TZ); UTC and TZID times are converted (TZID through the
// calendar's VTIMEZONE, else the system's zone database; an unknown TZID is
// read as floating).
struct CalendarEventTexts {
    std::string uid;
    std::string summary;
    std::string location;
};

struct CalendarOccurrence {
    int64_t start = 0;
    int64_t end = 0;       // exclusive; equal to start for an event of no length
    uint32_t event = 0;    // index into the texts of its calendar
    bool allDay = false;   // a DATE event: from local midnight to local midnight
};

// The window over which recurrences are expanded. An occurrence counts when
// it overlaps [from, to); of the later ones, each series gives its first.
struct CalendarWindow {
    int64_t from = 0;
    int64_t to = 0;
};

struct CalendarEvents {
    std::vector<CalendarEventTexts> events;
    std::vector<CalendarOccurrence> occurrences;  // ordered by start, then end
    int64_t longest = 0;  // the longest occurrence, for lookups that start from a time
    bool calendar = false;   // it has a BEGIN:VCALENDAR line
    size_t unreadable = 0;   // VEVENTs without a start, or with a start libical cannot read
    bool oversized = false;  // a content line or a nesting beyond the bounds: nothing was read
};

// A series gives at most this many occurrences in one window (an event
// every quarter of an hour for the month it spans); an unfolded
// content line longer than the bound makes the whole text unread, since
// libical's parser takes time in the square of a line's length.
inline constexpr size_t kMaxOccurrencesPerSeries = 3000;
inline constexpr size_t kMaxCalendarLineBytes = size_t(256) << 10;
// Components nest three deep in a calendar (an alarm in an event in the
// calendar); far deeper is no calendar, and is not read either.
inline constexpr size_t kMaxCalendarNesting = 32;

// Every occurrence of the text's events that overlaps the window, and each
// series' (and each single event's) first one after it. Cancelled
// events and occurrences are left out; RRULE, RDATE, EXDATE and
// RECURRENCE-ID overrides are applied (an override replaces the occurrence
// of its RECURRENCE-ID, wherever it moves it).
HS_EXPORT CalendarEvents ReadCalendarEvents(std::string_view text, const CalendarWindow& window);

// The first occurrence that has not ended at now (one under way counts), as
// an index into occurrences, or -1; and how many others overlap it. The
// occurrences are ordered by start then end, none longer than longest. Costs
// a binary search and a look at the occurrences near the time.
struct NextOccurrence {
    int64_t index = -1;
    int32_t overlapping = 0;
};
template <class Occurrence>
NextOccurrence FindNextOccurrence(const std::vector<Occurrence>& occurrences, int64_t longest, int64_t now);

// Has the occurrence ended at now? An event of no length ends once its
// start has passed.
inline bool OccurrenceEnded(int64_t start, int64_t end, int64_t now) {
    return end > start ? end <= now : start < now;
}

}  // namespace hs

#include "platform/calendar/next_occurrence.inl"
