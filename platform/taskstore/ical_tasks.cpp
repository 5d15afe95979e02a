#include "platform/taskstore/ical_tasks.h"

#include <libical/ical.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/wide_string.h"
#include "platform/com/automation.h"
#include "platform/taskstore/ical_scanner.h"
#include "platform/taskstore/internal/ole_dates.h"

namespace hs {
namespace {

// ---------------------------------------------------------------------------
// Splitting the text into top-level components.
//
// libical gives up on a whole calendar when one component inside it is not
// well formed (an unterminated VALARM loses every task of the file), so the
// text is first cut into its top-level components here, by their BEGIN and
// END lines, and each one is parsed on its own.

struct Chunk {
    std::string_view text;
    std::string_view kind;           // "VTODO", "VTIMEZONE", ... as written
    bool completedProperty = false;  // a COMPLETED line of the component itself
    bool recurrenceId = false;       // a RECURRENCE-ID line of the component itself
    std::string_view uid;            // its UID line's value, as written
};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// A content line's name runs up to its first ';' or ':'.
std::string_view LineName(std::string_view line) {
    size_t end = line.find_first_of(";:");
    return Trim(line.substr(0, end == std::string_view::npos ? line.size() : end));
}

std::string_view LineValue(std::string_view line) {
    size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string_view() : Trim(line.substr(colon + 1));
}

// Components that only ever appear directly in a calendar: one of these
// beginning inside another means the other was never ended.
bool IsTopLevelKind(std::string_view kind) {
    for (const char* k : {"VTODO", "VEVENT", "VJOURNAL", "VFREEBUSY", "VTIMEZONE", "VCALENDAR"})
        if (EqualsIgnoreCase(kind, k)) return true;
    return false;
}

// Takes the text line by line and hands over each top-level component as
// soon as its END line is there. It keeps the text of the open component
// only, so a large file is never held whole.
class ComponentSplitter {
public:
    explicit ComponentSplitter(std::function<void(const Chunk&)> onChunk) : m_onChunk(std::move(onChunk)) {}

    // One line with its line break (the last one of a text may have none).
    void Line(std::string_view line) {
        const bool continuation = !line.empty() && (line.front() == ' ' || line.front() == '\t');
        if (!m_open.empty()) Hold(line, continuation);
        if (line.empty() || continuation) return;
        std::string_view name = LineName(line);
        if (EqualsIgnoreCase(name, "BEGIN")) {
            std::string kind(LineValue(line));
            if (EqualsIgnoreCase(kind, "VCALENDAR")) calendar = true;
            if (m_open.empty()) {
                if (!EqualsIgnoreCase(kind, "VCALENDAR")) Start(line, kind);
            } else if (IsTopLevelKind(kind)) {
                // The open component never ended: it alone is lost.
                ++broken;
                if (EqualsIgnoreCase(kind, "VCALENDAR")) m_open.clear();
                else Start(line, kind);
            } else {
                m_open.push_back(std::move(kind));
            }
        } else if (EqualsIgnoreCase(name, "END")) {
            std::string_view kind = LineValue(line);
            if (m_open.empty()) return;  // END:VCALENDAR, or a stray END
            if (EqualsIgnoreCase(kind, m_open.back())) {
                m_open.pop_back();
                if (!m_open.empty()) return;
                if (m_oversized) {
                    ++oversized;
                    return;
                }
                if (m_broken) {
                    ++broken;
                    return;
                }
                Chunk chunk{m_text, m_kind, m_completedLine, m_recurrenceId, m_uid};
                m_onChunk(chunk);
            } else if (EqualsIgnoreCase(kind, m_open.front()) || EqualsIgnoreCase(kind, "VCALENDAR")) {
                m_open.clear();  // ends the component with something inside left open
                ++broken;
            } else {
                m_broken = true;
            }
        } else if (m_open.size() == 1) {
            if (EqualsIgnoreCase(name, "COMPLETED")) m_completedLine = true;
            else if (EqualsIgnoreCase(name, "RECURRENCE-ID")) m_recurrenceId = true;
            else if (EqualsIgnoreCase(name, "UID") && m_uid.empty()) m_uid = LineValue(line);
        }
    }

    // Every line of a text held whole.
    void Text(std::string_view text) {
        size_t pos = 0;
        while (pos < text.size()) {
            size_t nl = text.find('\n', pos);
            size_t lineEnd = nl == std::string_view::npos ? text.size() : nl + 1;
            Line(text.substr(pos, lineEnd - pos));
            pos = lineEnd;
        }
    }

