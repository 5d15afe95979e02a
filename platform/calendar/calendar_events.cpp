#include "platform/calendar/calendar_events.h"

#include <libical/ical.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace hs {
namespace {

struct ComponentDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

bool StartsWithNoCase(std::string_view line, std::string_view word) {
    if (line.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if ((line[i] | 0x20) != (word[i] | 0x20)) return false;
    return true;
}

// What decides whether libical may be given a text: its longest unfolded
// content line, and how deep its components nest (the parser and the
// freeing of its tree go as deep as the text does).
struct TextBounds {
    size_t longestLine = 0;
    size_t deepest = 0;
};

TextBounds MeasureText(std::string_view text) {
    TextBounds bounds;
    size_t current = 0, depth = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        const size_t end = nl == std::string_view::npos ? text.size() : nl;
        const std::string_view line = text.substr(pos, end - pos);
        const bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        current = continuation ? current + line.size() : line.size();
        bounds.longestLine = std::max(bounds.longestLine, current);
        if (StartsWithNoCase(line, "BEGIN:")) bounds.deepest = std::max(bounds.deepest, ++depth);
        else if (StartsWithNoCase(line, "END:") && depth > 0) --depth;
        pos = end + 1;
    }
    return bounds;
}

// A TZID's zone: the calendar's own VTIMEZONE, then the system's database.
icaltimezone* FindZone(icalcomponent* calendar, const char* tzid) {
    if (!tzid || !*tzid) return nullptr;
    if (calendar)
        if (icaltimezone* own = icalcomponent_get_timezone(calendar, tzid)) return own;
    if (icaltimezone* z = icaltimezone_get_builtin_timezone_from_tzid(tzid)) return z;
    return icaltimezone_get_builtin_timezone(tzid);
}

// A property's time with its zone: UTC when written with Z, the TZID's zone,
// or none (floating, or a DATE).
icaltimetype Resolve(icaltimetype t, icalproperty* prop, icalcomponent* calendar) {
    if (icaltime_is_null_time(t)) return t;
    if (t.is_date) {
        t.zone = nullptr;
    } else if (icaltime_is_utc(t)) {
        t.zone = icaltimezone_get_utc_timezone();
    } else {
        icalparameter* p = icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER);
        t.zone = p ? FindZone(calendar, icalparameter_get_tzid(p)) : nullptr;
    }
    return t;
}

bool SameFields(const struct tm& a, const struct tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
           a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// A local wall-clock time as Unix seconds. mktime looks at the zone's file
// on every call, which a calendar of many floating times would feel; the
// zone's offset is taken from localtime_r instead, checked, and mktime asked
// only for a time that the zone skips (in the hour a change of DST leaves
// out) or fields out of range.
int64_t LocalToUnix(int year, int month, int day, int hour, int minute, int second) {
    struct tm wanted {};
    wanted.tm_year = year - 1900;
    wanted.tm_mon = month - 1;
    wanted.tm_mday = day;
    wanted.tm_hour = hour;
    wanted.tm_min = minute;
    wanted.tm_sec = second;
    struct tm asUtc = wanted;
    const int64_t civil = static_cast<int64_t>(timegm(&asUtc));
    if (SameFields(asUtc, wanted)) {
        int64_t guess = civil;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const time_t at = static_cast<time_t>(guess);
            struct tm local {};
            if (!localtime_r(&at, &local)) break;
            guess = civil - local.tm_gmtoff;
            const time_t again = static_cast<time_t>(guess);
            if (localtime_r(&again, &local) && SameFields(local, wanted)) return guess;
        }
    }
    wanted.tm_isdst = -1;  // the zone's rule for that day, across a change of DST
    return static_cast<int64_t>(mktime(&wanted));
}

