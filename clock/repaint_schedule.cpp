#include "clock/repaint_schedule.h"

DWORD MillisecondsToNextTurn(int64_t nowUnixMs, DWORD periodMs) {
    const int64_t period = periodMs == 0 ? 1 : periodMs;
    // The remainder of a time before 1970 is negative; it is brought into
    // 0..period-1 so that the wait never exceeds one period.
    int64_t intoPeriod = nowUnixMs % period;
    if (intoPeriod < 0) intoPeriod += period;
    return static_cast<DWORD>(period - intoPeriod);
}