    // Components lost to their BEGIN and END lines, with one the text ended
    // inside (a file cut short): that one is lost as surely as the others.
    size_t Broken() const { return broken + (m_open.empty() ? 0 : 1); }

    bool calendar = false;  // a BEGIN:VCALENDAR was seen
    size_t broken = 0;      // components lost to their BEGIN and END lines so far
    size_t oversized = 0;   // components skipped as beyond the bounds of one

private:
    // The open component's text, while it stays within the bounds; past
    // them the component is only followed to its END and then skipped.
    void Hold(std::string_view line, bool continuation) {
        m_lineBytes = continuation ? m_lineBytes + line.size() : line.size();
        if (!continuation) ++m_lines;
        if (m_oversized) return;
        if (m_lineBytes > kMaxICalendarLineBytes || m_lines > kMaxICalendarComponentLines) {
            m_oversized = true;
            std::string().swap(m_text);
            return;
        }
        m_text.append(line);
    }

    void Start(std::string_view line, std::string kind) {
        m_open.assign(1, kind);
        m_kind = std::move(kind);
        m_text.clear();
        m_lines = 0;
        m_oversized = false;
        Hold(line, false);
        m_broken = false;
        m_completedLine = false;
        m_recurrenceId = false;
        m_uid.clear();
    }

    std::function<void(const Chunk&)> m_onChunk;
    std::vector<std::string> m_open;  // the open chunk's component stack
    std::string m_text, m_kind, m_uid;
    bool m_broken = false;
    size_t m_lines = 0;      // content lines of the open component
    size_t m_lineBytes = 0;  // of its current content line, unfolded
    bool m_oversized = false;
    bool m_completedLine = false;
    bool m_recurrenceId = false;
};

struct ComponentDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

ComponentPtr ParseChunk(const Chunk& chunk, icalcomponent_kind expected) {
    // The splitter's text is a std::string: its data is terminated.
    ComponentPtr c(icalparser_parse_string(chunk.text.data()));
    if (c && icalcomponent_isa(c.get()) != expected) c.reset();
    return c;
}

// ---------------------------------------------------------------------------
// Time zones and dates.

class ZoneTable {
    struct ZoneDeleter {
        void operator()(icaltimezone* zone) const { icaltimezone_free(zone, 1); }
    };

public:
    ZoneTable() = default;
    ZoneTable(const ZoneTable&) = delete;
    ZoneTable& operator=(const ZoneTable&) = delete;
    ~ZoneTable() {
        for (auto& [id, zone] : m_own) icaltimezone_free(zone, 1);
    }

    // Takes the VTIMEZONE component over.
    void Add(ComponentPtr vtimezone) {
        icalproperty* idProp = icalcomponent_get_first_property(vtimezone.get(), ICAL_TZID_PROPERTY);
        const char* id = idProp ? icalproperty_get_tzid(idProp) : nullptr;
        if (!id || !*id || m_own.count(id)) return;
        std::unique_ptr<icaltimezone, ZoneDeleter> zone(icaltimezone_new());
        if (!zone) return;
        std::string key = id;
        if (!icaltimezone_set_component(zone.get(), vtimezone.get())) return;
        vtimezone.release();  // the zone owns it now
        icaltimezone*& slot = m_own[key];
        slot = zone.release();
    }