int64_t ToUnix(const icaltimetype& t) {
    if (t.is_date) return LocalToUnix(t.year, t.month, t.day, 0, 0, 0);
    if (t.zone) return static_cast<int64_t>(icaltime_as_timet_with_zone(t, t.zone));
    return LocalToUnix(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// A local day, as the number of days since 1970, for comparing DATE values
// with the day of an occurrence.
int64_t LocalDay(int64_t unix) {
    time_t when = static_cast<time_t>(unix);
    struct tm local {};
    if (!localtime_r(&when, &local)) return 0;
    return LocalToUnix(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 12, 0, 0) / 86400;
}

// The time as the anchor's kind of time (its zone, or local wall time for
// floating and DATE anchors), for starting a rule's iterator from there.
icaltimetype AsAnchorTime(int64_t unix, const icaltimetype& anchor) {
    if (anchor.zone && !anchor.is_date)
        return icaltime_from_timet_with_zone(static_cast<time_t>(unix), 0, const_cast<icaltimezone*>(anchor.zone));
    time_t when = static_cast<time_t>(unix);
    struct tm local {};
    localtime_r(&when, &local);
    icaltimetype t = anchor;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    if (!anchor.is_date) {
        t.hour = local.tm_hour;
        t.minute = local.tm_min;
        t.second = local.tm_sec;
    }
    return t;
}

bool IsCancelled(icalcomponent* c) {
    icalproperty* p = icalcomponent_get_first_property(c, ICAL_STATUS_PROPERTY);
    return p && icalproperty_get_status(p) == ICAL_STATUS_CANCELLED;
}

std::string Text(icalcomponent* c, icalproperty_kind kind) {
    icalproperty* p = icalcomponent_get_first_property(c, kind);
    icalvalue* v = p ? icalproperty_get_value(p) : nullptr;
    if (!v) return {};
    // A text value with its escapes undone; anything else as written.
    const char* s = icalvalue_isa(v) == ICAL_TEXT_VALUE ? icalvalue_get_text(v) : icalproperty_get_value_as_string(p);
    return s ? s : "";
}

// One VEVENT, read: when it starts and how long it lasts.
struct Event {
    icalcomponent* component = nullptr;
    icaltimetype start{};
    bool allDay = false;
    int64_t seconds = 0;  // length of a timed event
    int days = 1;         // length of an all-day event, in days
    int64_t recurrenceId = 0;
    bool hasRecurrenceId = false;
};

bool ReadEvent(icalcomponent* c, icalcomponent* calendar, Event* out) {
    out->component = c;
    icalproperty* dtstart = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
    if (!dtstart) return false;
    out->start = Resolve(icalproperty_get_dtstart(dtstart), dtstart, calendar);
    if (icaltime_is_null_time(out->start) || !icaltime_is_valid_time(out->start)) return false;
    out->allDay = out->start.is_date != 0;
    const int64_t start = ToUnix(out->start);
    if (icalproperty* dtend = icalcomponent_get_first_property(c, ICAL_DTEND_PROPERTY)) {
        icaltimetype end = Resolve(icalproperty_get_dtend(dtend), dtend, calendar);
        if (!icaltime_is_null_time(end)) {
            if (out->allDay) {
                // Whole days, counted on the calendar rather than in seconds,
                // so that a day of a DST change is one day.
                const int64_t days = (LocalDay(ToUnix(end)) - LocalDay(start));
                out->days = static_cast<int>(std::clamp<int64_t>(days, 1, 3660));
            } else {
                out->seconds = std::max<int64_t>(ToUnix(end) - start, 0);
            }
        }
    } else if (icalproperty* duration = icalcomponent_get_first_property(c, ICAL_DURATION_PROPERTY)) {
        icaldurationtype d = icalproperty_get_duration(duration);
        const int64_t seconds = std::max<int64_t>(icaldurationtype_as_int(d), 0);
        if (out->allDay) out->days = static_cast<int>(std::clamp<int64_t>(seconds / 86400, 1, 3660));
        else out->seconds = seconds;
    }
    if (icalproperty* rid = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY)) {
        icaltimetype t = Resolve(icalproperty_get_recurrenceid(rid), rid, calendar);
        if (!icaltime_is_null_time(t)) {
            out->recurrenceId = ToUnix(t);
            out->hasRecurrenceId = true;
        }
    }
    return true;
}

// A rule that repeats more often than daily but keeps only some days, months
// or weeks makes libical step through every second, minute or hour between
// two matches, and one that matches nothing (the 30th of February) makes it
// step for centuries. Calendar clients do not write such rules; the event
// then counts once, as written.
bool Expandable(const icalrecurrencetype& r) {
    if (r.freq == ICAL_NO_RECURRENCE) return false;
    if (r.freq != ICAL_SECONDLY_RECURRENCE && r.freq != ICAL_MINUTELY_RECURRENCE && r.freq != ICAL_HOURLY_RECURRENCE)
        return true;
    for (const short* list : {r.by_day, r.by_month_day, r.by_year_day, r.by_week_no, r.by_month, r.by_set_pos})
        if (list[0] != ICAL_RECURRENCE_ARRAY_MAX) return false;
    return true;
}

// How far a rule's iterator may walk in one window before it is given up:
// a rule with a COUNT cannot be started inside the window and is walked
// from its first occurrence.
constexpr size_t kMaxRuleSteps = 200000;

class Expansion {
public:
    Expansion(const CalendarWindow& window, CalendarEvents* out) : m_window(window), m_out(out) {}

    // The first occurrence of a series after the window, so that the next
    // event is right for any time up to the window's end, however far
    // ahead that series' next one lies.
    struct Later {
        bool found = false;
        int64_t start = 0;
    };

    // One occurrence of the event at start; false once the series has given
    // all it may. One after the window is kept in *later if it is the first.
    bool Add(const Event& e, int64_t start, size_t* given, Later* later) {
        if (start >= m_window.to) {
            if (!later->found || start < later->start) *later = {true, start};
            return true;
        }
        const int64_t end = EndOf(e, start);
        if (std::max(end, start + 1) <= m_window.from) return true;
        if (*given == kMaxOccurrencesPerSeries) return false;
        ++*given;
        Push(e, start, end, m_index);
        return true;
    }

    void AddLater(const Event& e, const Later& later) {
        if (later.found) Push(e, later.start, EndOf(e, later.start), m_index);
    }

    // The texts of the occurrences added next.
    void SetTexts(uint32_t index) { m_index = index; }

    // An override, wherever it moved its occurrence to.
    void Single(const Event& e) {
        size_t given = 0;
        Later later;
        Add(e, ToUnix(e.start), &given, &later);
        AddLater(e, later);
    }

    void Series(const Event& master, const std::vector<const Event*>& overrides, icalcomponent* calendar) {
        icalcomponent* c = master.component;
        std::set<int64_t> replaced, excluded;
        std::set<int64_t> excludedDays;  // DATE exclusions of a timed series
        for (const Event* o : overrides) replaced.insert(o->recurrenceId);
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY)) {
            icaltimetype t = Resolve(icalproperty_get_exdate(p), p, calendar);
            if (icaltime_is_null_time(t)) continue;
            if (t.is_date && !master.allDay) excludedDays.insert(LocalDay(ToUnix(t)));
            else excluded.insert(ToUnix(t));
        }
        auto live = [&](int64_t start) {
            return !replaced.count(start) && !excluded.count(start) &&
                   (excludedDays.empty() || !excludedDays.count(LocalDay(start)));
        };
        size_t given = 0;
        Later later;
        std::set<int64_t> seen;
        auto take = [&](int64_t start) {
            if (!seen.insert(start).second || !live(start)) return true;
            return Add(master, start, &given, &later);
        };

        const int64_t anchor = ToUnix(master.start);
        bool going = take(anchor);
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY); p && going;
             p = icalcomponent_get_next_property(c, ICAL_RDATE_PROPERTY)) {
            icaldatetimeperiodtype dp = icalproperty_get_rdate(p);
            icaltimetype t = Resolve(icaltime_is_null_time(dp.time) ? dp.period.start : dp.time, p, calendar);
            if (icaltime_is_null_time(t)) continue;
            if (master.allDay != (t.is_date != 0)) {
                // An RDATE of the other kind keeps the series' time of day.
                t.is_date = master.start.is_date;
                t.hour = master.start.hour;
                t.minute = master.start.minute;
                t.second = master.start.second;
                t.zone = master.start.zone;
            }
            going = take(ToUnix(t));
        }
        icalproperty* rrule = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY);
        if (going && rrule) Rule(master, icalproperty_get_rrule(rrule), take, later);
        AddLater(master, later);
    }

