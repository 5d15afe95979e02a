// The clock plug-in's settings dump, through the platform's trace output
// (silent unless it is switched on).
#pragma once

#include "clock/clock_settings.h"

// Every setting that Initialize read, one trace line each.
void TraceSettingsDump(const ClockSettings& settings);
