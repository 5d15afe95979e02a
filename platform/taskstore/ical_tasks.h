// Reading tasks from iCalendar (RFC 5545) text: the VTODO components of one
// file, each task once (a master and its RECURRENCE-ID overrides merged), with
// its completion and its due date as the task store serves them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/taskstore/task_store.h"

namespace hs {

// The four texts of a task in one block of UTF-8: a store of many tasks
// keeps one allocation per task for them (none when all four are empty), and
// a record holds a pointer and three offsets, not four strings.
class TaskTexts {
public:
    TaskTexts() = default;
    TaskTexts(const TaskTexts& other) { *this = other; }
    TaskTexts(TaskTexts&&) noexcept = default;
    TaskTexts& operator=(const TaskTexts& other);
    TaskTexts& operator=(TaskTexts&&) noexcept = default;

    void Set(std::string_view uid, std::string_view subject, std::string_view categories, std::string_view body);
    std::string_view Uid() const { return Part(0, m_subjectAt); }  // empty when the component has none
    std::string_view Subject() const { return Part(m_subjectAt, m_categoriesAt); }
    std::string_view Categories() const { return Part(m_categoriesAt, m_bodyAt); }  // comma-separated
    std::string_view Body() const { return Part(m_bodyAt, m_size); }
    bool operator==(const TaskTexts& other) const {
        return Uid() == other.Uid() && Subject() == other.Subject() && Categories() == other.Categories() &&
               Body() == other.Body();
    }

private:
    std::string_view Part(uint32_t from, uint32_t to) const {
        return m_all ? std::string_view(m_all.get() + from, to - from) : std::string_view();
    }
    std::unique_ptr<char[]> m_all;
    uint32_t m_subjectAt = 0, m_categoriesAt = 0, m_bodyAt = 0, m_size = 0;
};

struct TaskRecord {
    TaskTexts texts;
    DATE due = kNoTaskDate;  // local time
    DATE start = kNoTaskDate;
    DATE dateCompleted = kNoTaskDate;
    LONG percent = 0;
    LONG priority = 0;
    LONG sensitivity = 0;
    LONG components = 1;  // master and overrides merged into this task
    bool completed = false;
    bool recurring = false;
    bool reminder = false;
    bool operator==(const TaskRecord&) const = default;
};

// Every task of one iCalendar text, in the order of first appearance.
// Cancelled tasks are left out. A component that is not well formed (an
// unterminated or mis-nested BEGIN/END, text libical cannot read) is skipped
// on its own; the rest of the text still counts. Tasks without a UID stand
// alone; several components with one UID make one task.
//
// Recurring tasks (RRULE or RDATE) take the due date of their first
// occurrence that is neither excluded (EXDATE), nor cancelled or completed
// by an override. A series whose every occurrence is completed is a completed
// task. A series with no end always has such an occurrence, however old: it
// stays pending, due at the first occurrence that nobody completed.
//
// Dates become OLE Automation dates in the process's local time zone (TZ):
// DATE values are local midnight, UTC and TZID times are converted (TZID
// through the text's VTIMEZONE, else the system's zone database; an unknown
// TZID is read as floating), floating times stay as written.
//
// A calendar is read a component at a time: only the components of UIDs
// that come more than once are held until its end.
//
// A component is read only within bounds, so that its cost follows its size:
// libical's parser takes time in the square of a content line's length and
// keeps every property it reads. A component with a longer (unfolded)
// content line, or with more lines, is skipped whole and not held.
inline constexpr size_t kMaxICalendarLineBytes = size_t(256) << 10;
inline constexpr size_t kMaxICalendarComponentLines = 10000;

struct ICalendarReport {
    bool calendar = false;  // it has a BEGIN:VCALENDAR line
    size_t unreadable = 0;  // components skipped as not well formed
    size_t oversized = 0;   // components skipped as beyond the bounds above
    size_t bytes = 0;
    bool operator==(const ICalendarReport&) const = default;
};
// Who reads each task: plain components our own scanner (ical_scanner.h),
// the rest libical, as the store reads; or libical alone, which the tests
// and the fuzzer hold the first against.
enum class ICalendarReading { ScannerFirst, LibicalOnly };
HS_EXPORT std::vector<TaskRecord> ReadTasksFromICalendar(std::string_view text, ICalendarReport* report,
                                                         ICalendarReading reading);
// The same with the store's own scanner first (the library keeps this
// signature for the programs built against it before the choice existed).
HS_EXPORT std::vector<TaskRecord> ReadTasksFromICalendar(std::string_view text, ICalendarReport* report = nullptr);

// The same, read from a file in blocks; false with *error when the file
// cannot be read or is longer than maxBytes.
bool ReadTasksFromICalendarFile(int fd, int64_t maxBytes, std::vector<TaskRecord>* out,
                                ICalendarReport* report, std::string* error);

}  // namespace hs
