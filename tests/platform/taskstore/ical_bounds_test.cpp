// A component's reading is bounded so that its cost follows its size: a
// content line longer than the limit (unfolded), or more lines than the
// limit, and the component is skipped whole, its neighbours read as usual.
#include <gtest/gtest.h>

#include <string>

#include "platform/taskstore/ical_tasks.h"

namespace {

std::string Todo(const std::string& uid, const std::string& lines) {
    return "BEGIN:VTODO\r\nUID:" + uid + "\r\n" + lines + "END:VTODO\r\n";
}

// A SUMMARY line of exactly `bytes`, its CRLF included.
std::string SummaryOf(size_t bytes) { return "SUMMARY:" + std::string(bytes - 10, 'x') + "\r\n"; }

// `bytes` in one content line folded into lines of 70.
std::string FoldedSummaryOf(size_t bytes) {
    std::string line = "SUMMARY:";
    while (line.size() + 2 < bytes) line += line.size() % 72 == 70 ? "\r\n " : "x";
    return line + "\r\n";
}

// `count` lines in all for a Todo(): BEGIN, UID, END and these.
std::string PropertiesFor(size_t count) {
    std::string lines;
    for (size_t i = 3; i < count; ++i) lines += "X-NOTE:" + std::to_string(i) + "\r\n";
    return lines;
}

TEST(ICalendarBounds, AComponentBeyondABoundIsSkippedWholeAndTheRestCounts) {
    struct Case {
        const char* name;
        std::string lines;
        bool read;
    };
    const size_t maxLine = hs::kMaxICalendarLineBytes, maxLines = hs::kMaxICalendarComponentLines;
    const Case cases[] = {
        {"line at the limit", SummaryOf(maxLine), true},
        {"line past the limit", SummaryOf(maxLine + 1), false},
        {"folded line past the limit", FoldedSummaryOf(maxLine + 100), false},
        {"16 MiB line", SummaryOf(size_t(16) << 20), false},
        {"lines at the limit", PropertiesFor(maxLines), true},
        {"lines past the limit", PropertiesFor(maxLines + 1), false},
    };
    for (const Case& c : cases) {
        const std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + Todo("before", "") + Todo("big", c.lines) +
                                 Todo("after", "") + "END:VCALENDAR\r\n";
        hs::ICalendarReport report;
        const std::vector<hs::TaskRecord> tasks = hs::ReadTasksFromICalendar(text, &report);
        EXPECT_EQ(tasks.size(), c.read ? 3u : 2u) << c.name;
        EXPECT_EQ(report.oversized, c.read ? 0u : 1u) << c.name;
        EXPECT_EQ(report.unreadable, 0u) << c.name;
    }
}

}  // namespace
