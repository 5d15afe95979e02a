/*
 * Supplies the benchmarks with their comparison table, generated task data and child processes to
 * measure. Task text is built once as a single calendar, and the vdir form is cut out of that same
 * text, so both hold the same tasks. Process measurement goes through Spawn: one path waits for
 * the program to end by itself, the other lets it run, reads its memory peak from /proc and then
 * stops and reaps it. The scratch folder and the list of shutdown work are created on first use
 * and shared by the whole process.
 */
#include "bench/suite/support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

// POSIX leaves this declaration to the program. Spawn passes it on, so children get this process's
// environment.
extern char** environ;

namespace hsbench {

const std::vector<Figure>& Figures() {
    // Rows that stop early take the struct's defaults, KiB and a null benchmark. Two rows naming
    // the same benchmark read different counters of one run, as idle_run_writes and idle_run_cpu
    // do with idle_run.
    static const std::vector<Figure> figures = {
        {"gif_large", "giflib", nullptr, 0.3},
        {"gif_large_stb", "stb_image", nullptr, 0},
        {"gif_picture", "giflib", nullptr, 0.3},
        {"gif_picture_stb", "stb_image", nullptr, 0},
        {"gif_icons", "giflib", nullptr, 0.3},
        {"gif_icons_stb", "stb_image", nullptr, 0},
        {"gif_small_animated", "giflib", nullptr, 1.0},
        {"gif_small_canvas", "giflib", nullptr, 1.0},
        {"gif_all_frames", "giflib, whole file", nullptr, 2.0},
        {"gif_picture_file", "the same from memory", nullptr, 1.1},
        {"gif_icons_file", "the same from memory", nullptr, 1.1},
        {"gif_small_canvas_file", "the same from memory", nullptr, 1.1},
        {"ico_decode", "FreeImage", nullptr, 0},
        {"bmp_decode", "FreeImage", nullptr, 1.0},
        {"stats_changed_store", "libical parse alone", nullptr, 0.2},
        {"stats_unchanged_store", "full pass", nullptr, 0.005},
        {"calendar_changed_store", "task pass, a file of the same size", nullptr, 0},
        {"calendar_unchanged_store", "full calendar pass", nullptr, 0.005},
        {"paint_tasks_band", "FillRect of the band", nullptr, 5},
        {"paint_clock_band", "FillRect of the band", nullptr, 20},
        {"paint_tasks_band_16", "the same paint at 32 bits", nullptr, 1.3},
        {"paint_clock_band_16", "the same paint at 32 bits", nullptr, 1.3},
        {"panel_frame_diffused", "the frame's 32-bit PNG write", nullptr, 1.5},
        {"render_process", "load-only process", nullptr, 2},
        {"render_warm", "libpng writing the same PNG", nullptr, 2},
        {"render_cold", "the warm render", nullptr, 1.3},
        {"run_peak_memory", "load-only process", "peak_kib", 0},
        {"store_change_latency", "one full pass over the store", nullptr, 0},
        {"store_replace_latency_100k", "one full pass over the store", nullptr, 0},
        {"render_memory_100k", "the task file's size", "peak_kib", 2},
        {"idle_run_writes", "the same with an empty store", "writes_per_min", 1, "/min", "idle_run"},
        {"idle_run_cpu", "the same with an empty store", "cpu_ms_per_min", 1.5, "ms/min", "idle_run"},
        {"idle_run_vdir_cpu", "the same tasks in one file", "cpu_ms_per_min", 1.5, "ms/min", "idle_run_vdir"},
        {"vdir_first_pass", "opening and reading every file", nullptr, 1.5},
        {"show_idle_cpu", "idle `run` to a PNG", "cpu_ms", 1.2, "ms", "show_idle"},
        {"show_peak_memory", "idle `run` to a PNG", "peak_kib", 1.5, "KiB", "show_idle"},
        {"show_key_to_screen", "repaint of the band alone", nullptr, 0},
        {"status_idle_cpu", "idle `run` to a PNG", "cpu_ms", 1.2, "ms"},
        {"desktop_idle_cpu", "conky: a clock, three lines", "cpu_ms", 1.2, "ms", "desktop_idle"},
        {"desktop_peak_memory", "conky: a clock, three lines", "peak_kib", 0, "KiB", "desktop_idle"},
    };
    return figures;
}

const std::string& ScratchDir() {
    // The lambda runs on the first call only, so later calls return the same folder.
    static const std::string dir = [] {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/hs_bench.XXXXXX";
        // mkdtemp replaces the six X in place, so it needs the string's own writable buffer.
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        // The exit handler can capture nothing, so the path must be static. It is constructed
        // before the handler is registered and therefore outlives it, whereas dir finishes
        // construction later and is already destroyed when the handler runs.
        static std::string removeAtExit = pattern;
        std::atexit([] {
            // With an error_code a failed removal is ignored instead of throwing during exit.
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
        return pattern;
    }();
    return dir;
}

std::string BinPath(const char* name) { return std::string(HS_BIN_DIR) + "/" + name; }
std::string SourcePath(const char* relative) { return std::string(HS_SOURCE_DIR) + "/" + relative; }

bool WriteFile(const std::string& path, const void* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts too, because buffered data may fail to reach the file only then.
    return std::fclose(f) == 0 && ok;
}

bool WriteFile(const std::string& path, const std::string& text) { return WriteFile(path, text.data(), text.size()); }

// A year of tasks around today: due dates (DATE and UTC DATE-TIME), some
// without one, a quarter completed, a few cancelled.
std::string MakeTaskCalendar(int tasks) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//homescreen//bench//EN\r\n";
    time_t now = time(nullptr);
    char line[160];
    for (int i = 0; i < tasks; ++i) {
        // Days run from -182 to +182 and then repeat: task 0 is due 182 days ago, task 182 today,
        // task 364 in 182 days, and task 365 starts over.
        time_t due = now + time_t((i % 365) - 182) * 86400;
        struct tm t;
        gmtime_r(&due, &t);
        text += "BEGIN:VTODO\r\n";
        std::snprintf(line, sizeof line, "UID:task-%05d@bench.homescreen\r\nDTSTAMP:20260101T000000Z\r\n", i);
        text += line;
        std::snprintf(line, sizeof line, "SUMMARY:Task number %d of the benchmark store\r\n", i);
        text += line;
        // Tasks 3, 10, 17 and so on have no due date. Of the rest, odd numbers get a plain date
        // and even ones a UTC time cut to the minute.
        if (i % 7 == 3) {
            // no due date
        } else if (i % 2) {
            std::snprintf(line, sizeof line, "DUE;VALUE=DATE:%04d%02d%02d\r\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
            text += line;
        } else {
            std::snprintf(line, sizeof line, "DUE:%04d%02d%02dT%02d%02d00Z\r\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                          t.tm_hour, t.tm_min);
            text += line;
        }
        // The first match wins: task 97 is cancelled, but 388, also a multiple of 97, is completed
        // because 4 divides it. Likewise task 5 is 40 percent done while task 20 is completed.
        if (i % 4 == 0) text += "STATUS:COMPLETED\r\n";
        else if (i % 97 == 0) text += "STATUS:CANCELLED\r\n";
        else if (i % 5 == 0) text += "PERCENT-COMPLETE:40\r\n";
        text += "END:VTODO\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

bool MakeTaskVdir(const std::string& dir, int tasks) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string calendar = MakeTaskCalendar(tasks);
    // Cutting starts at the first task, which drops the calendar's own header, so each file gets
    // this one back.
    const std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//homescreen//bench//EN\r\n";
    const std::string begin = "BEGIN:VTODO\r\n", end = "END:VTODO\r\n";
    size_t at = calendar.find(begin);
    for (int i = 0; at != std::string::npos; ++i) {
        // One past the task's end line, so the cut piece is a whole component and the next search
        // starts behind it.
        const size_t stop = calendar.find(end, at) + end.size();
        char name[32];
        std::snprintf(name, sizeof name, "/task-%06d.ics", i);
        if (!WriteFile(dir + name, head + calendar.substr(at, stop - at) + "END:VCALENDAR\r\n")) return false;
        at = calendar.find(begin, stop);
    }
    return true;
}

pid_t Spawn(const std::vector<std::string>& argv) {
    // These pointers refer to the strings in argv, which stay alive for the whole call. The list
    // must end with a null pointer.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // There is no PATH search, so argv must be non-empty and begin with a usable path. Failure
    // comes back as the return value, not through errno. On success the caller has to reap the
    // child.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool RunProcess(const std::vector<std::string>& argv, struct rusage* usage) {
    pid_t pid = Spawn(argv);
    if (pid < 0) return false;
    int status = 0;
    struct rusage local {};
    if (wait4(pid, &status, 0, usage ? usage : &local) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The high-water mark of the process's resident set, in KiB, or -1. Read
// from /proc rather than from wait4's ru_maxrss: a child started by
// posix_spawn runs on its parent's memory until it executes the program, and
// the kernel counts that (this benchmark program's size) in ru_maxrss.
long ResidentHighWater(pid_t pid) {
    // Only meaningful before the child is reaped. An ended process has no VmHWM line, so the
    // result stays -1.
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) return -1;
    long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(f);
    return kib;
}

double ThreadsCpuMs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    double ns = 0;
    bool any = false;
    // If the process is gone, the error_code leaves the loop with nothing to visit and the result
    // is -1, not zero time.
    for (const auto& entry : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream in(entry.path() / "schedstat");
        double running = 0;
        // The first number in schedstat is time on the CPU in nanoseconds; 2,500,000 becomes 2.5
        // ms. A thread whose file cannot be read is skipped.
        if (in >> running) {
            ns += running;
            any = true;
        }
    }
    return any ? ns / 1e6 : -1;
}

bool StopProcess(pid_t pid, struct rusage* usage) {
    int status = 0;
    struct rusage local {};
    if (!usage) usage = &local;
    // WNOHANG returns 0 while the child still runs. If it has already ended, this call reaps it,
    // so no signal may follow: the pid could belong to another process by then.
    if (wait4(pid, &status, WNOHANG, usage) == pid) return false;
    kill(pid, SIGTERM);
    // Waits without a time limit, so the program must end on SIGTERM. How it exits is not checked.
    return wait4(pid, &status, 0, usage) == pid;
}

long RunProcessFor(const std::vector<std::string>& argv, double seconds, struct rusage* usage) {
    pid_t pid = Spawn(argv);
    if (pid < 0) return -1;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Must come before StopProcess, since reaping removes the /proc entry.
    const long peak = ResidentHighWater(pid);
    return StopProcess(pid, usage) ? peak : -1;
}

namespace {
std::vector<std::function<void()>>& ShutdownWork() {
    static std::vector<std::function<void()>> work;
    return work;
}
}  // namespace

void AtShutdown(std::function<void()> work) { ShutdownWork().push_back(std::move(work)); }

void RunShutdown() {
    auto& work = ShutdownWork();
    while (!work.empty()) {
        // Taken off the list before it is called, so work that itself calls AtShutdown can add to
        // the list, and the loop runs the addition next.
        auto last = std::move(work.back());
        work.pop_back();
        last();
    }
}

double LiveRunSeconds() {
    const char* text = std::getenv("HS_BENCH_RUN_SECONDS");
    double seconds = text ? std::atof(text) : 30.0;
    // atof gives 0 for text that is not a number, so "abc", "0" and "-5" all fall back to 30,
    // while "2.5" is kept.
    return seconds > 0 ? seconds : 30.0;
}

}  // namespace hsbench
