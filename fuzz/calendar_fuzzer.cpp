// A calendar file: its events read and expanded over a window, then read
// through the calendar store and asked for the next appointment at a few
// times around the window.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/calendar/calendar_store.h"
#include "platform/taskstore/task_store.h"

namespace {

// 1 January 2027, 00:00 UTC, and a window of some weeks around it.
constexpr int64_t kNow = 1798761600;
constexpr int64_t kDay = 86400;

void AskAround(const hs::CalendarEvents& events) {
    for (int64_t offset : {-kDay, int64_t(0), 10 * kDay, 400 * kDay})
        hs::FindNextOccurrence(events.occurrences, events.longest, kNow + offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::Scratch();
    // The warnings about a file are the store's business, not the target's output.
    static const bool quiet = (hs::SetTaskStoreWarningHandler([](const std::string&, const std::string&) {}), true);
    (void)quiet;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    AskAround(hs::ReadCalendarEvents(text, {kNow - kDay, kNow + 40 * kDay}));

    static unsigned serial = 0;
    const std::string path = hs_fuzz::WriteScratchFile("events-" + std::to_string(serial++ % 2) + ".ics", data, size);
    hs::SetCalendarPaths({path});
    auto agenda = hs::ReadCalendars(kNow);
    hs::FindNextOccurrence(agenda->timed, agenda->longestTimed, kNow);
    hs::FindNextOccurrence(agenda->allDay, agenda->longestAllDay, kNow);
    return 0;
}
