#include "tasks/statistics_thread.h"

#include <cmath>
#include <cstring>

#include "platform/com/automation.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"
#include "platform/taskstore/task_store.h"
#include "tasks/tasks_plugin.h"
#include "template/field_values.h"

namespace {

void NotifyDataChange() { SHNotifyPluginDataChange(&CLSID_TasksPlugin); }

constexpr UINT kTaskTextCapacity = 512;  // units, terminator included; as much as a row item shows

std::u16string TextOf(HRESULT (ITask::*get)(LPWSTR, UINT), ITask* item) {
    WCHAR text[kTaskTextCapacity] = {};
    if (FAILED((item->*get)(text, kTaskTextCapacity))) return {};
    text[kTaskTextCapacity - 1] = 0;
    return text;
}

std::u16string FileOf(ITask* item) {
    hs::ComPtr<ITaskSource> source;
    if (FAILED(item->QueryInterface(IID_ITaskSource, source.OutVoid())) || !source) return {};
    WCHAR text[kTaskTextCapacity] = {};
    if (FAILED(source->get_FileName(text, kTaskTextCapacity))) return {};
    text[kTaskTextCapacity - 1] = 0;
    return text;
}

// Adds the item's line to the kinds it belongs to that still want it. The
// texts are read only then: in a large store most tasks are not among the
// first lines of any kind, and the order's first keys tell so without them.
void GatherItem(ITask* item, DATE due, const bool (&kinds)[kTaskKindCount], TaskTitleCollector* titles) {
    TaskLine line;
    line.due = due;
    if (FAILED(item->get_Importance(&line.priority))) line.priority = 0;
    bool wanted = false;
    for (int kind = 0; kind < kTaskKindCount; ++kind) wanted = wanted || (kinds[kind] && titles->Wants(kind, line));
    if (!wanted) return;
    line.summary = TextOf(&ITask::get_Subject, item);
    line.uid = TextOf(&ITask::get_Uid, item);
    line.file = FileOf(item);
    for (int kind = 0; kind < kTaskKindCount; ++kind)
        if (kinds[kind]) titles->Add(kind, line);
}

// `today` is the local day of the whole pass (read once, so that a pass that
// runs over midnight judges every task against the same day).
void CountItem(ITask* item, double today, TaskStats* stats, TaskTitleCollector* titles) {
    VARIANT_BOOL complete = VARIANT_FALSE;
    // An item whose completion cannot be read is not counted at all.
    if (FAILED(item->get_Complete(&complete))) return;
    DATE due = kNoTaskDate;
    bool kinds[kTaskKindCount] = {};
    if (complete) {
        ++stats->completed;
        kinds[TASKS_COMPLETED] = true;
        if (titles && FAILED(item->get_DueDate(&due))) due = kNoTaskDate;
    } else {
        // A due date that cannot be read counts as none: the task is still pending.
        if (FAILED(item->get_DueDate(&due))) due = kNoTaskDate;
        const double d = std::floor(due);
        const double t = today;
        // Each test on its own: a task due yesterday is overdue as well.
        kinds[TASKS_OVERDUE] = d < t;
        kinds[TASKS_DUE_TODAY] = d == t;
        kinds[TASKS_DUE_TOMORROW] = d == t + 1.0;
        kinds[TASKS_DUE_YESTERDAY] = d == t - 1.0;
        kinds[TASKS_PENDING] = true;
        stats->overdue += kinds[TASKS_OVERDUE];
        stats->dueToday += kinds[TASKS_DUE_TODAY];
        stats->dueTomorrow += kinds[TASKS_DUE_TOMORROW];
        stats->dueYesterday += kinds[TASKS_DUE_YESTERDAY];
        ++stats->pending;
        kinds[TASKS_HIGH_PRIORITY] = true;  // decided by the priority, read with the texts
    }
    if (!titles) return;
    if (kinds[TASKS_HIGH_PRIORITY]) {
        LONG priority = 0;
        kinds[TASKS_HIGH_PRIORITY] =
            SUCCEEDED(item->get_Importance(&priority)) && priority >= 1 && priority <= kHighestLowPriority;
    }
    GatherItem(item, due, kinds, titles);
}

}  // namespace

