// The task statistics thread: counts the user's tasks at start, again as soon
// as the store reports a change, and every 5000 ms besides (for a store that
// cannot be watched, and for the change of day), publishes the counters into the plug-in object when any of them
// changed, and then tells the host that the plug-in's data changed. The same
// pass gathers the first lines of each kind that the layout shows, published
// whole beside the counters.
#pragma once

#include "platform/taskstore/task_store.h"
#include "template/task_stats.h"
#include "template/task_titles.h"

// Milliseconds between the end of one pass and the start of the next when
// nothing changed.
inline constexpr DWORD kStatisticsInterval = 5000;

// The thread's entry; the parameter is the TasksPlugin, which must outlive
// the thread (its teardown sets the stop event and waits for the thread).
// Exit code 0, or the HRESULT of a failed creation of the application object.
// The plug-in's first-pass signal is set after the first pass, and on every
// way out, so that no one waits for a count that will never come.
DWORD StatisticsThread(LPVOID plugin);

// One pass over the task folder into *out: S_OK, or the failure of Logon,
// GetDefaultFolder or get_Items (out is then untouched).
// With a collector, the same pass also gathers each kind's first lines.
HRESULT PollTasks(IPOutlookApp* app, TaskStats* out, TaskTitleCollector* titles = nullptr);

// The loop of the thread once the application object exists: passes, the
// comparison and copy into *counters, the notification, the waits on the
// stop event. *stopEvent is read anew at each test. notify is called after
// each copy. The application object is not released here. Returns 0. The
// thread waits kStatisticsInterval between passes; tests may wait less. A
// signal of changeEvent (when given) starts the next pass at once.
// firstPassOver (when given) is set after the first pass has published and
// notified what it found, so that whoever waits on it finds that
// notification made; a loop that ends before that leaves it to its caller.
// titles (when given) gets each pass's lines, as many per kind as its limit
// asks; a change of the lines alone is notified as a change of a counter is.
DWORD RunStatisticsLoop(IPOutlookApp* app, const HANDLE* stopEvent, TaskStats* counters, void (*notify)(),
                        DWORD interval = kStatisticsInterval, HANDLE changeEvent = 0, HANDLE firstPassOver = 0,
                        TaskTitleBoard* titles = nullptr);

// The counters are shared with the painter without a lock: each one is
// written and read as one aligned 32-bit value.
void PublishTaskStats(TaskStats* shared, const TaskStats& fresh);
TaskStats ReadTaskStats(const TaskStats* shared);
