// A panel's frame of an 800 x 480 screen: two grey levels by error diffusion,
// made and written as a PBM, against the same frame's 32-bit PNG write, which
// is what `run` does for a screen without a panel. The screen is the
// example's bands at 800 pixels wide, stacked twice (the first tasks band
// taller) to fill the 480 rows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/suite/support.h"
#include "homescreen/home_screen.h"
#include "homescreen/host_events.h"
#include "homescreen/panel_output.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/files.h"
#include "platform/taskstore/task_store.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 480;

// The example's layout with its bands twice over, the first tasks band
// `extra` pixels taller (so that the screen is 480 pixels high in all).
std::string PanelLayout(int extra, std::string* error) {
    std::string text;
    const std::string path = hsbench::SourcePath("examples/home.xml");
    const hs::OwnedStream in(hs::OpenRegularStream(path, error));
    if (!in) return "";
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in.Get())) > 0) text.append(block, n);
    const size_t first = text.find("<plugin "), last = text.rfind("</plugin>");
    if (first == std::string::npos || last == std::string::npos) {
        *error = "the example layout has no bands";
        return "";
    }
    const std::string bands = text.substr(first, last + 9 - first);
    std::string taller = bands;
    // The first band (the tasks band) taller.
    const size_t height = taller.find("height=\"");
    const size_t digits = height == std::string::npos ? height : height + 8;
    const size_t end = digits == std::string::npos ? digits : taller.find('"', digits);
    if (end == std::string::npos || end == digits || end - digits > 4) {
        *error = "the example's tasks band has no height";
        return "";
    }
    const int tasksHeight = std::atoi(taller.substr(digits, end - digits).c_str());
    if (tasksHeight + extra < 0) {
        *error = "the example's bands are taller than the panel twice over";
        return "";
    }
    taller.replace(digits, end - digits, std::to_string(tasksHeight + extra));
    return text.substr(0, first) + taller + bands + text.substr(last + 9);
}

struct PanelScreen {
    homescreen::HostEventQueue queue;
    hs::ComPtr<homescreen::HostSite> site;
    std::unique_ptr<homescreen::HomeScreen> screen;
    std::string error;

    PanelScreen() {
        const std::string dir = hsbench::ScratchDir();
        const std::string tasks = dir + "/panel-tasks";
        if (!hsbench::RunProcess({"/bin/bash", hsbench::SourcePath("examples/make_tasks.sh"), tasks})) {
            error = "examples/make_tasks.sh failed";
            return;
        }
        hs::SetTaskStorePath(tasks.c_str());
        // Built once as the example's bands stand, then again with the
        // first tasks band taking what the panel has left.
        if (!Build(dir, 0)) return;
        const int left = kHeight - screen->Surface().DeviceHeight();
        if (left != 0 && !Build(dir, left)) return;
        if (screen->Surface().DeviceWidth() != kWidth || screen->Surface().DeviceHeight() != kHeight)
            error = "the screen is not 800 x 480";
        hsbench::AtShutdown([this] { screen.reset(); });
    }

    bool Build(const std::string& dir, int extra) {
        const std::string layout = PanelLayout(extra, &error);
        if (layout.empty() || !hsbench::WriteFile(dir + "/panel.xml", layout)) {
            if (error.empty()) error = "cannot write the panel's layout";
            return false;
        }
        homescreen::Options o;
        o.command = homescreen::Command::kRender;
        o.layout = dir + "/panel.xml";
        o.width = kWidth;
        screen.reset();
        site = hs::ComPtr<homescreen::HostSite>(new homescreen::HostSite(&queue));
        screen = std::make_unique<homescreen::HomeScreen>(o, &queue, site.Get(), 1);
        std::vector<homescreen::Problem> problems;
        if (!screen->Build(&problems)) {
            error = problems.empty() ? "the panel's layout does not build" : problems.front().cause;
            return false;
        }
        bool quit = false;
        screen->WaitForFirstData(10000, &quit);
        screen->PaintAll();
        return true;
    }
};

PanelScreen& ThePanelScreen() {
    static PanelScreen* screen = new PanelScreen;
    return *screen;
}

void BM_PanelFrameOurs(benchmark::State& state) {
    PanelScreen& p = ThePanelScreen();
    if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
    homescreen::PanelLook look;
    look.levels = 2;
    look.dither = homescreen::Dither::kDiffusion;
    const std::string out = hsbench::ScratchDir() + "/panel.pbm";
    std::string error;
    for (auto _ : state) {
        if (!homescreen::WritePanelPicture(*p.screen, look, out, &error)) return state.SkipWithError(error.c_str());
    }
}

void BM_PanelFramePeer(benchmark::State& state) {
    PanelScreen& p = ThePanelScreen();
    if (!p.error.empty()) return state.SkipWithError(p.error.c_str());
    const std::string out = hsbench::ScratchDir() + "/panel.png";
    std::string error;
    for (auto _ : state) {
        if (!p.screen->WritePng(out, &error)) return state.SkipWithError(error.c_str());
    }
}

}  // namespace

BENCHMARK(BM_PanelFrameOurs)->Name("panel_frame_diffused/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PanelFramePeer)->Name("panel_frame_diffused/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