    // The file's own definition first, then the system's zone database.
    // Unknown names give null: the time is then read as floating.
    icaltimezone* Find(const char* tzid) const {
        if (!tzid || !*tzid) return nullptr;
        if (auto it = m_own.find(tzid); it != m_own.end()) return it->second;
        // The system's zones are looked up once per file and name: a file
        // of many tasks names the same few zones over and over.
        if (auto it = m_system.find(tzid); it != m_system.end()) return it->second;
        icaltimezone* z = icaltimezone_get_builtin_timezone_from_tzid(tzid);
        if (!z) z = icaltimezone_get_builtin_timezone(tzid);
        m_system.emplace(tzid, z);
        return z;
    }

private:
    std::map<std::string, icaltimezone*, std::less<>> m_own;
    mutable std::map<std::string, icaltimezone*, std::less<>> m_system;  // not owned
};

// A property's time with its zone resolved: UTC when written with Z (even
// when a TZID is given as well, as some clients do), the TZID's zone, or
// none (floating or DATE).
icaltimetype ResolveZone(icaltimetype t, icalproperty* prop, const ZoneTable& zones) {
    if (icaltime_is_null_time(t)) return t;
    if (t.is_date) {
        t.zone = nullptr;
    } else if (icaltime_is_utc(t)) {
        t.zone = icaltimezone_get_utc_timezone();
    } else {
        icalparameter* p = icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER);
        t.zone = p ? zones.Find(icalparameter_get_tzid(p)) : nullptr;
    }
    return t;
}

// A key that orders and matches occurrences and RECURRENCE-IDs: seconds,
// absolute for zoned times, of the written fields for floating ones.
int64_t TimeKey(const icaltimetype& t) {
    if (!t.is_date && t.zone) return static_cast<int64_t>(icaltime_as_timet_with_zone(t, t.zone));
    int64_t s = DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 86400;
    if (!t.is_date) s += t.hour * 3600 + t.minute * 60 + t.second;
    return s;
}

// The time as a local OLE Automation date.
DATE LocalOleDate(const icaltimetype& t) {
    if (icaltime_is_null_time(t)) return kNoTaskDate;
    if (t.is_date) return OleDate(t.year, t.month, t.day, 0, 0, 0);
    if (!t.zone) return OleDate(t.year, t.month, t.day, t.hour, t.minute, t.second);
    time_t when = icaltime_as_timet_with_zone(t, t.zone);
    struct tm local {};
    if (!localtime_r(&when, &local)) return kNoTaskDate;
    return OleDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// ---------------------------------------------------------------------------
// One VTODO component, read.

struct Todo {
    ComponentPtr component;
    bool completedLine = false;
    bool completed = false;
    bool cancelled = false;
    bool hasRecurrenceId = false;
    int64_t recurrenceKey = 0;
    icaltimetype due = icaltime_null_time();
    icaltimetype start = icaltime_null_time();
    bool hasDuration = false;
    icaldurationtype duration{};
};

std::string_view PropertyText(icalproperty* p) {
    if (!p) return {};
    // Text values are read in place; only other kinds are formatted.
    icalvalue* v = icalproperty_get_value(p);
    const char* s = v && icalvalue_isa(v) == ICAL_TEXT_VALUE ? icalvalue_get_text(v) : icalproperty_get_value_as_string(p);
    return s ? Trim(s) : std::string_view();
}

// STATUS as written: the enumerated values directly, anything else (a
// misspelt or lower-case value that libical keeps as an extension) as text.
std::string_view StatusText(icalproperty* p) {
    if (!p) return {};
    switch (icalproperty_get_status(p)) {
        case ICAL_STATUS_COMPLETED: return "COMPLETED";
        case ICAL_STATUS_CANCELLED: return "CANCELLED";
        case ICAL_STATUS_X:
        case ICAL_STATUS_NONE: return PropertyText(p);
        default: return "OTHER";
    }
}

icaltimetype FirstTime(icalcomponent* c, icalproperty_kind kind, const ZoneTable& zones) {
    icalproperty* p = icalcomponent_get_first_property(c, kind);
    if (!p) return icaltime_null_time();
    icalvalue* v = icalproperty_get_value(p);
    if (!v) return icaltime_null_time();
    icalvalue_kind vk = icalvalue_isa(v);
    if (vk != ICAL_DATE_VALUE && vk != ICAL_DATETIME_VALUE) return icaltime_null_time();
    icaltimetype t = vk == ICAL_DATE_VALUE ? icalvalue_get_date(v) : icalvalue_get_datetime(v);
    return ResolveZone(t, p, zones);
}

Todo ReadTodo(ComponentPtr c, bool completedLine, const ZoneTable& zones) {
    Todo t;
    icalcomponent* comp = c.get();
    std::string_view status = StatusText(icalcomponent_get_first_property(comp, ICAL_STATUS_PROPERTY));
    t.cancelled = EqualsIgnoreCase(status, "CANCELLED") || EqualsIgnoreCase(status, "CANCELED");
    icalproperty* percent = icalcomponent_get_first_property(comp, ICAL_PERCENTCOMPLETE_PROPERTY);
    t.completed = EqualsIgnoreCase(status, "COMPLETED") || completedLine ||
                  icalcomponent_get_first_property(comp, ICAL_COMPLETED_PROPERTY) != nullptr ||
                  (percent && icalproperty_get_percentcomplete(percent) >= 100);
    t.completedLine = completedLine;
    t.due = FirstTime(comp, ICAL_DUE_PROPERTY, zones);
    t.start = FirstTime(comp, ICAL_DTSTART_PROPERTY, zones);
    icaltimetype rid = FirstTime(comp, ICAL_RECURRENCEID_PROPERTY, zones);
    if (!icaltime_is_null_time(rid)) {
        t.hasRecurrenceId = true;
        t.recurrenceKey = TimeKey(rid);
    }
    if (icalproperty* d = icalcomponent_get_first_property(comp, ICAL_DURATION_PROPERTY)) {
        t.duration = icalproperty_get_duration(d);
        t.hasDuration = !icaldurationtype_is_null_duration(t.duration) && !icaldurationtype_is_bad_duration(t.duration);
    }
    t.component = std::move(c);
    return t;
}

// Due of an occurrence that starts at occ: the master's offset from start to
// due (or its DURATION) carried over, in the occurrence's own zone; the
// occurrence itself when the series is anchored on DUE. The offset is taken
// between instants, so a start and a due in different zones still agree.
icaltimetype OccurrenceDue(const Todo& master, const icaltimetype& occ, bool anchoredOnStart) {
    if (!anchoredOnStart) return occ;
    icaltimetype base = occ;
    if (base.is_date) base.hour = base.minute = base.second = 0;
    int64_t offset = 0;
    bool dateDue = base.is_date != 0;
    if (!icaltime_is_null_time(master.due)) {
        offset = TimeKey(master.due) - TimeKey(master.start);
        dateDue = master.due.is_date != 0;
    } else if (master.hasDuration) {
        offset = icaldurationtype_as_int(master.duration);
    } else {
        return icaltime_null_time();
    }
    if (offset < INT32_MIN || offset > INT32_MAX) return occ;  // dates centuries apart: keep the occurrence
    base.is_date = 0;
    icaltimetype due = icaltime_add(base, icaldurationtype_from_int(static_cast<int>(offset)));
    due.zone = occ.zone;
    due.is_date = dateDue;
    if (dateDue) due.hour = due.minute = due.second = 0;
    return due;
}

void FillTexts(TaskRecord& r, const Todo& master, const ZoneTable& zones) {
    icalcomponent* c = master.component.get();
    std::string categories;
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_CATEGORIES_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_CATEGORIES_PROPERTY)) {
        if (!categories.empty()) categories += ',';
        categories += PropertyText(p);
    }
    r.texts.Set(PropertyText(icalcomponent_get_first_property(c, ICAL_UID_PROPERTY)),
                PropertyText(icalcomponent_get_first_property(c, ICAL_SUMMARY_PROPERTY)), categories,
                PropertyText(icalcomponent_get_first_property(c, ICAL_DESCRIPTION_PROPERTY)));
    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_PRIORITY_PROPERTY))
        r.priority = icalproperty_get_priority(p);
    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_PERCENTCOMPLETE_PROPERTY))
        r.percent = std::clamp(icalproperty_get_percentcomplete(p), 0, 100);
    std::string_view cls = PropertyText(icalcomponent_get_first_property(c, ICAL_CLASS_PROPERTY));
    r.sensitivity = EqualsIgnoreCase(cls, "PRIVATE") ? 1 : EqualsIgnoreCase(cls, "CONFIDENTIAL") ? 2 : 0;
    r.reminder = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT) != nullptr;
    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_COMPLETED_PROPERTY)) {
        icaltimetype t = icalproperty_get_completed(p);
        r.dateCompleted = LocalOleDate(ResolveZone(t, p, zones));
    }
}

