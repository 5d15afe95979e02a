// The titles of the next tasks of each kind, beside the six counters: what the
// statistics thread gathers in the pass that counts, and what the painter
// shows. A pass publishes its lines whole, as one snapshot that never changes
// afterwards, so that a paint sees the lines of one pass only.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/types.h"

// The kinds of task a title may be asked of: the counters' kinds in their
// order, and the tasks of high priority that are not completed.
enum TaskKind : int32_t {
    TASKS_PENDING = 0,
    TASKS_COMPLETED,
    TASKS_OVERDUE,
    TASKS_DUE_TODAY,
    TASKS_DUE_TOMORROW,
    TASKS_DUE_YESTERDAY,
    TASKS_HIGH_PRIORITY,
};
inline constexpr int kTaskKindCount = 7;

// iCalendar's PRIORITY: 1 is the highest, 9 the lowest, 0 none; 1 to 4 are
// the high ones (RFC 5545, 3.8.1.9).
inline constexpr LONG kHighestLowPriority = 4;

struct TaskLine {
    std::u16string summary;
    DATE due = 0;
    LONG priority = 0;
    std::u16string uid;
    std::u16string file;  // empty when the store does not say
    bool operator==(const TaskLine&) const = default;
};

struct TaskTitles {
    // Per kind, its first lines in order: by due time, then by priority
    // (highest first, none last), then by summary.
    std::array<std::vector<TaskLine>, kTaskKindCount> lines;
    bool operator==(const TaskTitles&) const = default;
};

// Whether a comes before b among the lines of a kind.
bool TaskLineBefore(const TaskLine& a, const TaskLine& b);

// Keeps, per kind, the first `limit` lines of a pass in order, so that a
// store of any size costs at most limit lines per kind.
class TaskTitleCollector {
public:
    explicit TaskTitleCollector(size_t limit) : m_limit(limit) {}
    bool Wants(int kind, const TaskLine& line) const;
    void Add(int kind, const TaskLine& line);
    const TaskTitles& Titles() const { return m_titles; }

private:
    size_t m_limit;
    TaskTitles m_titles;
};

// Where the statistics thread publishes its titles and the painter reads
// them: the snapshot is swapped under a lock held only for the swap.
class TaskTitleBoard {
public:
    // How many lines per kind the layout shows (its highest index); 0 asks
    // for none, and the thread then gathers nothing.
    void SetLimit(size_t limit);
    size_t Limit() const;
    std::shared_ptr<const TaskTitles> Read() const;
    // Publishes the lines when they differ from those published; true then.
    bool Publish(const TaskTitles& fresh);
    void Clear();

private:
    mutable std::mutex m_lock;
    size_t m_limit = 0;
    std::shared_ptr<const TaskTitles> m_titles;
};
