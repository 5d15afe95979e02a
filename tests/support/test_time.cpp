/*
 * Builds fixed dates for the tests and switches the time zone of the whole process, which stays
 * set until the next call.
 */
#include "tests/support/test_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

namespace hs_test {

bool UseTimeZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
    return true;
}

SYSTEMTIME OnTheTestDay(WORD hour, WORD minute, WORD second) {
    SYSTEMTIME t = {};
    // The weekday and the milliseconds stay zero; a caller that needs them has to fill them in.
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 22;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

DATE OleDate(int year, int month, int day, int hour, int minute) {
    SYSTEMTIME st{};
    st.wYear = WORD(year);
    st.wMonth = WORD(month);
    st.wDay = WORD(day);
    st.wHour = WORD(hour);
    st.wMinute = WORD(minute);
    DATE out = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&st, &out));
    return out;
}

}  // namespace hs_test