struct RecurrenceSet {
    std::vector<icaltimetype> rdates;  // sorted by key
    std::set<int64_t> exdates;
    bool hasRule = false;
    icalrecurrencetype rule{};
};

// A rule that repeats more often than daily but keeps only some days, months
// or weeks makes libical step through every second, minute or hour between
// two matches, and a rule that matches nothing (the 30th of February) makes
// it step for centuries: one line of a file would stall every pass. Task
// clients do not write such rules, so they are not expanded: the task counts
// once, as written.
bool Expandable(const icalrecurrencetype& r) {
    if (r.freq != ICAL_SECONDLY_RECURRENCE && r.freq != ICAL_MINUTELY_RECURRENCE && r.freq != ICAL_HOURLY_RECURRENCE)
        return true;
    for (const short* list : {r.by_day, r.by_month_day, r.by_year_day, r.by_week_no, r.by_month, r.by_set_pos})
        if (list[0] != ICAL_RECURRENCE_ARRAY_MAX) return false;
    return true;
}

RecurrenceSet ReadRecurrence(const Todo& master, const ZoneTable& zones, const icaltimetype& anchor) {
    RecurrenceSet set;
    icalcomponent* c = master.component.get();
    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY)) {
        set.rule = icalproperty_get_rrule(p);
        set.hasRule = set.rule.freq != ICAL_NO_RECURRENCE && Expandable(set.rule);
    }
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_RDATE_PROPERTY)) {
        icaldatetimeperiodtype dp = icalproperty_get_rdate(p);
        icaltimetype t = icaltime_is_null_time(dp.time) ? dp.period.start : dp.time;
        t = ResolveZone(t, p, zones);
        if (!icaltime_is_null_time(t)) set.rdates.push_back(t);
    }
    std::sort(set.rdates.begin(), set.rdates.end(),
              [](const icaltimetype& a, const icaltimetype& b) { return TimeKey(a) < TimeKey(b); });
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY)) {
        icaltimetype t = ResolveZone(icalproperty_get_exdate(p), p, zones);
        if (icaltime_is_null_time(t)) continue;
        // A DATE exclusion of a timed series excludes that day's occurrence.
        if (t.is_date && !anchor.is_date) {
            t.is_date = 0;
            t.hour = anchor.hour;
            t.minute = anchor.minute;
            t.second = anchor.second;
            t.zone = anchor.zone;
        }
        set.exdates.insert(TimeKey(t));
    }
    return set;
}

