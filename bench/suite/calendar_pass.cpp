// One pass of the agenda thread's calendar part (the calendars looked at,
// changed files read and their recurrences expanded, the next appointment
// found) over a calendar of 10,000 events in one .ics file.
//   changed calendar:   each pass finds the file changed and reads it anew;
//                       the peer is the statistics thread's pass over a
//                       task file of the same size, changed each time.
//   unchanged calendar: each pass finds the file as it was and only looks
//                       up the next appointment; the peer is the full pass.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "bench/suite/support.h"
#include "platform/calendar/calendar_store.h"
#include "platform/taskstore/task_store.h"
#include "tasks/statistics_thread.h"

namespace {

constexpr int kEvents = 10000;

// A year of a busy calendar around today: single events at all hours (UTC,
// zoned and floating), all-day ones, and one in ten a series (weekly with
// BYDAY and an exclusion, daily until a date, monthly on the last Friday)
// with an override moved to another day.
std::string MakeEventCalendar(time_t now) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//homescreen//bench//EN\r\n";
    char line[512];
    for (int i = 0; i < kEvents; ++i) {
        const time_t when = now + time_t((i % 730) - 365) * 86400 + (i % 24) * 3600;
        struct tm t;
        gmtime_r(&when, &t);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d0000", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour);
        std::snprintf(line, sizeof line,
                      "BEGIN:VEVENT\r\nUID:event-%05d@bench.homescreen\r\nDTSTAMP:20260101T000000Z\r\n"
                      "SUMMARY:Event number %d of the benchmark calendar\r\nLOCATION:Room %d\r\n",
                      i, i, i % 40);
        text += line;
        switch (i % 10) {
            case 0:
                std::snprintf(line, sizeof line,
                              "DTSTART;TZID=Europe/Berlin:%s\r\nDURATION:PT1H\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,TH\r\n"
                              "EXDATE;TZID=Europe/Berlin:%s\r\nEND:VEVENT\r\n"
                              "BEGIN:VEVENT\r\nUID:event-%05d@bench.homescreen\r\nRECURRENCE-ID;TZID=Europe/Berlin:%s\r\n"
                              "SUMMARY:Moved\r\nDTSTART;TZID=Europe/Berlin:%s\r\nDURATION:PT1H\r\n",
                              stamp, stamp, i, stamp, stamp);
                break;
            case 1: std::snprintf(line, sizeof line, "DTSTART:%s\r\nDURATION:PT30M\r\nRRULE:FREQ=DAILY;COUNT=30\r\n", stamp); break;
            case 2:
                std::snprintf(line, sizeof line, "DTSTART:%sZ\r\nDURATION:PT1H\r\nRRULE:FREQ=MONTHLY;BYDAY=-1FR\r\n", stamp);
                break;
            case 3:
            case 4:
                std::snprintf(line, sizeof line, "DTSTART;VALUE=DATE:%.8s\r\nDTEND;VALUE=DATE:%.8s\r\n", stamp, stamp);
                break;
            case 5: std::snprintf(line, sizeof line, "DTSTART;TZID=America/New_York:%s\r\nDURATION:PT45M\r\n", stamp); break;
            default: std::snprintf(line, sizeof line, "DTSTART:%sZ\r\nDTEND:%sZ\r\n", stamp, stamp); break;
        }
        text += line;
        text += "END:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

void Touch(const std::string& path, long* serial) {
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_nsec = (times[0].tv_nsec + ++*serial) % 1000000000;
    times[1] = times[0];
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

struct Stores {
    std::string calendar, tasks;
    IPOutlookApp* app = nullptr;
    long serial = 0;
    int64_t now = time(nullptr);

    Stores() {
        calendar = hsbench::ScratchDir() + "/events.ics";
        tasks = hsbench::ScratchDir() + "/same-size-tasks.ics";
        const std::string events = MakeEventCalendar(static_cast<time_t>(now));
        // As many tasks as make a file of the same size.
        int count = kEvents;
        std::string todos = hsbench::MakeTaskCalendar(count);
        while (todos.size() < events.size()) todos = hsbench::MakeTaskCalendar(count += count / 10 + 1);
        if (!hsbench::WriteFile(calendar, events) || !hsbench::WriteFile(tasks, todos)) return;
        if (FAILED(hs::CreateTaskStoreApplication(nullptr, IID_IPOutlookApp, reinterpret_cast<void**>(&app)))) app = nullptr;
    }
};

Stores& TheStores() {
    static Stores stores;
    return stores;
}

bool Ready(benchmark::State& state) {
    if (!TheStores().app) {
        state.SkipWithError("no task store application object");
        return false;
    }
    hs::SetCalendarPaths({TheStores().calendar});
    return true;
}

// The calendar part of a pass: the look at the files, then the lookup.
int64_t CalendarPass(int64_t now) {
    auto agenda = hs::ReadCalendars(now);
    const hs::NextOccurrence next = hs::FindNextOccurrence(agenda->timed, agenda->longestTimed, now);
    const hs::NextOccurrence allDay = hs::FindNextOccurrence(agenda->allDay, agenda->longestAllDay, now);
    return next.index + next.overlapping + allDay.index;
}

void ChangedPasses(benchmark::State& state) {
    Stores& s = TheStores();
    const unsigned readsBefore = hs::CalendarReadCount();
    for (auto _ : state) {
        state.PauseTiming();
        Touch(s.calendar, &s.serial);
        state.ResumeTiming();
        benchmark::DoNotOptimize(CalendarPass(s.now));
    }
    if (hs::CalendarReadCount() - readsBefore < state.iterations()) state.SkipWithError("a pass did not read the calendar");
    state.counters["timed"] = double(hs::ReadCalendars(s.now)->timed.size());
}

void BM_ChangedOurs(benchmark::State& state) {
    if (Ready(state)) ChangedPasses(state);
}

void BM_ChangedPeer(benchmark::State& state) {
    if (!Ready(state)) return;
    Stores& s = TheStores();
    hs::SetTaskStorePath(s.tasks.c_str());
    TaskStats stats{};
    for (auto _ : state) {
        state.PauseTiming();
        Touch(s.tasks, &s.serial);
        state.ResumeTiming();
        if (PollTasks(s.app, &stats) != S_OK) {
            state.SkipWithError("PollTasks failed");
            break;
        }
    }
    state.counters["tasks"] = stats.pending + stats.completed;
}

void BM_UnchangedOurs(benchmark::State& state) {
    if (!Ready(state)) return;
    Stores& s = TheStores();
    Touch(s.calendar, &s.serial);
    CalendarPass(s.now);  // the one read; every pass after it finds the file as it was
    const unsigned readsBefore = hs::CalendarReadCount();
    // The clock moves on between passes, within the hour.
    int64_t tick = 0;
    for (auto _ : state) benchmark::DoNotOptimize(CalendarPass(s.now + (tick++ % 3600)));
    if (hs::CalendarReadCount() != readsBefore) state.SkipWithError("a pass over an unchanged calendar read it");
}

void BM_UnchangedPeer(benchmark::State& state) {
    if (Ready(state)) ChangedPasses(state);
}

}  // namespace

BENCHMARK(BM_ChangedOurs)->Name("calendar_changed_store/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChangedPeer)->Name("calendar_changed_store/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnchangedOurs)->Name("calendar_unchanged_store/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnchangedPeer)->Name("calendar_unchanged_store/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
