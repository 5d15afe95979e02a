// Calendar fields to the store's dates: the day count of a civil date and
// an OLE Automation date of written fields, shared by both iCalendar readers
// so that the two give the same value for the same fields.
#pragma once

#include <cstdint>

#include "platform/com/automation.h"
#include "platform/taskstore/task_store.h"

namespace hs {

// Days since 1970-01-01 of a proleptic Gregorian date.
inline int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The fields as an OLE Automation date; kNoTaskDate outside its range.
inline DATE OleDate(int year, int month, int day, int hour, int minute, int second) {
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return kNoTaskDate;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    DATE out = 0;
    return SystemTimeToVariantTime(&st, &out) ? out : kNoTaskDate;
}

}  // namespace hs