// Walks the occurrences of a recurring master in order: the anchor first (a
// DTSTART counts as the first occurrence even where the rule would not give
// it, RFC 5545 section 3.8.5.3), then the rule's later instances, merged with
// the RDATEs. The rule's iterator is made only when the walk goes past the
// anchor: in the usual case the first occurrence is still open and answers.
class OccurrenceWalk {
public:
    OccurrenceWalk(const RecurrenceSet& set, const icaltimetype& anchor)
        : m_set(set), m_anchor(anchor), m_anchorKey(TimeKey(anchor)), m_nextRule(anchor) {}
    OccurrenceWalk(const OccurrenceWalk&) = delete;
    OccurrenceWalk& operator=(const OccurrenceWalk&) = delete;
    ~OccurrenceWalk() {
        if (m_iterator) icalrecur_iterator_free(m_iterator);
    }

    bool Next(icaltimetype* out) {
        if (m_ruleTaken) {
            AdvanceRule();
            m_ruleTaken = false;
        }
        bool haveRule = !icaltime_is_null_time(m_nextRule);
        bool haveDate = m_rdate < m_set.rdates.size();
        if (!haveRule && !haveDate) return false;
        if (haveRule && haveDate) {
            int64_t a = TimeKey(m_nextRule), b = TimeKey(m_set.rdates[m_rdate]);
            if (b < a) {
                *out = m_set.rdates[m_rdate++];
                return true;
            }
            if (b == a) ++m_rdate;  // the same instant listed twice occurs once
        } else if (haveDate) {
            *out = m_set.rdates[m_rdate++];
            return true;
        }
        *out = m_nextRule;
        m_ruleTaken = true;
        return true;
    }

private:
    void AdvanceRule() {
        m_nextRule = icaltime_null_time();
        if (!m_set.hasRule) return;
        if (!m_iterator) m_iterator = icalrecur_iterator_new(m_set.rule, m_anchor);
        if (!m_iterator) return;
        // Instances come in increasing order from the anchor on, so at most
        // the first one repeats it.
        for (int guard = 0; guard < 4; ++guard) {
            icaltimetype t = icalrecur_iterator_next(m_iterator);
            if (icaltime_is_null_time(t)) return;
            t.zone = m_anchor.zone;
            t.is_date = m_anchor.is_date;
            if (TimeKey(t) > m_anchorKey) {
                m_nextRule = t;
                return;
            }
        }
    }

    const RecurrenceSet& m_set;
    icaltimetype m_anchor;
    int64_t m_anchorKey;
    icalrecur_iterator* m_iterator = nullptr;
    icaltimetype m_nextRule;
    bool m_ruleTaken = false;
    size_t m_rdate = 0;
};