private:
    template <class Take>
    void Rule(const Event& master, icalrecurrencetype rule, const Take& take, const Later& later) {
        if (!Expandable(rule)) return;
        icalrecur_iterator* it = icalrecur_iterator_new(rule, master.start);
        if (!it) return;
        // Started a little before the window, less the event's length, so
        // that one under way when the window opens is found.
        const int64_t length = master.allDay ? int64_t(master.days) * 86400 : master.seconds;
        const int64_t from = m_window.from - length - 2 * 86400;
        if (rule.count == 0 && from > ToUnix(master.start)) icalrecur_iterator_set_start(it, AsAnchorTime(from, master.start));
        for (size_t step = 0; step < kMaxRuleSteps; ++step) {
            icaltimetype t = icalrecur_iterator_next(it);
            if (icaltime_is_null_time(t)) break;
            t.zone = master.start.zone;
            t.is_date = master.start.is_date;
            const int64_t start = ToUnix(t);
            if (!take(start)) break;
            // In order from here on: past the window, the first live one is enough.
            if (start >= m_window.to && later.found) break;
        }
        icalrecur_iterator_free(it);
    }

    static int64_t EndOf(const Event& e, int64_t start) {
        return e.allDay ? AllDayEnd(start, e.days) : start + e.seconds;
    }

    void Push(const Event& e, int64_t start, int64_t end, uint32_t index) {
        m_out->occurrences.push_back({start, end, index, e.allDay});
        m_out->longest = std::max(m_out->longest, end - start);
    }

    // Local midnight days later, on the calendar.
    static int64_t AllDayEnd(int64_t start, int days) {
        time_t when = static_cast<time_t>(start);
        struct tm local {};
        if (!localtime_r(&when, &local)) return start + int64_t(days) * 86400;
        return LocalToUnix(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday + days, 0, 0, 0);
    }

    CalendarWindow m_window;
    CalendarEvents* m_out;
    uint32_t m_index = 0;
};

