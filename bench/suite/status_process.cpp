// `status --follow` idle on the example home screen, against `run` idle on
// the same (nothing changing but the clock), each for HS_BENCH_RUN_SECONDS
// after a few seconds to settle: the CPU time the process used meanwhile
// and the high-water mark of its resident set. Both are the one live loop;
// status prints a line only when a band's field changes.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/suite/idle_process.h"
#include "bench/suite/support.h"

namespace {

struct Runs {
    hsbench::Idle status, run;
    std::string error;

    Runs() {
        const hsbench::IdleExample example = hsbench::PrepareIdleExample("status");
        if (!example.error.empty()) {
            error = example.error;
            return;
        }
        const std::string& host = example.host;
        status = hsbench::MeasureIdle({host, "status", example.layout, "--tasks", example.tasks, "--follow",
                                       "--format", "waybar"});
        run = hsbench::MeasureIdle(
            {host, "run", example.layout, "--tasks", example.tasks, "-o", hsbench::ScratchDir() + "/status-run.png"});
        if (status.peakKib < 0) error = "homescreen status --follow did not keep running";
        if (run.peakKib < 0) error = "homescreen run did not keep running";
    }
};

const Runs& TheRuns() {
    static const Runs runs;
    return runs;
}

void BM_StatusOurs(benchmark::State& state) { hsbench::ReportIdle(state, TheRuns().status, TheRuns().error); }
void BM_StatusPeer(benchmark::State& state) { hsbench::ReportIdle(state, TheRuns().run, TheRuns().error); }

}  // namespace

BENCHMARK(BM_StatusOurs)->Name("status_idle_cpu/ours")->Iterations(1)->UseRealTime();
BENCHMARK(BM_StatusPeer)->Name("status_idle_cpu/peer")->Iterations(1)->UseRealTime();
