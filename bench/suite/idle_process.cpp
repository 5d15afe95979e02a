/*
 * Runs programs side by side and takes each one's idle cost as the difference between two CPU
 * readings, plus a memory peak read just before it is stopped. PrepareIdleExample comes first: it
 * brings up the shared X server, fills a task store and hands back the paths for the command
 * lines. MeasureIdleTogether runs those, and ReportIdle turns a result into counters, with
 * NextSample choosing among several.
 */
#include "bench/suite/idle_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "bench/suite/support.h"

extern char** environ;

namespace hsbench {
namespace {

// The display number of a fresh Xvfb, stopped at the end of the run; empty
// when it does not start.
std::string StartXServerOnce() {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // With -displayfd the server picks a free display itself and writes its number and a newline
    // to descriptor 3, the pipe's write end.
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Unless the parent's copy is closed, a server that dies early gives no end of file, and the
    // read loop sits out its timeout.
    close(fds[1]);
    std::string number;
    // The 20 s limit applies to each byte, not to the whole number; "99\n" becomes ":99".
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (pid > 0 && poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // Registered even when no number arrived, so a server that hangs is still ended.
    if (pid > 0)
        AtShutdown([pid] {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        });
    return number.empty() ? std::string() : ":" + number;
}

// CPU is counted from a settling time after the start on: starting (the
// window system's libraries, the first count) is not idling.
constexpr double kSettleSeconds = 5;

}  // namespace

const std::string& XDisplay() {
    // The static runs this once: a failed start is remembered as empty and not tried again.
    static const std::string display = [] {
        std::string d = StartXServerOnce();
        if (!d.empty()) setenv("DISPLAY", d.c_str(), 1);
        return d;
    }();
    return display;
}

IdleExample PrepareIdleExample(const std::string& name) {
    IdleExample example;
    if (XDisplay().empty()) {
        example.error = "Xvfb did not start";
        return example;
    }
    const std::string dir = ScratchDir();
    example.tasks = dir + "/" + name + "-tasks";
    if (!RunProcess({"/bin/bash", SourcePath("examples/make_tasks.sh"), example.tasks})) {
        example.error = "examples/make_tasks.sh failed";
        return example;
    }
    example.host = BinPath("homescreen");
    example.layout = SourcePath("examples/home.xml");
    if (!RunProcess(
            {example.host, "render", example.layout, "--tasks", example.tasks, "-o", dir + "/" + name + "-first.png"}))
        example.error = "homescreen render did not succeed";
    return example;
}

std::vector<Idle> MeasureIdleTogether(const std::vector<std::vector<std::string>>& programs) {
    std::vector<Idle> idle(programs.size());
    std::vector<pid_t> pids;
    // All start before the one shared settling sleep, so their measured stretches coincide.
    for (const std::vector<std::string>& argv : programs) pids.push_back(Spawn(argv));
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    std::vector<double> cpuAtStart;
    for (pid_t pid : pids) cpuAtStart.push_back(pid < 0 ? -1 : ThreadsCpuMs(pid));
    std::this_thread::sleep_for(std::chrono::duration<double>(LiveRunSeconds()));
    for (size_t i = 0; i < pids.size(); ++i) {
        if (pids[i] < 0) continue;
        const double cpuAtEnd = ThreadsCpuMs(pids[i]);
        const long peak = ResidentHighWater(pids[i]);
        // StopProcess stands first in the condition so that a started program is stopped even if a
        // CPU reading failed; its entry then keeps the -1 defaults.
        if (!StopProcess(pids[i]) || cpuAtStart[i] < 0 || cpuAtEnd < 0) continue;
        idle[i].peakKib = peak;
        idle[i].cpuMs = cpuAtEnd - cpuAtStart[i];
    }
    return idle;
}

Idle MeasureIdle(const std::vector<std::string>& argv) { return MeasureIdleTogether({argv})[0]; }

const Idle& NextSample(const std::vector<Idle>& samples, size_t* next) {
    static const Idle kNone;
    // With three samples, calls take 0, 1, 2, then 0 again.
    return samples.empty() ? kNone : samples[(*next)++ % samples.size()];
}

void ReportIdle(benchmark::State& state, const Idle& idle, const std::string& error) {
    for (auto _ : state) {
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    state.counters["cpu_ms"] = idle.cpuMs;
    state.counters["peak_kib"] = double(idle.peakKib);
    state.counters["seconds"] = LiveRunSeconds();
}

}  // namespace hsbench
