// The task store as the live host follows it, and what reading it costs:
//   change latency: `homescreen run` over a store of 10,000 tasks, from a
//                   task file's rename into the store to the PNG's rename
//                   (the median of 15 changes), next to one full pass of the
//                   statistics thread over the same store (goal: at most
//                   100 ms whatever the pass takes); and the same for the
//                   store's one file of 100,000 tasks replaced whole;
//   render memory:  the peak resident set of `homescreen render` over one
//                   file of 100,000 tasks, next to the file's size;
//   idle run:       `homescreen run` of the example for the live-run time
//                   (HS_BENCH_RUN_SECONDS) with the 10,000-task store and
//                   nothing changing: PNG writes per minute (one, the clock's
//                   minute) and CPU per minute once the first count is shown,
//                   next to the same run over an empty store; and over the
//                   same tasks as a vdir (one file per task), next to the
//                   run over them in one file. The example's
//                   Internet Time is left out of the layout: its beat changes
//                   every 86.4 s and would add writes of its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "bench/suite/idle_process.h"
#include "bench/suite/support.h"
#include "tests/support/rename_watch.h"
#include "platform/taskstore/task_store.h"
#include "tasks/statistics_thread.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStoreTasks = 10000;
constexpr int kLargeFileTasks = 100000;
constexpr int kLatencySamples = 15;

// A store folder holding one calendar of `tasks` tasks (none for 0).
std::string MakeStoreFolder(const std::string& name, int tasks) {
    const std::string dir = hsbench::ScratchDir() + "/" + name;
    std::filesystem::create_directories(dir);
    if (tasks > 0) hsbench::WriteFile(dir + "/tasks.ics", hsbench::MakeTaskCalendar(tasks));
    return dir;
}

using hs_test::RenameWatch;

std::string TasksLayout() {
    const std::string path = hsbench::ScratchDir() + "/tasks-only.xml";
    hsbench::WriteFile(path,
                       "<home><scheme/><default/><plugin clsid='{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}' "
                       "height='20'><label><pendingTasks/></label></plugin></home>");
    return path;
}

