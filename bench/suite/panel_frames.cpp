// A panel's frame of an 800 x 480 screen: two grey levels by error diffusion,
// made and written as a PBM, against the same frame's 32-bit PNG write, which
// is what `run` does for a screen without a panel. The screen is the
// example's two bands at 800 pixels wide, stacked three times (the first
// tasks band a little taller) to fill the 480 rows.
#include <benchmark/benchmark.h>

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

// The example's layout with its bands three times over, 480 pixels in all.
std::string PanelLayout(std::string* error) {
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
    const size_t height = taller.find("height=\"62\"");
    if (height == std::string::npos) {
        *error = "the example's tasks band is no longer 62 pixels high";
        return "";
    }
    taller.replace(height, 11, "height=\"74\"");
    return text.substr(0, first) + taller + bands + bands + text.substr(last + 9);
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
        const std::string layout = PanelLayout(&error);
        if (layout.empty() || !hsbench::WriteFile(dir + "/panel.xml", layout)) {
            if (error.empty()) error = "cannot write the panel's layout";
            return;
        }
        homescreen::Options o;
        o.command = homescreen::Command::kRender;
        o.layout = dir + "/panel.xml";
        o.width = kWidth;
        site = hs::ComPtr<homescreen::HostSite>(new homescreen::HostSite(&queue));
        screen = std::make_unique<homescreen::HomeScreen>(o, &queue, site.Get(), 1);
        std::vector<homescreen::Problem> problems;
        if (!screen->Build(&problems)) {
            error = problems.empty() ? "the panel's layout does not build" : problems.front().cause;
            return;
        }
        bool quit = false;
        screen->WaitForFirstData(10000, &quit);
        screen->PaintAll();
        if (screen->Surface().DeviceWidth() != kWidth || screen->Surface().DeviceHeight() != kHeight)
            error = "the screen is not 800 x 480";
        hsbench::AtShutdown([this] { screen.reset(); });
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
