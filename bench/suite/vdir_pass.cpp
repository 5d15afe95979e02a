// The first pass of the statistics thread (PollTasks) over a vdir of
// 100,000 tasks, one file each, as todoman keeps it: every file is new to
// the process and read. The floor is what any reader of the store must do:
// list the folder, open every file and read it whole.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/suite/support.h"
#include "platform/taskstore/task_store.h"
#include "tasks/statistics_thread.h"

namespace {

constexpr int kFiles = 100000;

struct Vdir {
    std::string path;
    bool made = false;
    Vdir() : path(hsbench::ScratchDir() + "/vdir-100k") { made = hsbench::MakeTaskVdir(path, kFiles); }
};

const Vdir& TheVdir() {
    static const Vdir vdir;
    return vdir;
}

void BM_VdirFirstPassOurs(benchmark::State& state) {
    const Vdir& vdir = TheVdir();
    IPOutlookApp* app = nullptr;
    if (!vdir.made || FAILED(hs::CreateTaskStoreApplication(nullptr, IID_IPOutlookApp, reinterpret_cast<void**>(&app)))) {
        state.SkipWithError("no vdir or no task store application object");
        return;
    }
    TaskStats stats{};
    // Two spellings of the folder, one after the other: each pass finds
    // every file's path new, so reads them all, as the first pass does.
    const std::string spellings[2] = {vdir.path, vdir.path + "/."};
    static int turn = 0;
    for (auto _ : state) {
        hs::SetTaskStorePath(spellings[turn++ % 2].c_str());
        if (PollTasks(app, &stats) != S_OK) {
            state.SkipWithError("PollTasks failed");
            break;
        }
    }
    if (stats.pending + stats.completed == 0) state.SkipWithError("the pass counted nothing");
    app->Release();
}

void BM_VdirFirstPassPeer(benchmark::State& state) {
    const Vdir& vdir = TheVdir();
    if (!vdir.made) {
        state.SkipWithError("no vdir");
        return;
    }
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        DIR* dir = opendir(vdir.path.c_str());
        if (!dir) break;
        size_t bytes = 0;
        while (struct dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            const int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;) bytes += static_cast<size_t>(got);
            close(fd);
        }
        closedir(dir);
        benchmark::DoNotOptimize(bytes);
    }
}

}  // namespace

BENCHMARK(BM_VdirFirstPassOurs)->Name("vdir_first_pass/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VdirFirstPassPeer)->Name("vdir_first_pass/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
