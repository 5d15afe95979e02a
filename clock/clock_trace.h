// The clock plug-in's trace routine: printf-style, silent unless the platform's
// trace output is switched on. %s takes UTF-8 text.
#pragma once

#include "clock/clock_settings.h"

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Every setting that Initialize read, one trace line each.
void TraceSettingsDump(const ClockSettings& settings);