// Median time from a change made to the store (change(i) readies it in a
// temporary file and gives the rename that makes it) to the PNG's rename.
void ChangeLatency(benchmark::State& state, const std::string& store,
                   const std::function<std::pair<std::string, std::string>(int)>& change) {
    const std::string out = store + ".png";
    RenameWatch watch(out);
    const pid_t host =
        hsbench::Spawn({hsbench::BinPath("homescreen"), "run", TasksLayout(), "--tasks", store, "-o", out});
    if (host < 0) {
        state.SkipWithError("homescreen run did not start");
        return;
    }
    // The first picture, which run paints with the first whole count.
    const bool started = watch.WaitFor(1, Clock::now() + std::chrono::seconds(60)) >= 1;
    std::vector<double> samples;
    for (auto _ : state) {
        samples.clear();
        for (int i = 0; started && i < kLatencySamples; ++i) {
            const auto [from, to] = change(i);
            const int before = watch.Count();
            const auto start = Clock::now();
            std::filesystem::rename(from, to);
            if (watch.WaitFor(before + 1, start + std::chrono::seconds(20)) <= before) break;
            samples.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (samples.size() < kLatencySamples) break;
        std::nth_element(samples.begin(), samples.begin() + kLatencySamples / 2, samples.end());
        state.SetIterationTime(samples[kLatencySamples / 2]);
    }
    hsbench::StopProcess(host);
    if (samples.size() < kLatencySamples) state.SkipWithError("a change never reached the picture");
}

// A small file of one to three tasks renamed into the store, its pending
// count different each time.
void BM_LatencyOurs(benchmark::State& state) {
    const std::string store = MakeStoreFolder("latency-store", kStoreTasks);
    ChangeLatency(state, store, [&](int i) {
        std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
        for (int t = 0; t <= i % 3; ++t) text += "BEGIN:VTODO\r\nUID:change-" + std::to_string(t) + "\r\nEND:VTODO\r\n";
        text += "END:VCALENDAR\r\n";
        hsbench::WriteFile(store + "/.change.tmp", text);
        return std::make_pair(store + "/.change.tmp", store + "/change.ics");
    });
}

// The store's one large file replaced as a sync tool replaces it, one more
// or one fewer task pending each time.
void BM_ReplaceLargeOurs(benchmark::State& state) {
    const std::string store = MakeStoreFolder("replace-store", kLargeFileTasks);
    const std::string base = hsbench::MakeTaskCalendar(kLargeFileTasks);
    const std::string end = "END:VCALENDAR\r\n";
    const std::string more = base.substr(0, base.size() - end.size()) +
                             "BEGIN:VTODO\r\nUID:one-more\r\nEND:VTODO\r\n" + end;
    ChangeLatency(state, store, [&](int i) {
        hsbench::WriteFile(store + "/.tasks.ics.tmp", i % 2 ? base : more);
        return std::make_pair(store + "/.tasks.ics.tmp", store + "/tasks.ics");
    });
}

// One pass of the statistics thread over a store of one file of so many
// tasks, the file changed before each.
void FullPass(benchmark::State& state, const std::string& store) {
    hs::SetTaskStorePath(store.c_str());
    IPOutlookApp* app = nullptr;
    if (FAILED(hs::CreateTaskStoreApplication(nullptr, IID_IPOutlookApp, reinterpret_cast<void**>(&app)))) {
        state.SkipWithError("no task store application object");
        return;
    }
    TaskStats stats{};
    long stamp = 0;
    for (auto _ : state) {
        hs::SetTaskStorePath(store.c_str());  // other benchmarks may have pointed elsewhere
        struct timespec times[2];
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_nsec = (times[0].tv_nsec + ++stamp) % 1000000000;
        times[1] = times[0];
        utimensat(AT_FDCWD, (store + "/tasks.ics").c_str(), times, 0);
        const auto start = Clock::now();
        if (PollTasks(app, &stats) != S_OK) {
            state.SkipWithError("PollTasks failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    app->Release();
}

void BM_ReplaceLargePeer(benchmark::State& state) { FullPass(state, MakeStoreFolder("replace-peer-store", kLargeFileTasks)); }

// One pass of the statistics thread over the same store, its file changed.
void BM_LatencyPeer(benchmark::State& state) { FullPass(state, MakeStoreFolder("latency-peer-store", kStoreTasks)); }

struct LargeFile {
    std::string folder;
    long kib = 0;
    LargeFile() {
        folder = MakeStoreFolder("large-store", kLargeFileTasks);
        struct stat st {};
        if (stat((folder + "/tasks.ics").c_str(), &st) == 0) kib = static_cast<long>(st.st_size / 1024);
    }
};

const LargeFile& TheLargeFile() {
    static const LargeFile file;
    return file;
}

void BM_RenderMemoryOurs(benchmark::State& state) {
    const LargeFile& file = TheLargeFile();
    long peak = -1;
    for (auto _ : state) {
        const pid_t pid = hsbench::Spawn({hsbench::BinPath("homescreen"), "render", TasksLayout(), "--tasks",
                                          file.folder, "-o", hsbench::ScratchDir() + "/large.png"});
        if (pid < 0) break;
        // The mark only rises: the last reading before the end is the peak.
        // (wait4's ru_maxrss would count this program's size: a spawned
        // child runs on its parent's memory until it executes.)
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            peak = std::max(peak, hsbench::ResidentHighWater(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) peak = -1;
    }
    if (peak < 0) state.SkipWithError("homescreen render over the large file failed");
    state.counters["peak_kib"] = double(peak);
}

void BM_RenderMemoryPeer(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(TheLargeFile().kib);
    state.counters["peak_kib"] = double(TheLargeFile().kib);
}

// The example layout without its Internet Time (see the top of the file).
std::string IdleLayout() {
    std::ifstream in(hsbench::SourcePath("examples/home.xml"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("<internetTime");
    if (at != std::string::npos) text.erase(at, text.find("/>", at) + 2 - at);
    const std::string path = hsbench::ScratchDir() + "/idle-layout.xml";
    hsbench::WriteFile(path, text);
    return path;
}

// Live runs of the example over the 10,000-task store and over an empty one,
// side by side over the same stretch (the live-run time), kIdleSamples times:
// a change of the minute, which repaints the clock, falls into both or into
// neither, whatever the length of the stretch.
struct IdleSample {
    double writesPerMin = -1, cpuMsPerMin = -1;
};

struct IdleRuns {
    std::vector<IdleSample> ours, peer;
    std::string error;

    // No store to run over: the rows say so.
    IdleRuns(const std::string& oursStore, const std::string& peerStore) {
        if (oursStore.empty() || peerStore.empty()) {
            error = "the store cannot be written";
            return;
        }
        const std::string layout = IdleLayout();
        const std::string stores[2] = {oursStore, peerStore};
        const std::string outs[2] = {oursStore + ".png", peerStore + ".png"};
        for (int k = 0; k < hsbench::kIdleSamples && error.empty(); ++k) {
            RenameWatch watches[2] = {RenameWatch(outs[0]), RenameWatch(outs[1])};
            pid_t hosts[2];
            for (int i = 0; i < 2; ++i)
                hosts[i] = hsbench::Spawn({hsbench::BinPath("homescreen"), "run", layout, "--tasks", stores[i], "-o", outs[i]});
            // Writes and CPU are counted from after the first picture and the
            // first count's on (the first count of an empty store changes no
            // pixel, so there may be one write only): reading the store at
            // start is not idling.
            for (RenameWatch& w : watches) w.WaitFor(1, Clock::now() + std::chrono::seconds(30));
            std::this_thread::sleep_for(std::chrono::seconds(5));
            int settled[2];
            double cpuAtStart[2];
            for (int i = 0; i < 2; ++i) {
                settled[i] = watches[i].Count();
                cpuAtStart[i] = hosts[i] < 0 ? -1 : hsbench::ThreadsCpuMs(hosts[i]);
            }
            const double seconds = hsbench::LiveRunSeconds();
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            IdleSample samples[2];
            for (int i = 0; i < 2; ++i) {
                const double cpuAtEnd = hosts[i] < 0 ? -1 : hsbench::ThreadsCpuMs(hosts[i]);
                if (hosts[i] >= 0) hsbench::StopProcess(hosts[i]);
                if (cpuAtStart[i] < 0 || cpuAtEnd < 0) {
                    error = "homescreen run did not keep running";
                    continue;
                }
                samples[i].writesPerMin = (watches[i].Count() - settled[i]) / (seconds / 60.0);
                samples[i].cpuMsPerMin = (cpuAtEnd - cpuAtStart[i]) / (seconds / 60.0);
            }
            ours.push_back(samples[0]);
            peer.push_back(samples[1]);
        }
    }
};

const IdleRuns& TheIdleRuns() {
    static const IdleRuns runs(MakeStoreFolder("idle-store", kStoreTasks), MakeStoreFolder("idle-empty-store", 0));
    return runs;
}

// The 10,000 tasks as a vdir (one file each) next to the same tasks in one file.
const IdleRuns& TheVdirIdleRuns() {
    static const IdleRuns runs = [] {
        const std::string vdir = hsbench::ScratchDir() + "/idle-vdir";
        if (!std::filesystem::exists(vdir) && !hsbench::MakeTaskVdir(vdir, kStoreTasks)) return IdleRuns("", "");
        return IdleRuns(vdir, MakeStoreFolder("idle-one-file", kStoreTasks));
    }();
    return runs;
}

void ReportIdleRun(benchmark::State& state, const IdleRuns& runs, const std::vector<IdleSample> IdleRuns::*which,
                   size_t* next) {
    for (auto _ : state) {
    }
    const std::vector<IdleSample>& samples = runs.*which;
    if (!runs.error.empty() || samples.empty()) {
        state.SkipWithError(runs.error.empty() ? "no live run" : runs.error.c_str());
        return;
    }
    const IdleSample& sample = samples[(*next)++ % samples.size()];
    state.counters["writes_per_min"] = sample.writesPerMin;
    state.counters["cpu_ms_per_min"] = sample.cpuMsPerMin;
}

void BM_IdleOurs(benchmark::State& state) {
    static size_t next = 0;
    ReportIdleRun(state, TheIdleRuns(), &IdleRuns::ours, &next);
}
void BM_IdlePeer(benchmark::State& state) {
    static size_t next = 0;
    ReportIdleRun(state, TheIdleRuns(), &IdleRuns::peer, &next);
}
void BM_IdleVdirOurs(benchmark::State& state) {
    static size_t next = 0;
    ReportIdleRun(state, TheVdirIdleRuns(), &IdleRuns::ours, &next);
}
void BM_IdleVdirPeer(benchmark::State& state) {
    static size_t next = 0;
    ReportIdleRun(state, TheVdirIdleRuns(), &IdleRuns::peer, &next);
}

}  // namespace

BENCHMARK(BM_LatencyOurs)
    ->Name("store_change_latency/ours")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatencyPeer)->Name("store_change_latency/peer")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceLargeOurs)
    ->Name("store_replace_latency_100k/ours")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceLargePeer)
    ->Name("store_replace_latency_100k/peer")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderMemoryOurs)->Name("render_memory_100k/ours")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RenderMemoryPeer)->Name("render_memory_100k/peer")->Iterations(1);
// A repetition a sample: the two sides' samples were taken side by side.
BENCHMARK(BM_IdleOurs)->Name("idle_run/ours")->Iterations(1)->Repetitions(hsbench::kIdleSamples)->UseRealTime();
BENCHMARK(BM_IdlePeer)->Name("idle_run/peer")->Iterations(1)->Repetitions(hsbench::kIdleSamples)->UseRealTime();
BENCHMARK(BM_IdleVdirOurs)->Name("idle_run_vdir/ours")->Iterations(1)->Repetitions(hsbench::kIdleSamples)->UseRealTime();
BENCHMARK(BM_IdleVdirPeer)->Name("idle_run_vdir/peer")->Iterations(1)->Repetitions(hsbench::kIdleSamples)->UseRealTime();