HRESULT PollTasks(IPOutlookApp* app, TaskStats* out, TaskTitleCollector* titles) {
    if (!app || !out) return E_POINTER;
    TaskStats local{};
    HRESULT hr = app->Logon(0);
    if (FAILED(hr)) return hr;
    // Logged on from here: every way out logs off, after the folder's
    // references are given back.
    struct Session {
        IPOutlookApp* app;
        ~Session() { app->Logoff(); }
    } session{app};

    hs::ComPtr<IFolder> folder;
    hr = app->GetDefaultFolder(olFolderTasks, folder.Out());
    if (FAILED(hr) || !folder) return FAILED(hr) ? hr : E_POINTER;
    hs::ComPtr<IPOutlookItemCollection> items;
    hr = folder->get_Items(items.Out());
    if (FAILED(hr) || !items) return FAILED(hr) ? hr : E_POINTER;

    INT count = 0;
    if (FAILED(items->get_Count(&count)) || count < 0) count = 0;  // an unread count is no tasks
    const double today = std::floor(CurrentLocalDate());
    for (INT index = 1; index <= count; ++index) {
        hs::ComPtr<ITask> item;
        if (FAILED(items->Item(index, item.Out())) || !item) continue;  // an item that cannot be fetched is skipped
        CountItem(item.Get(), today, &local, titles);
    }
    *out = local;
    return S_OK;
}

DWORD RunStatisticsLoop(IPOutlookApp* app, const HANDLE* stopEvent, TaskStats* counters, void (*notify)(),
                        DWORD interval, HANDLE changeEvent, HANDLE firstPassOver, TaskTitleBoard* titles) {
    for (bool first = true;; first = false) {
        TaskStats fresh{};
        const size_t lines = titles ? titles->Limit() : 0;
        TaskTitleCollector gathered(lines);
        if (PollTasks(app, &fresh, lines ? &gathered : nullptr) != S_OK) break;
        // A stop that came during the pass consumes its signal here and ends
        // the thread before anything is published.
        if (WaitForSingleObject(*stopEvent, 0) == WAIT_OBJECT_0) break;
        TaskStats published = ReadTaskStats(counters);
        bool changed = false;
        if (std::memcmp(&fresh, &published, sizeof(TaskStats)) != 0) {
            PublishTaskStats(counters, fresh);
            changed = true;
        }
        if (titles && titles->Publish(gathered.Titles())) changed = true;
        // Only after the copies, so that the repaint it leads to sees the new set.
        if (changed && notify) notify();
        if (first && firstPassOver) SetEvent(firstPassOver);
        if (!changeEvent) {
            if (WaitForSingleObject(*stopEvent, interval) != WAIT_TIMEOUT) break;
            continue;
        }
        // The stop comes first: it wins over a change signalled at the same time.
        const HANDLE events[2] = {*stopEvent, changeEvent};
        const DWORD woken = WaitForMultipleObjects(2, events, FALSE, interval);
        if (woken != WAIT_TIMEOUT && woken != WAIT_OBJECT_0 + 1) break;
    }
    return 0;
}

DWORD StatisticsThread(LPVOID parameter) {
    TasksPlugin* plugin = static_cast<TasksPlugin*>(parameter);
    // A thread that ends, at its first pass or before it, has no count left to give.
    struct FirstPassOver {
        HANDLE event;
        ~FirstPassOver() {
            if (event) SetEvent(event);
        }
    } over{plugin->m_firstPass.Get()};
    hs::ComPtr<IPOutlookApp> app;
    HRESULT hr = CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, app.OutVoid());
    if (FAILED(hr)) return static_cast<DWORD>(hr);
    if (!app) return static_cast<DWORD>(E_POINTER);
    // Without a change event the 5-second pass alone finds the changes.
    hs::TaskStoreWatch change(hs::WatchTaskStore());
    RunStatisticsLoop(app.Get(), plugin->m_statistics.StopEventAddress(), &plugin->m_stats, NotifyDataChange,
                      kStatisticsInterval, change.Get(), over.event, &plugin->m_titles);
    return 0;
}

namespace {
constexpr LONG TaskStats::*kCounters[] = {&TaskStats::pending,  &TaskStats::completed,   &TaskStats::overdue,
                                          &TaskStats::dueToday, &TaskStats::dueTomorrow, &TaskStats::dueYesterday};
}  // namespace

void PublishTaskStats(TaskStats* shared, const TaskStats& fresh) {
    for (auto counter : kCounters) __atomic_store_n(&(shared->*counter), fresh.*counter, __ATOMIC_RELAXED);
}

TaskStats ReadTaskStats(const TaskStats* shared) {
    TaskStats copy{};
    for (auto counter : kCounters) copy.*counter = __atomic_load_n(&(shared->*counter), __ATOMIC_RELAXED);
    return copy;
}
