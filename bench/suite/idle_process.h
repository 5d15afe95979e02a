// A program measured while it idles: the CPU time its threads use and the
// high-water mark of its resident set over HS_BENCH_RUN_SECONDS, counted from
// a few seconds after its start. The programs that draw on a screen draw on
// one X server (Xvfb) that the suite starts for itself.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace hsbench {

struct Idle {
    double cpuMs = -1;
    long peakKib = -1;  // -1: the program did not keep running
};

Idle MeasureIdle(const std::vector<std::string>& argv);

// Programs measured side by side over one stretch, so that whatever else the
// machine does meanwhile falls on each alike: one Idle each, in their order.
std::vector<Idle> MeasureIdleTogether(const std::vector<std::vector<std::string>>& programs);

// How many times a pair of idle programs is measured side by side: each
// repetition of their rows reports one of these, so that the table's median
// and spread come from samples taken together, not one after the other.
inline constexpr int kIdleSamples = 3;

// The next of a row's samples, one for each repetition of its benchmark.
const Idle& NextSample(const std::vector<Idle>& samples, size_t* next);

// One measured program's figures as the benchmark's counters (cpu_ms,
// peak_kib, seconds), or `error` when the runs failed.
void ReportIdle(benchmark::State& state, const Idle& idle, const std::string& error);

// The example home screen and a store of tasks for the programs measured
// idle, with the X server up and one `render` done, so that they start as
// every start after the first does (the answers kept between runs, font
// matches and date formats, already there). `error` says what failed.
struct IdleExample {
    std::string host;    // the homescreen program
    std::string layout;  // examples/home.xml
    std::string tasks;
    std::string error;
};
IdleExample PrepareIdleExample(const std::string& name);

// The display of the suite's X server, DISPLAY pointed at it; empty when it
// does not start. Stopped at the end of the run.
const std::string& XDisplay();

}  // namespace hsbench
