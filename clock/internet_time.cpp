#include "clock/internet_time.h"

#include "platform/kernel/kernel.h"

int InternetTimeBeatsAt(const SYSTEMTIME& utc) {
    int hour = utc.wHour + 1;  // the beat clock runs one hour ahead of UTC
    if (hour > 23) {
        hour -= 24;
    }
    // (h·3600 + m·60) / 86.4 in integers; every minute of the day gives the
    // same value as the division by 86.4 would. The range is 0 to 999 for any
    // hour 0..23 and minute 0..59.
    return (hour * 60 + utc.wMinute) * 25 / 36;
}

int InternetTimeBeats() {
    SYSTEMTIME utc = {};
    GetSystemTime(&utc);
    return InternetTimeBeatsAt(utc);
}
