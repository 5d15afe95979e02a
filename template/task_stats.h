// The six task counters that the painter shows and the tasks plug-in's
// statistics thread publishes. Each counter is one aligned 32-bit value, so
// the painter may read them without a lock while the thread writes them.
#pragma once

#include "platform/base/types.h"

struct TaskStats {
    LONG pending;
    LONG completed;
    LONG overdue;
    LONG dueToday;
    LONG dueTomorrow;
    LONG dueYesterday;
};
static_assert(sizeof(TaskStats) == 24);
