// The benchmark program's entry: sets up a registry and data folder of its
// own, registers both plug-ins, runs the benchmarks (Google Benchmark's own
// report goes to stderr) and prints one table of figures to stdout: ours, the
// peer, and their ratio, both measured in this run on the same input.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>

#include "bench/suite/support.h"
#include "homescreen/registration.h"

namespace {

struct Measured {
    double value = NAN;  // the median of the repetitions
    double low = NAN;    // the smallest and largest of them: the spread
    double high = NAN;
    std::vector<double> values;
    std::string unit;
    std::string error;

    void Add(double v) {
        values.push_back(v);
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        value = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        low = sorted.front();
        high = sorted.back();
    }
};

// Forwards to the console reporter and keeps what each benchmark measured in
// each repetition (a time, or the value of a counter): the table gives their
// median and spread, never the luckiest repetition.
class TableReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Measured> measured;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.function_name;
            // One run may give several figures, each its own counter.
            for (const hsbench::Figure& figure : hsbench::Figures()) {
                const std::string prefix = std::string(figure.benchmark ? figure.benchmark : figure.name) + "/";
                if (name.rfind(prefix, 0) != 0) continue;
                const std::string key = std::string(figure.name) + "/" + name.substr(prefix.size());
                Measured& m = measured[key];
                m.unit = figure.counter ? figure.unit : "ms";
                // An error in any repetition stays in the table.
                if (run.error_occurred) {
                    m.error = run.error_message;
                    continue;
                }
                if (figure.counter) {
                    auto it = run.counters.find(figure.counter);
                    if (it != run.counters.end()) m.Add(it->second.value);
                } else {
                    m.Add(run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3);
                }
            }
        }
    }
};

std::string Format(const Measured& m) {
    if (!m.error.empty()) return "error";
    if (std::isnan(m.value)) return "-";
    char buf[64];
    if (m.unit == "KiB") std::snprintf(buf, sizeof buf, "%.0f KiB", m.value);
    else if (m.unit != "ms") std::snprintf(buf, sizeof buf, "%.2f %s", m.value, m.unit.c_str());
    else if (m.value < 0.1) std::snprintf(buf, sizeof buf, "%.2f us", m.value * 1e3);
    else std::snprintf(buf, sizeof buf, "%.3f ms", m.value);
    return buf;
}

// How far the repetitions lie around the median: the largest of them less
// the smallest, as a share of the median.
std::string Spread(const Measured& m) {
    if (!m.error.empty() || std::isnan(m.value) || m.values.size() < 2 || m.value == 0) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "±%.0f%%", 50 * (m.high - m.low) / std::fabs(m.value));
    return buf;
}

void PrintTable(const TableReporter& reporter) {
    std::printf("%-22s %14s %5s %14s %5s %9s  %-13s %s\n", "figure", "ours", "", "peer", "", "ratio", "goal",
                "peer is");
    for (const hsbench::Figure& f : hsbench::Figures()) {
        auto ours = reporter.measured.find(std::string(f.name) + "/ours");
        auto peer = reporter.measured.find(std::string(f.name) + "/peer");
        if (ours == reporter.measured.end() && peer == reporter.measured.end()) continue;
        Measured o = ours != reporter.measured.end() ? ours->second : Measured{};
        Measured p = peer != reporter.measured.end() ? peer->second : Measured{};
        char ratio[32] = "-", goal[32] = "-";
        bool haveRatio = o.error.empty() && p.error.empty() && !std::isnan(o.value) && !std::isnan(p.value) && p.value > 0;
        if (haveRatio) std::snprintf(ratio, sizeof ratio, o.value / p.value < 0.1 ? "%.4f" : "%.2f", o.value / p.value);
        if (f.goal > 0) {
            std::snprintf(goal, sizeof goal, "<= %g", f.goal);
            if (haveRatio) std::strncat(goal, o.value / p.value <= f.goal ? " met" : " MISSED", sizeof goal - std::strlen(goal) - 1);
        }
        std::printf("%-22s %14s %5s %14s %5s %9s  %-13s %s\n", f.name, Format(o).c_str(), Spread(o).c_str(),
                    Format(p).c_str(), Spread(p).c_str(), ratio, goal, f.peer);
        for (const Measured* m : {&o, &p})
            if (!m->error.empty()) std::printf("    %s: %s\n", m == &o ? "ours" : "peer", m->error.c_str());
    }
}

// Our own registry and data folder, so that the benchmarks neither read nor
// change the user's; the example's data folder holds its icons.
bool PrepareEnvironment() {
    const std::string& dir = hsbench::ScratchDir();
    setenv("HOMESCREEN_REGISTRY", (dir + "/registry").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
    setenv("HOMESCREEN_DATA", hsbench::SourcePath("examples/data").c_str(), 1);
    unsetenv("HOMESCREEN_TRACE");
    // No system bus: the example's power band finds no battery and hides, on
    // every machine alike.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir + "/no-system-bus").c_str(), 1);
    return homescreen::RegisterModules(
               {hsbench::BinPath("pennant.so"), hsbench::BinPath("gnomon.so"), hsbench::BinPath("power.so")}, false) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!PrepareEnvironment()) {
        std::fprintf(stderr, "hs_bench: cannot register the plug-ins in %s\n", hsbench::ScratchDir().c_str());
        return 1;
    }
    TableReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    hsbench::RunShutdown();
    PrintTable(reporter);
    return 0;
}
