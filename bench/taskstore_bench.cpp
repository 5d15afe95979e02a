// One pass over a store of 10,000 tasks, as the statistics thread makes it
// every 5000 ms: after the store changed (read and parsed again) and when it
// did not (stamps compared, nothing read), next to libical parsing the same
// file alone.
#include <fcntl.h>
#include <libical/ical.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/bench_ratios.h"
#include "platform/taskstore/task_store.h"

namespace {

// The store ends up with more components than this: each index with i % 8 == 7 writes two VTODOs,
// and 1,250 of the 10,000 indexes do, which gives 11,250.
constexpr int kTasks = 10000;

// A realistic mix: DATE, UTC and zoned dues, completed tasks three ways,
// cancelled ones, and weekly series with a completed occurrence.
std::string MakeStore() {
    std::string s = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
    char line[512];
    for (int i = 0; i < kTasks; ++i) {
        // Days stop at 28 so that every month, February included, gets a valid date. Index 27
        // gives 28 January, 28 gives 1 February, and 336 is back at 1 January.
        int day = 1 + i % 28, month = 1 + (i / 28) % 12;
        std::snprintf(line, sizeof line, "BEGIN:VTODO\r\nUID:task-%d@bench\r\nDTSTAMP:20261201T120000Z\r\nSUMMARY:Task number %d\r\n",
                      i, i);
        s += line;
        switch (i % 8) {
            case 0: std::snprintf(line, sizeof line, "DUE;VALUE=DATE:2026%02d%02d\r\n", month, day); break;
            case 1: std::snprintf(line, sizeof line, "DUE:2026%02d%02dT093000Z\r\n", month, day); break;
            case 2: std::snprintf(line, sizeof line, "DUE;TZID=Europe/Berlin:2026%02d%02dT170000\r\n", month, day); break;
            case 3: std::snprintf(line, sizeof line, "DUE:2026%02d%02dT080000\r\nSTATUS:COMPLETED\r\n", month, day); break;
            case 4: std::snprintf(line, sizeof line, "COMPLETED:2026%02d%02dT080000Z\r\n", month, day); break;
            case 5: std::snprintf(line, sizeof line, "PERCENT-COMPLETE:100\r\nPRIORITY:1\r\n"); break;
            case 6: std::snprintf(line, sizeof line, "DUE;VALUE=DATE:2026%02d%02d\r\nSTATUS:CANCELLED\r\n", month, day); break;
            default:
                // This text closes the weekly series itself and opens a second VTODO with the same
                // UID, which the END:VTODO after the switch closes. Its RECURRENCE-ID equals the
                // DTSTART, so the completed occurrence is the first of the series.
                std::snprintf(line, sizeof line,
                              "DTSTART;VALUE=DATE:2026%02d%02d\r\nDUE;VALUE=DATE:2026%02d%02d\r\nRRULE:FREQ=WEEKLY\r\n"
                              "END:VTODO\r\nBEGIN:VTODO\r\nUID:task-%d@bench\r\nRECURRENCE-ID;VALUE=DATE:2026%02d%02d\r\n"
                              "STATUS:COMPLETED\r\n",
                              month, day, month, day, i, month, day);
        }
        s += line;
        s += "END:VTODO\r\n";
    }
    return s + "END:VCALENDAR\r\n";
}

struct Store {
    std::string path;
    std::string text;
    Store() {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/taskstore-bench-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        path = std::string(dir) + "/tasks.ics";
        text = MakeStore();
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        hs::SetTaskStorePath(path.c_str());
        // Fixes the process's local zone, so that the run does not depend on the zone of the
        // machine; tzset makes the C library take it up.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    ~Store() {
        // rmdir removes only an empty directory, so the file goes first.
        unlink(path.c_str());
        rmdir(path.substr(0, path.rfind('/')).c_str());
    }
    // A new modification time: the next logon must read the file again.
    void Touch() {
        static long tick = 0;
        // The first entry is the access time, left alone; the second is the modification time, one
        // whole second later on each call (1700000001, then 1700000002), so no two calls set the
        // same stamp. The contents stay the same.
        struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000 + ++tick, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
};

Store& TheStore() {
    static Store store;
    return store;
}

// What one pass of the statistics thread asks of the store.
int OnePass(IPOutlookApp* app) {
    int open = 0;
    app->Logon(0);
    IFolder* folder = nullptr;
    app->GetDefaultFolder(olFolderTasks, &folder);
    IPOutlookItemCollection* items = nullptr;
    folder->get_Items(&items);
    INT count = 0;
    items->get_Count(&count);
    // The collection counts from 1, so the last index is count itself.
    for (INT i = 1; i <= count; ++i) {
        ITask* task = nullptr;
        if (FAILED(items->Item(i, &task))) continue;
        VARIANT_BOOL complete = 0;
        DATE due = 0;
        task->get_Complete(&complete);
        if (!complete) {
            task->get_DueDate(&due);
            // The comparison adds 0 or 1; a due date left at kNoTaskDate adds nothing.
            open += due < kNoTaskDate;
        }
        task->Release();
    }
    items->Release();
    folder->Release();
    app->Logoff();
    return open;
}

// The caller owns the returned reference and releases it after its loop.
IPOutlookApp* NewApp() {
    IPOutlookApp* app = nullptr;
    hs::CreateTaskStoreApplication(nullptr, IID_IPOutlookApp, reinterpret_cast<void**>(&app));
    return app;
}

void BM_LibicalParseAlone(benchmark::State& state) {
    const std::string& text = TheStore().text;
    for (auto _ : state) {
        icalcomponent* c = icalparser_parse_string(text.c_str());
        benchmark::DoNotOptimize(c);
        // Freeing the tree is inside the loop, so its cost is part of the measured time, and
        // memory does not grow with the iterations.
        icalcomponent_free(c);
    }
}
BENCHMARK(BM_LibicalParseAlone)->Unit(benchmark::kMillisecond);

void BM_PassChangedStore(benchmark::State& state) {
    IPOutlookApp* app = NewApp();
    for (auto _ : state) {
        // The stamp is changed inside the timed loop, so each pass also carries one utimensat
        // call.
        TheStore().Touch();
        benchmark::DoNotOptimize(OnePass(app));
    }
    app->Release();
}
BENCHMARK(BM_PassChangedStore)->Unit(benchmark::kMillisecond);

void BM_PassUnchangedStore(benchmark::State& state) {
    IPOutlookApp* app = NewApp();
    // This pass stands outside the loop, which keeps the first read of the file out of the timing.
    OnePass(app);  // read once
    for (auto _ : state) benchmark::DoNotOptimize(OnePass(app));
    app->Release();
}
BENCHMARK(BM_PassUnchangedStore)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Builds the store before any benchmark runs, so that none of them is charged for writing the
    // file, and the path is set before the first application is made.
    TheStore();
    return bench::RunWithRatios(argc, argv,
                                {{"BM_PassChangedStore", "BM_LibicalParseAlone"},
                                 {"BM_PassUnchangedStore", "BM_PassChangedStore"}});
}
