// What the benchmarks share: the figures of the table (our benchmark and its
// peer), a scratch folder, the built programs, and child processes.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hsbench {

// One row of the table: `<name>/ours` and `<name>/peer` are its two
// benchmarks. A figure is a time per iteration, or with `counter` set the
// value of that user counter (peak memory).
struct Figure {
    const char* name;
    const char* peer;     // what the peer is, for the table's legend
    const char* counter;  // null: time
    double goal;          // ratio ours / peer to stay at or under; 0: none
    const char* unit = "KiB";         // of the counter
    const char* benchmark = nullptr;  // the benchmarks' name when not the figure's (two figures of one run)
};
const std::vector<Figure>& Figures();

// A folder of this run, removed at exit.
const std::string& ScratchDir();
std::string BinPath(const char* name);  // a built program or module
std::string SourcePath(const char* relative);

bool WriteFile(const std::string& path, const void* data, size_t size);
bool WriteFile(const std::string& path, const std::string& text);

// A calendar of this many tasks around today: due dates (DATE and UTC
// DATE-TIME), some without one, a quarter completed, a few cancelled.
std::string MakeTaskCalendar(int tasks);
// The same tasks as a vdir keeps them: the folder dir (made), one calendar
// file per task.
bool MakeTaskVdir(const std::string& dir, int tasks);

// Starts a program (stdout and stderr to /dev/null); its pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv);
// The high-water mark of a running process's resident set (VmHWM), in KiB,
// or -1.
long ResidentHighWater(pid_t pid);

// The CPU time of a running process's threads so far, in milliseconds (the
// scheduler's nanosecond figures, not the clock ticks of /proc/PID/stat), or
// -1. Threads that ended are not in it: it is meant for stretches in which
// the program starts and ends none.
double ThreadsCpuMs(pid_t pid);

// Runs a program to its end (stdout and stderr to /dev/null); false when it
// cannot start or does not exit 0. `usage` gets the child's resources.
bool RunProcess(const std::vector<std::string>& argv, struct rusage* usage = nullptr);
// Stops a running program with SIGTERM and reaps it; false when it had ended
// on its own before (it was not measured running) or cannot be reaped.
// `usage` gets its resources.
bool StopProcess(pid_t pid, struct rusage* usage = nullptr);
// Starts a program, lets it run for `seconds`, stops it with SIGTERM and
// reaps it; the child's peak resident set in KiB until then, or -1 (also
// when the program ended by itself before). `usage` gets its resources.
long RunProcessFor(const std::vector<std::string>& argv, double seconds, struct rusage* usage = nullptr);

// Work to do after the last benchmark and before exit, latest first (plug-in
// objects are released while their modules are still loaded).
void AtShutdown(std::function<void()> work);
void RunShutdown();

// Seconds the live run is measured for (HS_BENCH_RUN_SECONDS, default 30).
double LiveRunSeconds();

}  // namespace hsbench
