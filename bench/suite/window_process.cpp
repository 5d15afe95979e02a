// `show` idle on the example home screen, against `run` idle on the same
// (nothing changing but the clock), each for HS_BENCH_RUN_SECONDS after a
// few seconds to settle: the CPU time the process used meanwhile and the
// high-water mark of its resident set. `show` draws into a window of an X server (Xvfb) that the
// benchmark starts for itself; `run` writes its PNG.
//
// And a key press on that window, from the key event to the selected band
// on the display (the tasks band repainted in its selected look, and one
// present), against a repaint of the same band alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/suite/support.h"
#include "homescreen/home_screen.h"
#include "homescreen/host_events.h"
#include "homescreen/screen_window.h"
#include "platform/com/com_ptr.h"

extern char** environ;

namespace {

struct Idle {
    double cpuMs = -1;
    long peakKib = -1;
};

// The display number of a fresh Xvfb, stopped at the end of the run; empty
// when it does not start.
std::string StartXServerOnce() {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (pid > 0 && poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (pid > 0)
        hsbench::AtShutdown([pid] {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        });
    return number.empty() ? std::string() : ":" + number;
}

// One server for every figure here, DISPLAY pointed at it.
const std::string& XDisplay() {
    static const std::string display = [] {
        std::string d = StartXServerOnce();
        if (!d.empty()) setenv("DISPLAY", d.c_str(), 1);
        return d;
    }();
    return display;
}

// CPU is counted from a settling time after the start on: starting (the
// window system's libraries, the first count) is not idling.
constexpr double kSettleSeconds = 5;

Idle Measure(const std::vector<std::string>& argv) {
    Idle idle;
    const pid_t pid = hsbench::Spawn(argv);
    if (pid < 0) return idle;
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    const double cpuAtStart = hsbench::ThreadsCpuMs(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(hsbench::LiveRunSeconds()));
    const double cpuAtEnd = hsbench::ThreadsCpuMs(pid);
    const long peak = hsbench::ResidentHighWater(pid);
    if (!hsbench::StopProcess(pid) || cpuAtStart < 0 || cpuAtEnd < 0) return idle;
    idle.peakKib = peak;
    idle.cpuMs = cpuAtEnd - cpuAtStart;
    return idle;
}

struct Runs {
    Idle show, run;
    std::string error;

    Runs() {
        if (XDisplay().empty()) {
            error = "Xvfb did not start";
            return;
        }
        const std::string dir = hsbench::ScratchDir();
        const std::string tasks = dir + "/window-tasks";
        if (!hsbench::RunProcess({"/bin/bash", hsbench::SourcePath("examples/make_tasks.sh"), tasks})) {
            error = "examples/make_tasks.sh failed";
            return;
        }
        const std::string host = hsbench::BinPath("homescreen");
        const std::string layout = hsbench::SourcePath("examples/home.xml");
        // Both start as every start after the first does, with the answers
        // kept between runs (font matches, date formats) already there.
        if (!hsbench::RunProcess({host, "render", layout, "--tasks", tasks, "-o", dir + "/window-first.png"})) {
            error = "homescreen render did not succeed";
            return;
        }
        show = Measure({host, "show", layout, "--tasks", tasks});
        run = Measure({host, "run", layout, "--tasks", tasks, "-o", dir + "/idle.png"});
        if (show.peakKib < 0) error = "homescreen show did not keep running";
        if (run.peakKib < 0) error = "homescreen run did not keep running";
    }
};

const Runs& TheRuns() {
    static const Runs runs;
    return runs;
}

void Report(benchmark::State& state, const Idle& (*which)(const Runs&)) {
    const Runs& runs = TheRuns();
    for (auto _ : state) {
    }
    if (!runs.error.empty()) {
        state.SkipWithError(runs.error.c_str());
        return;
    }
    state.counters["cpu_ms"] = which(runs).cpuMs;
    state.counters["peak_kib"] = double(which(runs).peakKib);
    state.counters["seconds"] = hsbench::LiveRunSeconds();
}

const Idle& Show(const Runs& r) { return r.show; }
const Idle& Run(const Runs& r) { return r.run; }

void BM_ShowOurs(benchmark::State& state) { Report(state, Show); }
void BM_ShowPeer(benchmark::State& state) { Report(state, Run); }

// The example home screen in a window of this process, nothing selected.
struct KeyScreen {
    homescreen::HostEventQueue queue;
    hs::ComPtr<homescreen::HostSite> site;
    std::unique_ptr<homescreen::ScreenWindow> window;
    std::unique_ptr<homescreen::HomeScreen> screen;
    std::string error;

    KeyScreen() {
        if (XDisplay().empty()) {
            error = "Xvfb did not start";
            return;
        }
        homescreen::Options o;
        o.command = homescreen::Command::kShow;
        o.layout = hsbench::SourcePath("examples/home.xml");
        window = std::make_unique<homescreen::ScreenWindow>();
        if (!window->Open(o, &queue, &error)) return;
        site = hs::ComPtr<homescreen::HostSite>(new homescreen::HostSite(&queue));
        screen = std::make_unique<homescreen::HomeScreen>(o, &queue, site.Get(), 1);
        std::vector<homescreen::Problem> problems;
        if (!screen->Build(&problems)) {
            error = problems.empty() ? "the example does not build" : problems.front().cause;
            return;
        }
        screen->PaintAll();
        if (!window->ShowWhole(*screen)) error = "the window does not show";
        screen->TakePainted();
        hsbench::AtShutdown([this] {
            screen.reset();
            window.reset();
        });
    }

    // What the live loop does with the events that are there.
    void Drain() {
        homescreen::HostEvent event;
        bool quit = false;
        while (window->NextEvent(&queue, std::chrono::steady_clock::time_point(), &event)) screen->Handle(event, &quit);
    }
};

KeyScreen& TheKeyScreen() {
    static KeyScreen screen;
    return screen;
}

void BM_KeyOurs(benchmark::State& state) {
    KeyScreen& k = TheKeyScreen();
    if (!k.error.empty()) {
        state.SkipWithError(k.error.c_str());
        return;
    }
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym.sym = SDLK_DOWN;
    down.key.keysym.scancode = SDL_SCANCODE_DOWN;
    for (auto _ : state) {
        SDL_PushEvent(&down);
        k.Drain();
        k.screen->PaintRequested();
        k.window->ShowPainted(*k.screen, k.screen->TakePainted());
        // Nothing selected again, so that the next Down selects anew (the
        // band it marks is the one the next press repaints anyway).
        k.screen->Select(-1);
    }
}

void BM_KeyPeer(benchmark::State& state) {
    KeyScreen& k = TheKeyScreen();
    if (!k.error.empty()) {
        state.SkipWithError(k.error.c_str());
        return;
    }
    homescreen::HostEvent repaint;
    repaint.kind = homescreen::HostEvent::kRepaint;
    repaint.id = k.screen->BandAt(0).Id();
    bool quit = false;
    for (auto _ : state) {
        k.screen->Handle(repaint, &quit);
        k.screen->PaintRequested();
        k.screen->TakePainted();
    }
}

}  // namespace

BENCHMARK(BM_KeyOurs)->Name("show_key_to_screen/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_KeyPeer)->Name("show_key_to_screen/peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ShowOurs)->Name("show_idle_cpu/ours")->Iterations(1)->UseRealTime();
BENCHMARK(BM_ShowPeer)->Name("show_idle_cpu/peer")->Iterations(1)->UseRealTime();
BENCHMARK(BM_ShowOurs)->Name("show_peak_memory/ours")->Iterations(1)->UseRealTime();
BENCHMARK(BM_ShowPeer)->Name("show_peak_memory/peer")->Iterations(1)->UseRealTime();