// The fate of a task made of a master (may be null) and its overrides.
enum class Fate { Pending, Completed, LeftOut };

struct Outcome {
    Fate fate = Fate::Pending;
    icaltimetype due = icaltime_null_time();
    icaltimetype start = icaltime_null_time();
};

Outcome ResolveSeries(const Todo& master, const std::vector<const Todo*>& overrides, const ZoneTable& zones) {
    Outcome out;
    if (master.cancelled) return {Fate::LeftOut};
    if (master.completed) return {Fate::Completed, master.due, master.start};
    bool anchoredOnStart = !icaltime_is_null_time(master.start);
    icaltimetype anchor = anchoredOnStart ? master.start : master.due;
    RecurrenceSet set = ReadRecurrence(master, zones, anchor);
    if (icaltime_is_null_time(anchor) || (!set.hasRule && set.rdates.empty()))
        return {Fate::Pending, master.due, master.start};

    std::unordered_map<int64_t, const Todo*> byKey;
    for (const Todo* o : overrides) byKey.emplace(o->recurrenceKey, o);

    // Every occurrence skipped below is excluded or overridden, and each
    // exclusion or override skips at most one, so the first live occurrence
    // comes within this many steps even in a series with no end (RDATEs may
    // repeat an instant, hence their count too).
    const size_t limit = set.exdates.size() + overrides.size() + set.rdates.size() + 1;
    bool anyCompleted = false;
    icaltimetype occ;
    OccurrenceWalk walk(set, anchor);
    for (size_t step = 0; walk.Next(&occ); ++step) {
        if (step == limit) return {Fate::Pending, master.due, master.start};
        int64_t key = TimeKey(occ);
        if (set.exdates.count(key)) continue;
        auto it = byKey.find(key);
        if (it != byKey.end()) {
            const Todo& o = *it->second;
            if (o.cancelled) continue;
            if (o.completed) {
                anyCompleted = true;
                continue;
            }
            out.due = icaltime_is_null_time(o.due) ? OccurrenceDue(master, occ, anchoredOnStart) : o.due;
            out.start = icaltime_is_null_time(o.start) ? (anchoredOnStart ? occ : o.start) : o.start;
            return out;
        }
        out.due = OccurrenceDue(master, occ, anchoredOnStart);
        out.start = anchoredOnStart ? occ : icaltime_null_time();
        return out;
    }
    // The series ended with nothing left to do.
    return {anyCompleted ? Fate::Completed : Fate::LeftOut, master.due, master.start};
}

// Overrides whose master is missing: the task is what they say together, due
// at the earliest of those still open.
Outcome ResolveOrphans(const std::vector<const Todo*>& overrides) {
    Outcome out{Fate::LeftOut};
    bool anyCompleted = false;
    int64_t best = 0;
    for (const Todo* o : overrides) {
        if (o->cancelled) continue;
        if (o->completed) {
            anyCompleted = true;
            continue;
        }
        int64_t key = icaltime_is_null_time(o->due) ? INT64_MAX : TimeKey(o->due);
        if (out.fate != Fate::Pending || key < best) {
            out = {Fate::Pending, o->due, o->start};
            best = key;
        }
    }
    if (out.fate != Fate::Pending && anyCompleted) out.fate = Fate::Completed;
    return out;
}

// The reading of one calendar, in two passes over its lines so that no more
// than one component is held at a time: the first notes the time zones and
// which UIDs come more than once; the second turns each component into its
// task at once, keeping only those of UIDs that come several times (a series
// and its overrides) until the end.
class CalendarReader {
public:
    // Feeds every line of the calendar to the splitter; false when the
    // text could not be read.
    using Pass = std::function<bool(ComponentSplitter&)>;

    explicit CalendarReader(ICalendarReading reading) : m_reading(reading) {}

