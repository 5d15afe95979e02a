// `show --desktop` idle on the example home screen against conky, the
// usual desktop widget of X, showing a clock and three lines of text, in the
// same X server (the suite's Xvfb), the two side by side, kIdleSamples times:
// the CPU time each used over HS_BENCH_RUN_SECONDS after settling, and the
// high-water mark of each one's resident set.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/suite/idle_process.h"
#include "bench/suite/support.h"

namespace {

// A widget of conky's own window on the desktop, where ours is, redrawn
// every second as our clock band may be.
constexpr char kConkyConfig[] = R"(conky.config = {
    out_to_x = true, out_to_console = false, background = false,
    own_window = true, own_window_type = 'desktop', own_window_argb_visual = false,
    alignment = 'top_right', gap_x = 16, gap_y = 16, minimum_width = 240,
    double_buffer = true, use_xft = true, font = 'DejaVu Sans:size=10',
    update_interval = 1, total_run_times = 0,
}
conky.text = [[
${time %H:%M}
Tasks: 3 pending
2 due today, 1 tomorrow
1 overdue
]]
)";

struct Runs {
    std::vector<hsbench::Idle> widget, conky;  // sample k of each measured together
    std::string error;

    Runs() {
        const hsbench::IdleExample example = hsbench::PrepareIdleExample("desktop");
        if (!example.error.empty()) {
            error = example.error;
            return;
        }
        const std::string config = hsbench::ScratchDir() + "/conky.conf";
        if (!hsbench::WriteFile(config, kConkyConfig)) {
            error = "cannot write conky's configuration";
            return;
        }
        for (int k = 0; k < hsbench::kIdleSamples && error.empty(); ++k) {
            // Spawn takes a path; env finds conky on PATH and becomes it.
            const std::vector<hsbench::Idle> pair = hsbench::MeasureIdleTogether(
                {{example.host, "show", "--desktop", example.layout, "--tasks", example.tasks},
                 {"/usr/bin/env", "conky", "--config", config}});
            widget.push_back(pair[0]);
            conky.push_back(pair[1]);
            if (pair[0].peakKib < 0) error = "homescreen show --desktop did not keep running";
            if (pair[1].peakKib < 0) error = "conky did not keep running (is conky-std installed?)";
        }
    }
};

const Runs& TheRuns() {
    static const Runs runs;
    return runs;
}

void Report(benchmark::State& state, const std::vector<hsbench::Idle> Runs::*which) {
    static size_t next[2] = {0, 0};
    const Runs& runs = TheRuns();
    hsbench::ReportIdle(state, hsbench::NextSample(runs.*which, &next[which == &Runs::widget ? 0 : 1]), runs.error);
}

void BM_DesktopOurs(benchmark::State& state) { Report(state, &Runs::widget); }
void BM_DesktopPeer(benchmark::State& state) { Report(state, &Runs::conky); }

}  // namespace

// One benchmark a side gives both figures (desktop_idle_cpu, desktop_peak_memory).
BENCHMARK(BM_DesktopOurs)->Name("desktop_idle/ours")->Iterations(1)->Repetitions(hsbench::kIdleSamples)->UseRealTime();
BENCHMARK(BM_DesktopPeer)->Name("desktop_idle/peer")->Iterations(1)->Repetitions(hsbench::kIdleSamples)->UseRealTime();
