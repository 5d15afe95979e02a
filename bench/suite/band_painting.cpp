// Painting the example home screen's first two bands (PE_PAINT to each plug-in, set
// up from examples/home.xml the way the host sets them up, each over the
// host's fill of its backdrop, as the host repaints a band) against the floor
// of touching every pixel of the same band once: one FillRect; and the same
// paints on a 16-bit (5-6-5) screen against the paints on the 32-bit one.
// Each band is painted once before timing, so fonts and the glyph cache are warm.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "bench/suite/support.h"
#include "homescreen/band.h"
#include "homescreen/layout.h"
#include "platform/gdi/gdi.h"
#include "platform/taskstore/task_store.h"
#include "tests/support/fake_site.h"

namespace {

// A screen of the example's width and the depth given, with both bands
// stacked on it.
struct ExampleScreen {
    hs_test::RecordingSite site;  // repaint requests are accepted and ignored
    homescreen::Layout layout;
    std::unique_ptr<homescreen::Band> bands[2];
    RECT rects[2] = {};
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ previous = 0;
    HBRUSH fill = 0;
    const uint8_t* pixels = nullptr;  // top-down, kWidth * depth / 8 bytes per row
    size_t stride = 0;
    std::string error;

    static constexpr int kWidth = 240;

    explicit ExampleScreen(int depth) {
        // The example's own small store, written as the demo writes it.
        const std::string tasks = hsbench::ScratchDir() + "/example-tasks";
        if (!hsbench::RunProcess({"/bin/bash", hsbench::SourcePath("examples/make_tasks.sh"), tasks})) {
            error = "examples/make_tasks.sh failed";
            return;
        }
        hs::SetTaskStorePath(tasks.c_str());
        homescreen::LayoutError failure;
        if (!homescreen::LoadLayout(hsbench::SourcePath("examples/home.xml"), &layout, &failure)) {
            error = failure.text;
            return;
        }
        // The tasks band and the clock band come first; the power band after
        // them is not painted here (it shows only on a machine with a battery).
        if (layout.plugins.size() < 2) {
            error = "the example layout does not have the tasks and clock bands";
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
        // A header and, for 16 bits, the three masks of 5-6-5 after it.
        struct {
            BITMAPINFOHEADER header;
            DWORD masks[3];
        } info{{sizeof(BITMAPINFOHEADER), kWidth, -LONG(top), 1, WORD(depth), DWORD(depth == 16 ? BI_BITFIELDS : BI_RGB),
                0, 0, 0, 0, 0},
               {0xF800, 0x07E0, 0x001F}};
        dc = CreateCompatibleDC(0);
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, 0, 0);
        previous = SelectObject(dc, bitmap);
        pixels = static_cast<const uint8_t*>(bits);
        stride = (size_t(kWidth) * size_t(depth) / 8 + 3) / 4 * 4;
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

ExampleScreen& Screen(int depth = 32) {
    // Released by AtShutdown, before the modules go.
    static ExampleScreen* screen32 = new ExampleScreen(32);
    if (depth == 32) return *screen32;
    static ExampleScreen* screen16 = new ExampleScreen(16);
    return *screen16;
}

bool Ready(benchmark::State& state, int band, int depth = 32) {
    ExampleScreen& s = Screen(depth);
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
    const size_t bytes = size_t(depth / 8);
    const uint8_t* background = s.pixels + size_t(s.rects[band].top) * s.stride;
    bool painted = false;
    for (LONG y = s.rects[band].top; y < s.rects[band].bottom && !painted; ++y)
        for (int x = 0; x < ExampleScreen::kWidth && !painted; ++x)
            painted = std::memcmp(s.pixels + size_t(y) * s.stride + size_t(x) * bytes, background, bytes) != 0;
    if (!painted) {
        state.SkipWithError("the band painted nothing");
        return false;
    }
    return true;
}

void PaintOurs(benchmark::State& state, int band, int depth = 32) {
    if (!Ready(state, band, depth)) return;
    ExampleScreen& s = Screen(depth);
    for (auto _ : state) {
        // The host fills the backdrop before each paint of a band: a band
        // painted over its own last picture would blend its text over text.
        FillRect(s.dc, &s.rects[band], s.fill);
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
void BM_TasksBand16(benchmark::State& state) { PaintOurs(state, 0, 16); }
void BM_ClockBand16(benchmark::State& state) { PaintOurs(state, 1, 16); }

}  // namespace

BENCHMARK(BM_TasksBandOurs)->Name("paint_tasks_band/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TasksBandPeer)->Name("paint_tasks_band/peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ClockBandOurs)->Name("paint_clock_band/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ClockBandPeer)->Name("paint_clock_band/peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TasksBand16)->Name("paint_tasks_band_16/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TasksBandOurs)->Name("paint_tasks_band_16/peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ClockBand16)->Name("paint_clock_band_16/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ClockBandOurs)->Name("paint_clock_band_16/peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
