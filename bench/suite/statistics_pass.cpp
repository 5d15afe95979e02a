// One pass of the statistics thread (PollTasks: logon, the task folder, every
// item counted) over a store of 10,000 tasks in one .ics file.
//   changed store:   each pass finds the file changed and reads it anew;
//                    the floor is libical alone parsing the same file.
//   unchanged store: each pass finds the file as it was; the peer is the
//                    full pass of a changed store.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libical/ical.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "bench/suite/support.h"
#include "platform/taskstore/task_store.h"
#include "tasks/statistics_thread.h"

namespace {

constexpr int kTasks = 10000;

// A year of tasks around today: due dates (DATE and UTC DATE-TIME), some
// without one, a quarter completed, a few cancelled.
std::string MakeStore() {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//homescreen//bench//EN\r\n";
    time_t now = time(nullptr);
    char line[160];
    for (int i = 0; i < kTasks; ++i) {
        time_t due = now + time_t((i % 365) - 182) * 86400;
        struct tm t;
        gmtime_r(&due, &t);
        text += "BEGIN:VTODO\r\n";
        std::snprintf(line, sizeof line, "UID:task-%05d@bench.homescreen\r\nDTSTAMP:20260101T000000Z\r\n", i);
        text += line;
        std::snprintf(line, sizeof line, "SUMMARY:Task number %d of the benchmark store\r\n", i);
        text += line;
        if (i % 7 == 3) {
            // no due date
        } else if (i % 2) {
            std::snprintf(line, sizeof line, "DUE;VALUE=DATE:%04d%02d%02d\r\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
            text += line;
        } else {
            std::snprintf(line, sizeof line, "DUE:%04d%02d%02dT%02d%02d00Z\r\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                          t.tm_hour, t.tm_min);
            text += line;
        }
        if (i % 4 == 0) text += "STATUS:COMPLETED\r\n";
        else if (i % 97 == 0) text += "STATUS:CANCELLED\r\n";
        else if (i % 5 == 0) text += "PERCENT-COMPLETE:40\r\n";
        text += "END:VTODO\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

struct Store {
    std::string path;
    IPOutlookApp* app = nullptr;
    long stampNs = 0;

    Store() {
        path = hsbench::ScratchDir() + "/tasks.ics";
        if (!hsbench::WriteFile(path, MakeStore())) return;
        hs::SetTaskStorePath(path.c_str());
        if (FAILED(hs::CreateTaskStoreApplication(nullptr, IID_IPOutlookApp, reinterpret_cast<void**>(&app)))) app = nullptr;
    }

    // A new modification time: the next logon reads the file again.
    void Touch() {
        struct timespec times[2];
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_nsec = (times[0].tv_nsec + ++stampNs) % 1000000000;
        times[1] = times[0];
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
};

Store& TheStore() {
    static Store store;
    return store;
}

bool Ready(benchmark::State& state) {
    if (!TheStore().app) {
        state.SkipWithError("no task store application object");
        return false;
    }
    hs::SetTaskStorePath(TheStore().path.c_str());  // other benchmarks may have pointed elsewhere
    return true;
}

void FullPasses(benchmark::State& state) {
    Store& store = TheStore();
    TaskStats stats{};
    const unsigned readsBefore = hs::TaskStoreReadCount();
    for (auto _ : state) {
        state.PauseTiming();
        store.Touch();
        state.ResumeTiming();
        if (PollTasks(store.app, &stats) != S_OK) {
            state.SkipWithError("PollTasks failed");
            break;
        }
    }
    if (hs::TaskStoreReadCount() - readsBefore < state.iterations()) state.SkipWithError("a pass did not read the store");
    state.counters["pending"] = stats.pending;
}

void BM_ChangedOurs(benchmark::State& state) {
    if (Ready(state)) FullPasses(state);
}

// The floor: the same file read and parsed by libical, its VTODOs walked for
// the status and the due date.
void BM_ChangedPeer(benchmark::State& state) {
    if (!Ready(state)) return;
    const std::string& path = TheStore().path;
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string text;
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
        std::fclose(f);
        icalcomponent* calendar = icalparser_parse_string(text.c_str());
        long pending = 0;
        for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VTODO_COMPONENT); c;
             c = icalcomponent_get_next_component(calendar, ICAL_VTODO_COMPONENT)) {
            icalproperty_status status = icalcomponent_get_status(c);
            struct icaltimetype due = icalcomponent_get_due(c);
            pending += status != ICAL_STATUS_COMPLETED && !icaltime_is_null_time(due);
        }
        benchmark::DoNotOptimize(pending);
        icalcomponent_free(calendar);
    }
}

void BM_UnchangedOurs(benchmark::State& state) {
    if (!Ready(state)) return;
    Store& store = TheStore();
    TaskStats stats{};
    store.Touch();
    PollTasks(store.app, &stats);  // the one read; every pass after it finds the file as it was
    const unsigned readsBefore = hs::TaskStoreReadCount();
    for (auto _ : state) {
        if (PollTasks(store.app, &stats) != S_OK) {
            state.SkipWithError("PollTasks failed");
            break;
        }
    }
    if (hs::TaskStoreReadCount() != readsBefore) state.SkipWithError("a pass over an unchanged store read it");
    state.counters["pending"] = stats.pending;
}

void BM_UnchangedPeer(benchmark::State& state) {
    if (Ready(state)) FullPasses(state);
}

}  // namespace

BENCHMARK(BM_ChangedOurs)->Name("stats_changed_store/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChangedPeer)->Name("stats_changed_store/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnchangedOurs)->Name("stats_unchanged_store/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnchangedPeer)->Name("stats_unchanged_store/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
