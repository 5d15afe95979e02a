// One pass of the statistics thread (PollTasks: logon, the task folder, every
// item counted) over a store of 100,000 tasks in one .ics file.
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

constexpr int kTasks = 100000;

struct Store {
    std::string path;
    IPOutlookApp* app = nullptr;
    long stampNs = 0;

    Store() {
        path = hsbench::ScratchDir() + "/tasks.ics";
        if (!hsbench::WriteFile(path, hsbench::MakeTaskCalendar(kTasks))) return;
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
