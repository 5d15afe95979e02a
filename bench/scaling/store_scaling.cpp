// One program for bench/store_scaling.sh: it writes a task store of N tasks
// (one calendar file, or one file per task as a vdir keeps them) and, in a
// process of its own each time, makes one counting pass of the statistics
// thread over it, or reads every file of it whole (the floor of a pass).
//   hs_store_scaling make file|vdir N FOLDER
//   hs_store_scaling count FOLDER   -> "seconds peak_kib tasks"
//   hs_store_scaling floor FOLDER   -> "seconds"
// peak_kib is what the pass added to the process's resident high-water mark:
// the mark after the pass less the resident set before it.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/suite/support.h"
#include "platform/com/com_ptr.h"
#include "platform/taskstore/task_store.h"
#include "tasks/statistics_thread.h"

namespace {

using Clock = std::chrono::steady_clock;

long ResidentKib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

long PeakKib() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int Make(const std::string& kind, int tasks, const std::string& folder) {
    std::filesystem::create_directories(folder);
    const std::string calendar = hsbench::MakeTaskCalendar(tasks);
    if (kind == "file") return hsbench::WriteFile(folder + "/tasks.ics", calendar) ? 0 : 1;
    if (kind != "vdir") return 2;
    // The same tasks, each component in a calendar of its own.
    const std::string head = calendar.substr(0, calendar.find("BEGIN:VTODO"));
    const std::string end = "END:VTODO\r\n";
    size_t at = head.size();
    char name[32];
    for (int i = 0; i < tasks; ++i) {
        const size_t next = calendar.find(end, at) + end.size();
        std::snprintf(name, sizeof name, "/task-%07d.ics", i);
        if (!hsbench::WriteFile(folder + name, head + calendar.substr(at, next - at) + "END:VCALENDAR\r\n")) return 1;
        at = next;
    }
    return 0;
}

int Count(const std::string& folder) {
    hs::SetTaskStorePath(folder.c_str());
    hs::ComPtr<IPOutlookApp> app;
    if (FAILED(hs::CreateTaskStoreApplication(nullptr, IID_IPOutlookApp, app.OutVoid()))) return 1;
    const long before = ResidentKib();
    TaskStats stats{};
    const auto start = Clock::now();
    if (PollTasks(app.Get(), &stats) != S_OK) return 1;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%.6f %ld %ld\n", seconds, PeakKib() - before, long(stats.pending) + long(stats.completed));
    return 0;
}

int Floor(const std::string& folder) {
    const auto start = Clock::now();
    char block[65536];
    size_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return 1;
        for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;) bytes += size_t(got);
        close(fd);
    }
    std::printf("%.6f %zu\n", std::chrono::duration<double>(Clock::now() - start).count(), bytes);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && !std::strcmp(argv[1], "make")) return Make(argv[2], std::atoi(argv[3]), argv[4]);
    if (argc == 3 && !std::strcmp(argv[1], "count")) return Count(argv[2]);
    if (argc == 3 && !std::strcmp(argv[1], "floor")) return Floor(argv[2]);
    std::fprintf(stderr, "usage: %s make file|vdir N FOLDER | count FOLDER | floor FOLDER\n", argv[0]);
    return 2;
}
