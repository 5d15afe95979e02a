// `show` idle on the example home screen, against `run` idle on the same
// (nothing changing but the clock), the two side by side, each for
// HS_BENCH_RUN_SECONDS after a few seconds to settle, kIdleSamples times: the CPU time the process used meanwhile and the
// high-water mark of its resident set. `show` draws into a window of an X server (Xvfb) that the
// benchmark starts for itself; `run` writes its PNG.
//
// And a key press on that window, from the key event to the selected band
// on the display (the tasks band repainted in its selected look, and one
// present), against a repaint of the same band alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/suite/idle_process.h"
#include "bench/suite/support.h"
#include "homescreen/home_screen.h"
#include "homescreen/host_events.h"
#include "homescreen/screen_window.h"
#include "platform/com/com_ptr.h"

namespace {

struct Runs {
    std::vector<hsbench::Idle> show, run;  // sample k of each measured together
    std::string error;

    Runs() {
        const hsbench::IdleExample example = hsbench::PrepareIdleExample("window");
        if (!example.error.empty()) {
            error = example.error;
            return;
        }
        const std::string &host = example.host, &layout = example.layout, &tasks = example.tasks;
        const std::string dir = hsbench::ScratchDir();
        for (int k = 0; k < hsbench::kIdleSamples && error.empty(); ++k) {
            const std::vector<hsbench::Idle> pair = hsbench::MeasureIdleTogether(
                {{host, "show", layout, "--tasks", tasks}, {host, "run", layout, "--tasks", tasks, "-o", dir + "/idle.png"}});
            show.push_back(pair[0]);
            run.push_back(pair[1]);
            if (pair[0].peakKib < 0) error = "homescreen show did not keep running";
            if (pair[1].peakKib < 0) error = "homescreen run did not keep running";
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
    hsbench::ReportIdle(state, hsbench::NextSample(runs.*which, &next[which == &Runs::show ? 0 : 1]), runs.error);
}

void BM_ShowOurs(benchmark::State& state) { Report(state, &Runs::show); }
void BM_ShowPeer(benchmark::State& state) { Report(state, &Runs::run); }

// The example home screen in a window of this process, nothing selected.
struct KeyScreen {
    homescreen::HostEventQueue queue;
    hs::ComPtr<homescreen::HostSite> site;
    std::unique_ptr<homescreen::ScreenWindow> window;
    std::unique_ptr<homescreen::HomeScreen> screen;
    std::string error;

    KeyScreen() {
        if (hsbench::XDisplay().empty()) {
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
// One benchmark a side gives both figures (show_idle_cpu, show_peak_memory).
BENCHMARK(BM_ShowOurs)->Name("show_idle/ours")->Iterations(1)->Repetitions(hsbench::kIdleSamples)->UseRealTime();
BENCHMARK(BM_ShowPeer)->Name("show_idle/peer")->Iterations(1)->Repetitions(hsbench::kIdleSamples)->UseRealTime();
