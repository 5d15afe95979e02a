// The host program as a whole process, on the example home screen:
//   render:      `homescreen render` to a PNG, against a process that only
//                loads the two plug-in modules and exits (start-up floor);
//   warm render: the same with its caches kept between runs, against a
//                process that writes the same PNG with libpng alone;
//   cold render: the same with its cache folder empty each time, against the
//                warm render;
//   peak memory: `homescreen run` for a minute (HS_BENCH_RUN_SECONDS), its
//                resident set's high-water mark (VmHWM in /proc) read just
//                before SIGTERM ends it, against the load-only process's,
//                held loaded for a second and read the same way.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "bench/suite/support.h"
#include "homescreen/layout.h"

namespace {

// The cache folder (XDG_CACHE_HOME) of the programs this run starts, for as
// long as this lives: the programs take the suite's environment.
class CacheFolder {
public:
    explicit CacheFolder(const std::string& folder) {
        if (const char* was = std::getenv("XDG_CACHE_HOME")) m_was = was, m_had = true;
        setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    }
    ~CacheFolder() {
        if (m_had) setenv("XDG_CACHE_HOME", m_was.c_str(), 1);
        else unsetenv("XDG_CACHE_HOME");
    }
    CacheFolder(const CacheFolder&) = delete;
    CacheFolder& operator=(const CacheFolder&) = delete;

private:
    std::string m_was;
    bool m_had = false;
};

// The render's picture as rows of RGB for the PNG-only process; its width and
// height, or 0 x 0 when it cannot be read.
bool DecodeToRaw(const std::string& png, const std::string& raw, png_uint_32* width, png_uint_32* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
    *width = image.width;
    *height = image.height;
    return hsbench::WriteFile(raw, pixels.data(), pixels.size());
}

struct Commands {
    std::vector<std::string> render;
    std::vector<std::string> run;
    std::vector<std::string> loadOnly;
    std::vector<std::string> pngOnly;
    std::string warmCache;   // kept between the warm renders
    std::string coldCaches;  // a fresh folder under this for each cold render
    std::string error;

    Commands() {
        const std::string dir = hsbench::ScratchDir();
        const std::string tasks = dir + "/process-tasks";
        const std::string layoutPath = hsbench::SourcePath("examples/home.xml");
        if (!hsbench::RunProcess({"/bin/bash", hsbench::SourcePath("examples/make_tasks.sh"), tasks})) {
            error = "examples/make_tasks.sh failed";
            return;
        }
        homescreen::Layout layout;
        homescreen::LayoutError failure;
        if (!homescreen::LoadLayout(layoutPath, &layout, &failure)) {
            error = failure.text;
            return;
        }
        // The example's bands, in its order: tasks, clock and power.
        static const char* const kModules[] = {"pennant.so", "gnomon.so", "power.so"};
        if (layout.plugins.size() < 2 || layout.plugins.size() > std::size(kModules)) {
            error = "the example layout does not have its two or three bands";
            return;
        }
        const std::string host = hsbench::BinPath("homescreen");
        render = {host, "render", layoutPath, "--tasks", tasks, "-o", dir + "/render.png"};
        run = {host, "run", layoutPath, "--tasks", tasks, "-o", dir + "/run.png"};
        loadOnly = {hsbench::BinPath("hs_bench_load_only")};
        for (size_t i = 0; i < layout.plugins.size(); ++i) {
            loadOnly.push_back(hsbench::BinPath(kModules[i]));
            loadOnly.push_back(layout.plugins[i].clsidText);
        }
        warmCache = dir + "/warm-cache";
        coldCaches = dir + "/cold-caches";
        std::filesystem::create_directories(coldCaches);
        // One render leaves the picture whose pixels the PNG-only process writes.
        png_uint_32 width = 0, height = 0;
        CacheFolder warm(warmCache);
        if (!hsbench::RunProcess(render) || !DecodeToRaw(dir + "/render.png", dir + "/render.rgb", &width, &height)) {
            error = "the render's picture could not be read back";
            return;
        }
        pngOnly = {hsbench::BinPath("hs_bench_png_only"), dir + "/render.rgb", std::to_string(width),
                   std::to_string(height), dir + "/png-only.png"};
    }
};

const Commands& TheCommands() {
    static const Commands commands;
    return commands;
}

bool Ready(benchmark::State& state, const std::vector<std::string>& argv) {
    const Commands& c = TheCommands();
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return false;
    }
    if (!hsbench::RunProcess(argv)) {
        state.SkipWithError((argv[0] + " " + argv[1] + " did not succeed").c_str());
        return false;
    }
    return true;
}

void TimeProcess(benchmark::State& state, const std::vector<std::string>& argv) {
    if (!Ready(state, argv)) return;
    for (auto _ : state)
        if (!hsbench::RunProcess(argv)) {
            state.SkipWithError("the process failed");
            break;
        }
}

void BM_RenderOurs(benchmark::State& state) { TimeProcess(state, TheCommands().render); }
void BM_RenderPeer(benchmark::State& state) { TimeProcess(state, TheCommands().loadOnly); }
void BM_RenderWarm(benchmark::State& state) {
    CacheFolder warm(TheCommands().warmCache);
    TimeProcess(state, TheCommands().render);
}
void BM_PngOnly(benchmark::State& state) { TimeProcess(state, TheCommands().pngOnly); }

// A render as after an upgrade or on a first run: its cache folder empty (a
// new one each time, made and removed outside the timing).
void BM_RenderCold(benchmark::State& state) {
    const Commands& c = TheCommands();
    if (!Ready(state, c.render)) return;
    unsigned serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CacheFolder cold(c.coldCaches + "/" + std::to_string(serial++));
        state.ResumeTiming();
        if (!hsbench::RunProcess(c.render)) {
            state.SkipWithError("the cold render failed");
            break;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(c.coldCaches, ec);
    std::filesystem::create_directories(c.coldCaches, ec);
}

void BM_RunMemoryOurs(benchmark::State& state) {
    if (!Ready(state, TheCommands().render)) return;
    long peak = -1;
    for (auto _ : state) peak = hsbench::RunProcessFor(TheCommands().run, hsbench::LiveRunSeconds());
    if (peak < 0) state.SkipWithError("homescreen run did not keep running");
    state.counters["peak_kib"] = double(peak);
    state.counters["seconds"] = hsbench::LiveRunSeconds();
}

void BM_RunMemoryPeer(benchmark::State& state) {
    if (!Ready(state, TheCommands().loadOnly)) return;
    std::vector<std::string> held = TheCommands().loadOnly;
    held.push_back("--hold");
    long peak = -1;
    for (auto _ : state) peak = hsbench::RunProcessFor(held, 1.0);
    if (peak < 0) state.SkipWithError("the load-only process did not stay loaded");
    state.counters["peak_kib"] = double(peak);
}

}  // namespace

BENCHMARK(BM_RenderOurs)->Name("render_process/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPeer)->Name("render_process/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderWarm)->Name("render_warm/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngOnly)->Name("render_warm/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderCold)->Name("render_cold/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderWarm)->Name("render_cold/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
// A minute's live run is measured once, whatever the repetitions asked.
BENCHMARK(BM_RunMemoryOurs)->Name("run_peak_memory/ours")->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RunMemoryPeer)->Name("run_peak_memory/peer")->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();
