// Painting the example home screen's two bands (PE_PAINT to each plug-in, set
// up from examples/home.xml the way the host sets them up) against the floor
// of touching every pixel of the same band once: one FillRect. Each band is
// painted once before timing, so fonts and the glyph cache are warm.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/suite/support.h"
#include "homescreen/band.h"
#include "homescreen/layout.h"
#include "platform/gdi/gdi.h"
#include "platform/taskstore/task_store.h"
#include "tests/support/fake_site.h"

namespace {

// A screen of the example's width with both bands stacked on it.
struct ExampleScreen {
    hs_test::RecordingSite site;  // repaint requests are accepted and ignored
    homescreen::Layout layout;
    std::unique_ptr<homescreen::Band> bands[2];
    RECT rects[2] = {};
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ previous = 0;
    HBRUSH fill = 0;
    const uint32_t* pixels = nullptr;  // top-down, kWidth per row
    std::string error;

    static constexpr int kWidth = 240;

    ExampleScreen() {
        // The example's own small store, written as the demo writes it.
        const std::string tasks = hsbench::ScratchDir() + "/example-tasks";
        if (!hsbench::RunProcess({"/bin/bash", hsbench::SourcePath("examples/make_tasks.sh"), tasks})) {
            error = "examples/make_tasks.sh failed";
            return;
        }
        hs::SetTaskStorePath(tasks.c_str());
        if (!homescreen::LoadLayout(hsbench::SourcePath("examples/home.xml"), &layout, &error)) return;
        if (layout.plugins.size() != 2) {
            error = "the example layout does not have two bands";
            return;
        }
        LONG top = 0;
        for (int i = 0; i < 2; ++i) {
            bands[i] = std::make_unique<homescreen::Band>(layout.plugins[size_t(i)], PluginId(i + 1));
            homescreen::Band::Failure failure;
            if (!bands[i]->Build(layout.defaultElement.Get(), &site, &failure)) {
                error = failure.cause;
                return;
            }
            rects[i] = RECT{0, top, kWidth, top + bands[i]->Height()};
            top += bands[i]->Height();
        }
        BITMAPINFOHEADER info{sizeof(BITMAPINFOHEADER), kWidth, -LONG(top), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(0);
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, 0, 0);
        previous = SelectObject(dc, bitmap);
        pixels = static_cast<const uint32_t*>(bits);
        fill = CreateSolidBrush(layout.background);
        if (!dc || !bitmap || !fill) error = "cannot make the screen's device context";
        hsbench::AtShutdown([this] { Release(); });
    }

    void Release() {
        for (auto& band : bands) band.reset();
        if (dc) {
            SelectObject(dc, previous);
            DeleteObject(bitmap);
            DeleteObject(fill);
            DeleteDC(dc);
            dc = 0;
        }
    }
};

ExampleScreen& Screen() {
    static ExampleScreen* screen = new ExampleScreen;  // released by AtShutdown, before the modules go
    return *screen;
}

bool Ready(benchmark::State& state, int band) {
    ExampleScreen& s = Screen();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return false;
    }
    if (s.rects[band].bottom <= s.rects[band].top) {
        state.SkipWithError("the band has no height");
        return false;
    }
    FillRect(s.dc, &s.rects[band], s.fill);
    s.bands[band]->Paint(s.dc, s.rects[band], false);  // warm
    // A band that leaves the fill as it was painted nothing, and its time would mean nothing.
    const uint32_t background = s.pixels[size_t(s.rects[band].top) * ExampleScreen::kWidth];
    bool painted = false;
    for (LONG y = s.rects[band].top; y < s.rects[band].bottom && !painted; ++y)
        for (int x = 0; x < ExampleScreen::kWidth && !painted; ++x)
            painted = s.pixels[size_t(y) * ExampleScreen::kWidth + size_t(x)] != background;
    if (!painted) {
        state.SkipWithError("the band painted nothing");
        return false;
    }
    return true;
}

void PaintOurs(benchmark::State& state, int band) {
    if (!Ready(state, band)) return;
    ExampleScreen& s = Screen();
    for (auto _ : state) {
        s.bands[band]->Paint(s.dc, s.rects[band], false);
        benchmark::ClobberMemory();
    }
}

void FillPeer(benchmark::State& state, int band) {
    if (!Ready(state, band)) return;
    ExampleScreen& s = Screen();
    for (auto _ : state) {
        FillRect(s.dc, &s.rects[band], s.fill);
        benchmark::ClobberMemory();
    }
}

void BM_TasksBandOurs(benchmark::State& state) { PaintOurs(state, 0); }
void BM_TasksBandPeer(benchmark::State& state) { FillPeer(state, 0); }
void BM_ClockBandOurs(benchmark::State& state) { PaintOurs(state, 1); }
void BM_ClockBandPeer(benchmark::State& state) { FillPeer(state, 1); }

}  // namespace

BENCHMARK(BM_TasksBandOurs)->Name("paint_tasks_band/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TasksBandPeer)->Name("paint_tasks_band/peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ClockBandOurs)->Name("paint_clock_band/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ClockBandPeer)->Name("paint_clock_band/peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
