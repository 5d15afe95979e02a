// The host program as a whole process, on the example home screen:
//   render:      `homescreen render` to a PNG, against a process that only
//                loads the two plug-in modules and exits (start-up floor);
//   peak memory: `homescreen run` for a minute (HS_BENCH_RUN_SECONDS), its
//                resident set's high-water mark (VmHWM in /proc) read just
//                before SIGTERM ends it, against the load-only process's,
//                held loaded for a second and read the same way.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/suite/support.h"
#include "homescreen/layout.h"

namespace {

struct Commands {
    std::vector<std::string> render;
    std::vector<std::string> run;
    std::vector<std::string> loadOnly;
    std::string error;

    Commands() {
        const std::string dir = hsbench::ScratchDir();
        const std::string tasks = dir + "/process-tasks";
        const std::string layoutPath = hsbench::SourcePath("examples/home.xml");
        if (!hsbench::RunProcess({"/bin/bash", hsbench::SourcePath("examples/make_tasks.sh"), tasks})) {
            error = "examples/make_tasks.sh failed";
            return;
        }
        homescreen::Layout layout;
        homescreen::LayoutError failure;
        if (!homescreen::LoadLayout(layoutPath, &layout, &failure)) {
            error = failure.text;
            return;
        }
        if (layout.plugins.size() != 2) {
            error = "the example layout does not have two bands";
            return;
        }
        const std::string host = hsbench::BinPath("homescreen");
        render = {host, "render", layoutPath, "--tasks", tasks, "-o", dir + "/render.png"};
        run = {host, "run", layoutPath, "--tasks", tasks, "-o", dir + "/run.png"};
        loadOnly = {hsbench::BinPath("hs_bench_load_only"), hsbench::BinPath("pennant.so"), layout.plugins[0].clsidText,
                    hsbench::BinPath("gnomon.so"), layout.plugins[1].clsidText};
    }
};

const Commands& TheCommands() {
    static const Commands commands;
    return commands;
}

bool Ready(benchmark::State& state, const std::vector<std::string>& argv) {
    const Commands& c = TheCommands();
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return false;
    }
    if (!hsbench::RunProcess(argv)) {
        state.SkipWithError((argv[0] + " " + argv[1] + " did not succeed").c_str());
        return false;
    }
    return true;
}

void TimeProcess(benchmark::State& state, const std::vector<std::string>& argv) {
    if (!Ready(state, argv)) return;
    for (auto _ : state)
        if (!hsbench::RunProcess(argv)) {
            state.SkipWithError("the process failed");
            break;
        }
}

void BM_RenderOurs(benchmark::State& state) { TimeProcess(state, TheCommands().render); }
void BM_RenderPeer(benchmark::State& state) { TimeProcess(state, TheCommands().loadOnly); }

void BM_RunMemoryOurs(benchmark::State& state) {
    if (!Ready(state, TheCommands().render)) return;
    long peak = -1;
    for (auto _ : state) peak = hsbench::RunProcessFor(TheCommands().run, hsbench::LiveRunSeconds());
    if (peak < 0) state.SkipWithError("homescreen run did not keep running");
    state.counters["peak_kib"] = double(peak);
    state.counters["seconds"] = hsbench::LiveRunSeconds();
}

void BM_RunMemoryPeer(benchmark::State& state) {
    if (!Ready(state, TheCommands().loadOnly)) return;
    std::vector<std::string> held = TheCommands().loadOnly;
    held.push_back("--hold");
    long peak = -1;
    for (auto _ : state) peak = hsbench::RunProcessFor(held, 1.0);
    if (peak < 0) state.SkipWithError("the load-only process did not stay loaded");
    state.counters["peak_kib"] = double(peak);
}

}  // namespace

BENCHMARK(BM_RenderOurs)->Name("render_process/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPeer)->Name("render_process/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
// A minute's live run is measured once, whatever the repetitions asked.
BENCHMARK(BM_RunMemoryOurs)->Name("run_peak_memory/ours")->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RunMemoryPeer)->Name("run_peak_memory/peer")->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();
