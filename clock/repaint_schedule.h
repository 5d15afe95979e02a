// When the minute worker wakes: at each turn of the clock's period, counted
// from the epoch, so that with the period of a minute the repaint comes as
// the minute changes, however far into a minute the worker started.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

// Milliseconds from `nowUnixMs` to the next multiple of `periodMs` (1 to
// periodMs; a full period when now is on a turn). A period of 0 counts as 1.
DWORD MillisecondsToNextTurn(int64_t nowUnixMs, DWORD periodMs);
