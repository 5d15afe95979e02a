// `status`: the bands' fields (the task counters) for a status bar, once or
// a line at each change.
#pragma once

#include "homescreen/options.h"

namespace homescreen {

// Exit codes as render's: 0 printed; 1 nothing printed (bad layout, store,
// clock, a --text or --percentage naming a field no band gives, a reader
// gone before the first line); 3 printed, but one or more bands failed and
// were left out. --follow ends with 0 when its reader goes or at SIGINT,
// SIGTERM or SIGHUP.
int StatusCommand(const Options& options);

}  // namespace homescreen