    bool Read(const Pass& pass, std::vector<TaskRecord>* out, ICalendarReport* report) {
        std::vector<uint64_t> uidHashes;
        std::vector<std::string> zoneTexts;
        size_t todos = 0;
        ComponentSplitter first([&](const Chunk& chunk) {
            if (EqualsIgnoreCase(chunk.kind, "VTIMEZONE")) {
                zoneTexts.emplace_back(chunk.text);
            } else if (EqualsIgnoreCase(chunk.kind, "VTODO")) {
                ++todos;
                if (!chunk.uid.empty()) uidHashes.push_back(Hash(chunk.uid));
            }
        });
        if (!pass(first)) return false;
        for (const std::string& text : zoneTexts) {
            Chunk zone{text, "VTIMEZONE"};
            if (ComponentPtr c = ParseChunk(zone, ICAL_VTIMEZONE_COMPONENT)) m_zones.Add(std::move(c));
        }
        zoneTexts.clear();
        // A hash that comes twice marks its UID as grouped; two UIDs of one
        // hash are grouped needlessly, which costs memory, not correctness.
        std::sort(uidHashes.begin(), uidHashes.end());
        for (size_t i = 1; i < uidHashes.size(); ++i)
            if (uidHashes[i] == uidHashes[i - 1]) m_repeated.insert(uidHashes[i]);
        uidHashes = {};

        // Grown once: doubling a vector of many records would hold the old
        // and the new one at the same time.
        m_records.reserve(todos);
        m_keep.reserve(todos);
        ComponentSplitter second([&](const Chunk& chunk) { Take(chunk); });
        if (!pass(second)) return false;
        Finish();
        if (report) {
            report->calendar = second.calendar;
            report->unreadable = second.Broken() + m_unreadable;
            report->oversized = second.oversized;
        }
        *out = std::move(m_records);
        return true;
    }

private:
    static uint64_t Hash(std::string_view s) { return std::hash<std::string_view>{}(s); }

    void Take(const Chunk& chunk) {
        if (!EqualsIgnoreCase(chunk.kind, "VTODO")) return;
        if (m_reading == ICalendarReading::ScannerFirst && TakePlain(chunk)) return;
        ComponentPtr c = ParseChunk(chunk, ICAL_VTODO_COMPONENT);
        if (!c) {
            ++m_unreadable;
            return;
        }
        std::string_view uid = PropertyText(icalcomponent_get_first_property(c.get(), ICAL_UID_PROPERTY));
        auto todo = std::make_unique<Todo>(ReadTodo(std::move(c), chunk.completedProperty, m_zones));
        if (!todo->hasRecurrenceId && (uid.empty() || !m_repeated.count(Hash(uid)))) {
            // Alone in the calendar: made into its task at once.
            Group single;
            single.master = todo.get();
            m_records.emplace_back();
            m_keep.push_back(Resolve(single, &m_records.back()));
            return;
        }
        auto [it, added] = m_groupOf.emplace(std::string(uid), m_groups.size());
        if (added || uid.empty()) {
            if (uid.empty()) it->second = m_groups.size();  // an override without a UID stands alone
            m_groups.emplace_back();
            m_groups.back().slot = m_records.size();
            m_records.emplace_back();
            m_keep.push_back(false);
        }
        Group& g = m_groups[it->second];
        if (todo->hasRecurrenceId) g.overrides.push_back(todo.get());
        else if (!g.master) g.master = todo.get();  // a second master of one UID is a duplicate: the first one holds
        else return;
        g.owned.push_back(std::move(todo));
    }

    // A plain component alone in the calendar, read without libical; false
    // when libical is to read it.
    bool TakePlain(const Chunk& chunk) {
        ScannedTodo plain;
        if (!ScanPlainTodo(chunk.text, &plain)) return false;
        const std::string_view uid = plain.record.texts.Uid();
        if (!uid.empty() && m_repeated.count(Hash(uid))) return false;  // one of a series: grouped below
        if (!plain.cancelled) {
            m_records.push_back(std::move(plain.record));
            m_keep.push_back(true);
        }
        return true;
    }

    struct Group {
        const Todo* master = nullptr;
        std::vector<const Todo*> overrides;
        std::vector<std::unique_ptr<Todo>> owned;
        size_t slot = 0;
    };

