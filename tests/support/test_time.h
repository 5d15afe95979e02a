// Dates and zones the time-dependent tests agree on.
#pragma once

#include "platform/com/automation.h"
#include "platform/kernel/kernel.h"

namespace hs_test {

// Sets TZ and reloads it; returns true so that a file can set its zone from a
// static initializer, before any of its tests runs.
bool UseTimeZone(const char* zone);

// A wall-clock time on the tests' reference day, Tuesday 22 December 2026.
SYSTEMTIME OnTheTestDay(WORD hour, WORD minute, WORD second = 0);

// The automation date of a local wall-clock time (a failed conversion is a
// test failure).
DATE OleDate(int year, int month, int day, int hour = 0, int minute = 0);

}  // namespace hs_test
