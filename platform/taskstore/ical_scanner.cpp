#include "platform/taskstore/ical_scanner.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/wide_string.h"
#include "platform/taskstore/internal/ole_dates.h"

namespace hs {
namespace {

bool IsFold(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// libical reads the component as a C string and finds lines by their line
// feeds: a NUL would cut its text short and a carriage return anywhere but
// before a line feed is read by rules of its own. Such a component is left
// to libical.
bool PlainBytes(std::string_view text) {
    if (std::memchr(text.data(), 0, text.size())) return false;
    for (size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', cr + 1))
        if (cr + 1 >= text.size() || text[cr + 1] != '\n') return false;
    return true;
}

// The logical lines of a component, folded lines joined: a line break
// followed by a blank continues the line, and the blank is dropped.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : m_rest(text) {}

    // False at the end of the text.
    bool Next(std::string_view* line) {
        if (m_rest.empty()) return false;
        m_folded = false;
        std::string_view first = TakePhysical();
        if (m_rest.empty() || !IsFold(m_rest.front())) {
            *line = first;
            return true;
        }
        m_folded = true;
        m_unfolded.assign(first);
        while (!m_rest.empty() && IsFold(m_rest.front())) m_unfolded.append(TakePhysical().substr(1));
        *line = m_unfolded;
        return true;
    }

    // The last line came from several: its text lasts until the next one.
    bool Folded() const { return m_folded; }

private:
    // One line without its break (CRLF or LF).
    std::string_view TakePhysical() {
        const size_t nl = m_rest.find('\n');
        std::string_view line = m_rest.substr(0, nl);
        m_rest.remove_prefix(nl == std::string_view::npos ? m_rest.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }

    std::string_view m_rest;
    std::string m_unfolded;  // the current line when it was folded
    bool m_folded = false;
};

struct ContentLine {
    std::string_view name;
    std::string_view params;  // from the first ';' up to the ':', empty when there are none
    std::string_view value;
};

// NAME[;PARAM...]:VALUE with an upper-case name. libical matches names in
// any case and reads quoted parameters, which may hold a ':': lines like
// that are not read here.
bool SplitLine(std::string_view line, ContentLine* out) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const size_t nameEnd = std::min(colon, line.find(';'));
    if (nameEnd == 0) return false;
    for (size_t i = 0; i < nameEnd; ++i) {
        const char c = line[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    out->name = line.substr(0, nameEnd);
    out->params = line.substr(nameEnd, colon - nameEnd);
    if (out->params.find('"') != std::string_view::npos) return false;
    out->value = line.substr(colon + 1);
    return true;
}

// A text value that reads the same unescaped: no backslash, no control
// characters; libical drops a property with an empty value.
bool PlainText(std::string_view value) {
    if (value.empty()) return false;
    for (unsigned char c : value)
        if (c == '\\' || (c < 0x20 && c != '\t') || c == 0x7f) return false;
    return true;
}

// An enumerated value (STATUS, CLASS): letters and hyphens.
bool PlainWord(std::string_view value) {
    if (value.empty()) return false;
    for (char c : value)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-')) return false;
    return true;
}

bool Digits(std::string_view s, size_t at, size_t count, int* out) {
    if (at > s.size() || count > s.size() - at) return false;
    int v = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    *out = v;
    return true;
}

// An integer of up to nine digits, without sign or blanks.
bool PlainInteger(std::string_view value, LONG* out) {
    int v = 0;
    if (value.empty() || value.size() > 9 || !Digits(value, 0, value.size(), &v)) return false;
    *out = v;
    return true;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// A date or time as written: YYYYMMDD, YYYYMMDDTHHMMSS, or the latter with
// Z for UTC. Fields out of their ranges are left to libical, which reads
// them by rules of its own.
struct WrittenTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool date = false;
    bool utc = false;
};

enum class TimeForms { DateOrTime, TimeOnly };

bool ParseTime(std::string_view params, std::string_view value, TimeForms forms, WrittenTime* t) {
    const bool valueDate = params == ";VALUE=DATE";
    const bool valueTime = params == ";VALUE=DATE-TIME";
    if (!params.empty() && !valueDate && !valueTime) return false;
    if (value.size() == 8) {
        if (valueTime || forms == TimeForms::TimeOnly) return false;
        t->date = true;
    } else if (value.size() == 15 || (value.size() == 16 && value[15] == 'Z')) {
        if (valueDate || value[8] != 'T') return false;
        t->utc = value.size() == 16;
        if (!Digits(value, 9, 2, &t->hour) || !Digits(value, 11, 2, &t->minute) || !Digits(value, 13, 2, &t->second))
            return false;
        if (t->hour > 23 || t->minute > 59 || t->second > 59) return false;
    } else {
        return false;
    }
    if (!Digits(value, 0, 4, &t->year) || !Digits(value, 4, 2, &t->month) || !Digits(value, 6, 2, &t->day))
        return false;
    // UTC times go through the C library's time_t; the range keeps them
    // where it and libical agree.
    const int minYear = t->utc ? 1970 : 1000;
    if (t->year < minYear || t->month < 1 || t->month > 12 || t->day < 1) return false;
    return t->day <= DaysInMonth(t->year, t->month);
}

DATE LocalDate(const WrittenTime& t) {
    if (t.date) return OleDate(t.year, t.month, t.day, 0, 0, 0);
    if (!t.utc) return OleDate(t.year, t.month, t.day, t.hour, t.minute, t.second);
    const time_t when = static_cast<time_t>(
        DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 86400 + t.hour * 3600 +
        t.minute * 60 + t.second);
    struct tm local {};
    if (!localtime_r(&when, &local)) return kNoTaskDate;
    return OleDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// libical gives each comma-separated category a property of its own, and
// the store joins them, each trimmed, with commas.
bool AppendCategories(std::string_view value, std::string* all) {
    if (!PlainText(value)) return false;
    for (;;) {
        const size_t comma = value.find(',');
        std::string_view one = TrimBlanks(value.substr(0, comma));
        if (one.empty()) return false;
        if (!all->empty()) *all += ',';
        all->append(one);
        if (comma == std::string_view::npos) return true;
        value.remove_prefix(comma + 1);
    }
}

// What one component says, gathered line by line; the first of each
// property counts, as libical's first-property look-ups give it.
class TodoScan {
public:
    // False when the line is beyond what this reader knows.
    bool Take(const ContentLine& line, bool folded) {
        m_transient = folded;
        const std::string_view name = line.name, value = line.value;
        if (name == "DUE")
            return First(m_haveDue) ? ParseTime(line.params, value, TimeForms::DateOrTime, &m_due) : true;
        if (name == "DTSTART")
            return First(m_haveStart) ? ParseTime(line.params, value, TimeForms::DateOrTime, &m_start) : true;
        if (name == "RRULE" || name == "RDATE" || name == "EXDATE" || name == "RECURRENCE-ID") return false;
        // The other properties read here take no parameters.
        const bool known = name == "UID" || name == "SUMMARY" || name == "DESCRIPTION" || name == "CATEGORIES" ||
                           name == "STATUS" || name == "CLASS" || name == "PRIORITY" || name == "PERCENT-COMPLETE" ||
                           name == "COMPLETED";
        if (!known) return true;
        if (!line.params.empty()) return false;
        if (name == "UID") return Text(m_uid, value, PlainText);
        if (name == "SUMMARY") return Text(m_summary, value, PlainText);
        if (name == "DESCRIPTION") return Text(m_description, value, PlainText);
        if (name == "CATEGORIES") return AppendCategories(value, &m_categories);
        if (name == "STATUS") return Text(m_status, value, PlainWord);
        if (name == "CLASS") return Text(m_class, value, PlainWord);
        if (name == "PRIORITY") return First(m_havePriority) ? PlainInteger(value, &m_priority) : true;
        if (name == "PERCENT-COMPLETE") return First(m_havePercent) ? PlainInteger(value, &m_percent) : true;
        // COMPLETED: its presence completes the task, whatever its value.
        return First(m_haveCompleted) ? ParseTime({}, value, TimeForms::TimeOnly, &m_completed) : true;
    }

    void Fill(ScannedTodo* out, bool reminder) const {
        TaskRecord& r = out->record;
        r.texts.Set(m_uid.value, m_summary.value, m_categories, m_description.value);
        r.due = m_haveDue ? LocalDate(m_due) : kNoTaskDate;
        r.start = m_haveStart ? LocalDate(m_start) : kNoTaskDate;
        r.dateCompleted = m_haveCompleted ? LocalDate(m_completed) : kNoTaskDate;
        r.priority = m_priority;
        r.percent = std::clamp(m_percent, 0, 100);
        r.sensitivity = EqualsIgnoreCase(m_class.value, "PRIVATE")        ? 1
                        : EqualsIgnoreCase(m_class.value, "CONFIDENTIAL") ? 2
                                                                          : 0;
        r.components = 1;
        r.recurring = false;
        r.reminder = reminder;
        r.completed =
            EqualsIgnoreCase(m_status.value, "COMPLETED") || m_haveCompleted || (m_havePercent && m_percent >= 100);
        out->cancelled = EqualsIgnoreCase(m_status.value, "CANCELLED") || EqualsIgnoreCase(m_status.value, "CANCELED");
    }

private:
    // A text property's first value: a view into the component's text, or
    // a copy when it comes from a folded line, which the next line reuses.
    struct TextField {
        bool seen = false;
        std::string_view value;
        std::string copy;
    };

    // True the first time: the property is to be read.
    static bool First(bool& seen) {
        if (seen) return false;
        seen = true;
        return true;
    }
    bool Text(TextField& field, std::string_view value, bool (*plain)(std::string_view)) {
        if (!First(field.seen)) return true;
        field.value = TrimBlanks(value);
        if (m_transient) field.value = field.copy.assign(field.value);
        return plain(field.value);
    }

    bool m_transient = false;  // the line being taken is a folded one
    TextField m_uid, m_summary, m_description, m_status, m_class;
    std::string m_categories;
    bool m_havePriority = false, m_havePercent = false;
    bool m_haveDue = false, m_haveStart = false, m_haveCompleted = false;
    LONG m_priority = 0, m_percent = 0;
    WrittenTime m_due, m_start, m_completed;
};

}  // namespace

bool ScanPlainTodo(std::string_view component, ScannedTodo* out) {
    if (!PlainBytes(component)) return false;
    LineCursor lines(component);
    std::string_view line;
    if (!lines.Next(&line) || line != "BEGIN:VTODO") return false;
    TodoScan scan;
    bool inAlarm = false, reminder = false, ended = false;
    while (lines.Next(&line)) {
        ContentLine content;
        if (ended || !SplitLine(line, &content)) return false;
        if (content.name == "BEGIN") {
            if (inAlarm || !content.params.empty() || content.value != "VALARM") return false;
            inAlarm = reminder = true;
        } else if (content.name == "END") {
            if (!content.params.empty()) return false;
            if (inAlarm && content.value == "VALARM")
                inAlarm = false;
            else if (!inAlarm && content.value == "VTODO")
                ended = true;
            else
                return false;
        } else if (!inAlarm && !scan.Take(content, lines.Folded())) {
            return false;
        }
    }
    if (!ended) return false;
    scan.Fill(out, reminder);
    return true;
}

}  // namespace hs
