#include "tasks/statistics_thread.h"

DWORD StatisticsThread(LPVOID plugin) { return static_cast<DWORD>(E_NOTIMPL); }

HRESULT PollTasks(IPOutlookApp* app, TaskStats* out) { return E_NOTIMPL; }

DWORD RunStatisticsLoop(IPOutlookApp* app, const HANDLE* stopEvent, TaskStats* counters, void (*notify)()) { return 0; }

void PublishTaskStats(TaskStats* shared, const TaskStats& fresh) {
    LONG* to = &shared->pending;
    const LONG* from = &fresh.pending;
    for (int i = 0; i < 6; ++i) __atomic_store_n(to + i, from[i], __ATOMIC_RELAXED);
}

TaskStats ReadTaskStats(const TaskStats* shared) {
    TaskStats copy;
    LONG* to = &copy.pending;
    const LONG* from = &shared->pending;
    for (int i = 0; i < 6; ++i) to[i] = __atomic_load_n(from + i, __ATOMIC_RELAXED);
    return copy;
}
