// Internet Time: the day in a thousand beats on a clock one hour ahead of UTC.
#pragma once

#include "platform/base/types.h"

// From a UTC time; only its hour and minute count (seconds and the date do not).
int InternetTimeBeatsAt(const SYSTEMTIME& utc);
// From the system clock (UTC).
int InternetTimeBeats();