// The VEVENTs of a parsed text: in a VCALENDAR, or in several (libical
// gathers more than one top-level component under one root).
void CollectEvents(icalcomponent* c, icalcomponent* calendar, std::vector<std::pair<icalcomponent*, icalcomponent*>>* out) {
    const icalcomponent_kind kind = icalcomponent_isa(c);
    if (kind == ICAL_VEVENT_COMPONENT) {
        out->push_back({c, calendar});
        return;
    }
    if (kind != ICAL_VCALENDAR_COMPONENT && kind != ICAL_XROOT_COMPONENT) return;
    icalcomponent* inner = kind == ICAL_VCALENDAR_COMPONENT ? c : calendar;
    for (icalcomponent* child = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); child;
         child = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
        CollectEvents(child, inner, out);
}

}  // namespace

CalendarEvents ReadCalendarEvents(std::string_view text, const CalendarWindow& window) {
    CalendarEvents out;
    out.calendar = text.find("BEGIN:VCALENDAR") != std::string_view::npos;
    if (!out.calendar) return out;
    const TextBounds bounds = MeasureText(text);
    if (bounds.longestLine > kMaxCalendarLineBytes || bounds.deepest > kMaxCalendarNesting) {
        out.oversized = true;
        return out;
    }
    const std::string terminated(text);
    ComponentPtr root(icalparser_parse_string(terminated.c_str()));
    if (!root) return out;
    std::vector<std::pair<icalcomponent*, icalcomponent*>> found;
    CollectEvents(root.get(), nullptr, &found);

    // A series is its master and the overrides of its UID.
    struct Series {
        const Event* master = nullptr;
        std::vector<const Event*> overrides;
    };
    std::vector<Event> events(found.size());
    std::vector<Series> series;
    std::unordered_map<std::string, size_t> seriesOf;
    std::vector<std::pair<size_t, icalcomponent*>> order;  // series and their calendar, in order of appearance
    for (size_t i = 0; i < found.size(); ++i) {
        if (!ReadEvent(found[i].first, found[i].second, &events[i])) {
            ++out.unreadable;
            continue;
        }
        std::string uid = Text(found[i].first, ICAL_UID_PROPERTY);
        size_t at = series.size();
        if (!uid.empty()) at = seriesOf.emplace(uid, series.size()).first->second;
        if (at == series.size()) {
            series.emplace_back();
            order.push_back({at, found[i].second});
        }
        if (events[i].hasRecurrenceId) series[at].overrides.push_back(&events[i]);
        else if (!series[at].master) series[at].master = &events[i];  // a second master of one UID is a duplicate
    }

    Expansion expansion(window, &out);
    auto addTexts = [&](icalcomponent* c) {
        out.events.push_back({Text(c, ICAL_UID_PROPERTY), Text(c, ICAL_SUMMARY_PROPERTY), Text(c, ICAL_LOCATION_PROPERTY)});
        return static_cast<uint32_t>(out.events.size() - 1);
    };
    for (const auto& [at, calendar] : order) {
        const Series& s = series[at];
        if (s.master && !IsCancelled(s.master->component)) {
            expansion.SetTexts(addTexts(s.master->component));
            expansion.Series(*s.master, s.overrides, calendar);
        }
        // An override is an occurrence of its own, wherever it moved to; one
        // without its master stands alone.
        for (const Event* o : s.overrides) {
            if (IsCancelled(o->component) || (s.master && IsCancelled(s.master->component))) continue;
            expansion.SetTexts(addTexts(o->component));
            expansion.Single(*o);
        }
    }
    std::sort(out.occurrences.begin(), out.occurrences.end(), [](const CalendarOccurrence& a, const CalendarOccurrence& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    return out;
}

}  // namespace hs
