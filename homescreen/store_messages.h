// What the host says about the task stores it was given: each store named by
// --tasks or $HOMESCREEN_TASKS that cannot be used is one line naming it and
// the cause; the default store may be missing (a fresh installation), which
// one line notes. Messages about the files inside a store come from the
// store itself, through the same report.
#pragma once

#include <string>
#include <vector>

namespace homescreen {

// At start: reports every store that cannot be used; false when a named one
// cannot (the command then fails).
bool ReportTaskStores();

// The same for the calendars or Maildirs named on the command line, each
// called what in the line ("cannot use the calendar: ...").
bool ReportNamedSources(const std::vector<std::string>& paths, const char* what);

}  // namespace homescreen
