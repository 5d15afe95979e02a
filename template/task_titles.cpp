/*
 * Orders task lines, keeps the best few per kind while a pass runs, and hands the finished set to
 * readers. The collector belongs to one pass and takes no lock. The board is shared between
 * threads: its limit and its snapshot pointer are touched under one mutex, and readers keep the
 * snapshot they took even after a newer one replaces it.
 */
#include "template/task_titles.h"

#include <algorithm>

namespace {

// A task without a priority comes after every task that has one.
LONG PriorityRank(LONG priority) { return priority >= 1 && priority <= 9 ? priority : 10; }

}  // namespace

bool TaskLineBefore(const TaskLine& a, const TaskLine& b) {
    if (a.due != b.due) return a.due < b.due;
    if (PriorityRank(a.priority) != PriorityRank(b.priority))
        return PriorityRank(a.priority) < PriorityRank(b.priority);
    return a.summary < b.summary;
}

// The zero limit is refused first because back() on an empty list would be undefined. In a full
// list, a line equal to the last one is not wanted.
bool TaskTitleCollector::Wants(int kind, const TaskLine& line) const {
    if (kind < 0 || kind >= kTaskKindCount || m_limit == 0) return false;
    const auto& lines = m_titles.lines[static_cast<size_t>(kind)];
    return lines.size() < m_limit || TaskLineBefore(line, lines.back());
}

void TaskTitleCollector::Add(int kind, const TaskLine& line) {
    if (!Wants(kind, line)) return;
    auto& lines = m_titles.lines[static_cast<size_t>(kind)];
    // Equal lines keep the order in which the store gives them.
    lines.insert(std::upper_bound(lines.begin(), lines.end(), line, TaskLineBefore), line);
    if (lines.size() > m_limit) lines.pop_back();
}

void TaskTitleBoard::SetLimit(size_t limit) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_limit = limit;
}

size_t TaskTitleBoard::Limit() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_limit;
}

std::shared_ptr<const TaskTitles> TaskTitleBoard::Read() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_titles;
}

// A null snapshot counts as empty titles, so publishing nothing over nothing returns false.
bool TaskTitleBoard::Publish(const TaskTitles& fresh) {
    std::shared_ptr<const TaskTitles> published = Read();
    if (published ? *published == fresh : fresh == TaskTitles{}) return false;
    // Made outside the lock: the painter never waits for a copy.
    auto made = std::make_shared<const TaskTitles>(fresh);
    std::lock_guard<std::mutex> hold(m_lock);
    m_titles = std::move(made);
    return true;
}

void TaskTitleBoard::Clear() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_titles.reset();
}