    // False when the task is left out (cancelled).
    bool Resolve(const Group& g, TaskRecord* r) {
        Outcome outcome = g.master ? ResolveSeries(*g.master, g.overrides, m_zones) : ResolveOrphans(g.overrides);
        if (outcome.fate == Fate::LeftOut) return false;
        const Todo& face = g.master ? *g.master : *g.overrides.front();
        FillTexts(*r, face, m_zones);
        r->completed = outcome.fate == Fate::Completed;
        r->due = LocalOleDate(outcome.due);
        r->start = LocalOleDate(outcome.start);
        r->components = static_cast<LONG>((g.master ? 1 : 0) + g.overrides.size());
        icalcomponent* c = face.component.get();
        r->recurring = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY) != nullptr ||
                       icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY) != nullptr;
        return true;
    }

    void Finish() {
        for (Group& g : m_groups) m_keep[g.slot] = Resolve(g, &m_records[g.slot]);
        m_groups.clear();
        size_t kept = 0;
        for (size_t i = 0; i < m_records.size(); ++i)
            if (m_keep[i]) {
                if (kept != i) m_records[kept] = std::move(m_records[i]);
                ++kept;
            }
        m_records.resize(kept);
    }

    ZoneTable m_zones;
    std::unordered_set<uint64_t> m_repeated;
    std::vector<TaskRecord> m_records;  // in the order of first appearance
    std::vector<bool> m_keep;
    std::vector<Group> m_groups;
    std::unordered_map<std::string, size_t> m_groupOf;
    size_t m_unreadable = 0;
    ICalendarReading m_reading;
};

}  // namespace

void TaskTexts::Set(std::string_view uid, std::string_view subject, std::string_view categories,
                    std::string_view body) {
    // Each part is a property of one component, which the reader bounds far
    // below 4 GiB; the offsets are checked all the same.
    const size_t total = uid.size() + subject.size() + categories.size() + body.size();
    if (total > UINT32_MAX) {
        Set({}, {}, {}, {});
        return;
    }
    m_all = total ? std::make_unique_for_overwrite<char[]>(total) : nullptr;
    char* at = m_all.get();
    for (std::string_view part : {uid, subject, categories, body}) {
        if (!part.empty()) std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    m_subjectAt = static_cast<uint32_t>(uid.size());
    m_categoriesAt = m_subjectAt + static_cast<uint32_t>(subject.size());
    m_bodyAt = m_categoriesAt + static_cast<uint32_t>(categories.size());
    m_size = static_cast<uint32_t>(total);
}

TaskTexts& TaskTexts::operator=(const TaskTexts& other) {
    if (this != &other) Set(other.Uid(), other.Subject(), other.Categories(), other.Body());
    return *this;
}

std::vector<TaskRecord> ReadTasksFromICalendar(std::string_view text, ICalendarReport* report) {
    return ReadTasksFromICalendar(text, report, ICalendarReading::ScannerFirst);
}

std::vector<TaskRecord> ReadTasksFromICalendar(std::string_view text, ICalendarReport* report,
                                               ICalendarReading reading) {
    std::vector<TaskRecord> records;
    CalendarReader reader(reading);
    reader.Read(
        [&](ComponentSplitter& splitter) {
            splitter.Text(text);
            return true;
        },
        &records, report);
    if (report) report->bytes = text.size();
    return records;
}

bool ReadTasksFromICalendarFile(int fd, int64_t maxBytes, std::vector<TaskRecord>* out, ICalendarReport* report,
                                std::string* error) {
    ICalendarReport local;
    if (!report) report = &local;
    report->bytes = 0;
    auto pass = [&](ComponentSplitter& splitter) {
        // Blocks of the file, cut into lines; a line longer than a block is
        // gathered up to one byte past the longest a component may hold:
        // that much already has it skipped, the rest of it is not kept.
        char block[65536];
        std::string line;
        int64_t offset = 0;
        for (;;) {
            const ssize_t got = pread(fd, block, sizeof block, offset);
            if (got < 0) {
                if (errno == EINTR) continue;
                *error = std::strerror(errno);
                return false;
            }
            if (got == 0) break;
            offset += got;
            if (offset > maxBytes) {
                *error = "larger than the limit of a store file";
                return false;
            }
            std::string_view rest(block, static_cast<size_t>(got));
            while (!rest.empty()) {
                const size_t nl = rest.find('\n');
                auto gather = [&line](std::string_view part) {
                    line.append(part.substr(0, std::min(part.size(), kMaxICalendarLineBytes + 1 - line.size())));
                };
                if (nl == std::string_view::npos) {
                    gather(rest);
                    break;
                }
                if (line.empty()) {
                    splitter.Line(rest.substr(0, nl + 1));
                } else {
                    gather(rest.substr(0, nl + 1));
                    splitter.Line(line);
                    line.clear();
                }
                rest.remove_prefix(nl + 1);
            }
        }
        if (!line.empty()) splitter.Line(line);
        report->bytes = static_cast<size_t>(offset);
        return true;
    };
    CalendarReader reader(ICalendarReading::ScannerFirst);
    return reader.Read(pass, out, report);
}

}  // namespace hs
