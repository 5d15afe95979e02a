/*
 * Checks the text that GetTimeFormatW and GetDateFormatW write, and the locale they follow,
 * against fixed strings. A test usually names a locale through ScopedLocale, builds a SYSTEMTIME
 * with Time and compares what TimeText or DateText returns; the checks of buffers and of the last
 * error call the functions directly. The environment and the platform clock belong to the whole
 * process, so LC_ALL is put back when a ScopedLocale ends and the pinned clock is released by
 * hand.
 */
#include "platform/locale/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/base/wide_string.h"

namespace {

// Holds LC_ALL at a value, or unset for null, until the end of the scope. Nested objects end in
// reverse order, so each one puts back what it found.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* lcAll) {
        const char* old = std::getenv("LC_ALL");
        m_hadOld = old != nullptr;
        if (m_hadOld) {
            // A copy is needed: the text getenv points to may change or go away with the setenv or
            // unsetenv below.
            m_old = old;
        }
        if (lcAll != nullptr) {
            setenv("LC_ALL", lcAll, 1);
        } else {
            unsetenv("LC_ALL");
        }
    }
    ~ScopedLocale() {
        if (m_hadOld) {
            setenv("LC_ALL", m_old.c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
    }

private:
    bool m_hadOld = false;
    std::string m_old;
};

// The day of the week stays zero, so a weekday in an expected text has to come from the year,
// month and day.
SYSTEMTIME Time(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s = 0) {
    SYSTEMTIME t = {};
    t.wYear = y;
    t.wMonth = mo;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = s;
    return t;
}

// A return of 0 becomes "<fail>", which lets a refusal be compared like any other text.
std::string TimeText(DWORD flags, const SYSTEMTIME& t, const char16_t* picture) {
    WCHAR out[64] = {};
    int n = GetTimeFormatW(LOCALE_USER_DEFAULT, flags, &t, picture, out, 64);
    return n == 0 ? "<fail>" : hs::ToUtf8(out);
}

// Without a picture the flags choose the style, such as DATE_LONGDATE.
std::string DateText(DWORD flags, const SYSTEMTIME& t, const char16_t* picture = nullptr) {
    WCHAR out[128] = {};
    int n = GetDateFormatW(LOCALE_USER_DEFAULT, flags, &t, picture, out, 128);
    return n == 0 ? "<fail>" : hs::ToUtf8(out);
}

TEST(LocaleName, ComesFromLcAllThenLcTimeThenLang) {
    // LC_ALL has to be out of the way first, since it would win over the two variables set below.
    ScopedLocale none(nullptr);
    setenv("LANG", "fr_FR.UTF-8", 1);
    // The encoding and the modifier are both cut off: "de_DE.UTF-8@euro" gives "de_DE".
    setenv("LC_TIME", "de_DE.UTF-8@euro", 1);
    EXPECT_EQ(hs::UserLocaleName(), "de_DE");
    unsetenv("LC_TIME");
    EXPECT_EQ(hs::UserLocaleName(), "fr_FR");
    // The "C" locale names no language, and en_US stands in for it.
    setenv("LANG", "C", 1);
    EXPECT_EQ(hs::UserLocaleName(), "en_US");
    ScopedLocale all("ja_JP.UTF-8");
    EXPECT_EQ(hs::UserLocaleName(), "ja_JP");
}

// In the 12-hour pictures hour 0 reads as 12, so 0:05 gives "12:05 AM", and 15 reads as 03. The 42
// seconds passed in must not show or round the minute up.
TEST(TimeFormat, ClockPicturesInTwoLocales) {
    struct Case {
        const char* locale;
        WORD hour, minute;
        const char16_t* picture;
        const char* expected;
    } cases[] = {
        {"en_US.UTF-8", 15, 30, u"hh':'mm tt", "03:30 PM"},   {"en_US.UTF-8", 0, 5, u"hh':'mm tt", "12:05 AM"},
        {"en_US.UTF-8", 15, 30, u"HH':'mm", "15:30"},         {"en_US.UTF-8", 0, 5, u"HH':'mm", "00:05"},
        {"ko_KR.UTF-8", 15, 30, u"hh':'mm tt", "03:30 오후"}, {"ko_KR.UTF-8", 9, 7, u"hh':'mm tt", "09:07 오전"},
        {"de_DE.UTF-8", 23, 59, u"HH':'mm", "23:59"},
    };
    for (const Case& c : cases) {
        ScopedLocale locale(c.locale);
        EXPECT_EQ(TimeText(TIME_NOSECONDS, Time(2026, 12, 22, c.hour, c.minute, 42), c.picture), c.expected)
            << c.locale << " " << c.hour << ":" << c.minute;
    }
}

TEST(TimeFormat, FlagsDropFieldsWithTheirSeparators) {
    ScopedLocale locale("en_US.UTF-8");
    SYSTEMTIME t = Time(2026, 1, 2, 13, 4, 9);
    EXPECT_EQ(TimeText(0, t, u"hh:mm:ss tt"), "01:04:09 PM");
    // The colon before a dropped field goes with it, while the space before the marker stays:
    // "hh:mm:ss tt" is left as "hh:mm tt".
    EXPECT_EQ(TimeText(TIME_NOSECONDS, t, u"hh:mm:ss tt"), "01:04 PM");
    EXPECT_EQ(TimeText(TIME_NOMINUTESORSECONDS, t, u"hh:mm:ss tt"), "01 PM");
    EXPECT_EQ(TimeText(TIME_NOTIMEMARKER, t, u"h:mm:ss tt"), "1:04:09");
    // Forcing 24 hours turns hh into 13 and also drops the marker with its space.
    EXPECT_EQ(TimeText(TIME_FORCE24HOURFORMAT, t, u"hh:mm tt"), "13:04");
    // Inside quotes a doubled quote stands for one apostrophe, and a single t writes just the
    // first letter of PM.
    EXPECT_EQ(TimeText(0, t, u"h 'o''clock' t"), "1 o'clock P");
    // Letters that are no time field are literal, not ICU fields.
    EXPECT_EQ(TimeText(0, t, u"H'h'mm z"), "13h04 z");
}

TEST(TimeFormat, BufferRulesAndBadInput) {
    ScopedLocale locale("en_US.UTF-8");
    SYSTEMTIME t = Time(2026, 1, 2, 13, 4);
    // With no buffer and size 0 the call returns the size needed: five characters of "13:04" and
    // the terminator make 6.
    EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &t, u"HH':'mm", nullptr, 0), 6);
    WCHAR small[5] = {u'x', u'x', u'x', u'x', u'x'};
    // Five places hold the text but not its terminator, so the call fails rather than cutting the
    // text short.
    EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &t, u"HH':'mm", small, 5), 0);
    WCHAR exact[6] = {};
    EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &t, u"HH':'mm", exact, 6), 6);
    EXPECT_EQ(std::u16string(exact), u"13:04");
    // Hours run from 0 to 23, so 24 is refused and not taken as midnight.
    SYSTEMTIME bad = Time(2026, 1, 2, 24, 0);
    EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &bad, u"HH", exact, 6), 0);
    // The time, picture and buffer are all good here, so the refusal can only come from the flags.
    EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0x100, &t, u"HH", exact, 6), 0);
}

TEST(DateFormat, ShortAndLongInTwoLocales) {
    SYSTEMTIME t = Time(2026, 12, 22, 23, 30);
    {
        ScopedLocale locale("en_US.UTF-8");
        EXPECT_EQ(DateText(DATE_SHORTDATE, t), "12/22/26");
        EXPECT_EQ(DateText(DATE_LONGDATE, t), "Tuesday, December 22, 2026");
    }
    {
        ScopedLocale locale("de_DE.UTF-8");
        EXPECT_EQ(DateText(DATE_SHORTDATE, t), "22.12.26");
        EXPECT_EQ(DateText(DATE_LONGDATE, t), "Dienstag, 22. Dezember 2026");
    }
}

TEST(DateFormat, PicturesAndRefusals) {
    ScopedLocale locale("en_US.UTF-8");
    SYSTEMTIME t = Time(2024, 2, 9, 0, 0);
    EXPECT_EQ(DateText(0, t, u"ddd',' d MMM yyyy"), "Fri, 9 Feb 2024");
    EXPECT_EQ(DateText(0, t, u"dd/MM/yy"), "09/02/24");
    // A style flag and a picture exclude each other, as do the two style flags in the next check.
    EXPECT_EQ(DateText(DATE_SHORTDATE, t, u"dd"), "<fail>");
    EXPECT_EQ(DateText(DATE_SHORTDATE | DATE_LONGDATE, t), "<fail>");
    // The day is checked against the real length of its month: 29 February is refused in 2023 and
    // accepted in the leap year 2024.
    EXPECT_EQ(DateText(DATE_SHORTDATE, Time(2023, 2, 29, 0, 0)), "<fail>");
    EXPECT_EQ(DateText(DATE_SHORTDATE, Time(2024, 2, 29, 0, 0)), "2/29/24");
    EXPECT_EQ(DateText(DATE_SHORTDATE, Time(2024, 13, 1, 0, 0)), "<fail>");
}

}  // namespace

namespace {

TEST(TimeFormat, NullTimeIsThePlatformClockAndFailuresSetTheLastError) {
    ScopedLocale locale("en_US.UTF-8");
    SYSTEMTIME pinned = Time(2026, 3, 4, 21, 7, 0);
    // A null time reads the platform clock, so pinning it makes the expected texts fixed.
    ASSERT_TRUE(hs::PinClockToLocalTime(pinned));
    WCHAR out[32] = {};
    EXPECT_GT(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, u"HH':'mm", out, 32), 0);
    EXPECT_EQ(std::u16string(out), u"21:07");
    EXPECT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, 0, nullptr, u"yyyy-MM-dd", out, 32), 0);
    EXPECT_EQ(std::u16string(out), u"2026-03-04");
    hs::UnpinClock();

    // The buffer has room for 32, but the size passed is 3 where "21:07" needs 6. The last error
    // is read straight after each failing call, before another call can replace it.
    EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &pinned, u"HH':'mm", out, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE | DATE_LONGDATE, &pinned, nullptr, out, 32), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

// LC_ALL says en_US, yet the text is German: a given LCID wins over the environment.
TEST(TimeFormat, AnExplicitLcidPicksItsLocale) {
    ScopedLocale locale("en_US.UTF-8");
    SYSTEMTIME t = Time(2026, 12, 22, 15, 30);
    WCHAR out[64] = {};
    ASSERT_GT(GetDateFormatW(0x0407, DATE_LONGDATE, &t, nullptr, out, 64), 0);  // German (Germany)
    EXPECT_EQ(hs::ToUtf8(out), "Dienstag, 22. Dezember 2026");
}

}  // namespace

namespace {

// Formatters are kept between calls: the same picture or style must still
// follow the locale the environment names at the time of each call.
TEST(FormatReuse, SamePictureFollowsAChangedLocale) {
    SYSTEMTIME t = Time(2026, 12, 22, 15, 30);
    // en_US comes first and last, so a return to an earlier locale is checked as well as a change
    // to a new one.
    const char* locales[] = {"en_US.UTF-8", "ko_KR.UTF-8", "de_DE.UTF-8", "en_US.UTF-8"};
    const char* marks[] = {"03:30 PM", "03:30 오후", "03:30 PM", "03:30 PM"};
    const char* longDates[] = {"Tuesday, December 22, 2026", "2026년 12월 22일 화요일", "Dienstag, 22. Dezember 2026",
                               "Tuesday, December 22, 2026"};
    for (size_t i = 0; i < 4; ++i) {
        ScopedLocale locale(locales[i]);
        if (i != 2) {  // German has no marks of its own to tell apart
            EXPECT_EQ(TimeText(0, t, u"hh':'mm tt"), marks[i]) << locales[i];
        }
        EXPECT_EQ(DateText(DATE_LONGDATE, t), longDates[i]) << locales[i];
        // One t takes the first character of the mark, not its first byte: 오후 gives 오, which is
        // three bytes in UTF-8.
        EXPECT_EQ(TimeText(0, t, u"h t"), i == 1 ? "3 오" : "3 P") << locales[i];
    }
    ScopedLocale locale("en_US.UTF-8");
    // The same picture in the same locale now needs the morning mark, so a kept formatter must not
    // hold on to the mark of an earlier time.
    EXPECT_EQ(TimeText(0, Time(2026, 12, 22, 9, 0), u"h t"), "9 A");
}

// The day count behind every date, checked through the weekday it gives.
TEST(DateFormat, WeekdaysAcrossTheRangeOfYears) {
    ScopedLocale locale("en_US.UTF-8");
    struct Case {
        WORD y, m, d;
        const char* expected;
    } cases[] = {
        {1601, 1, 1, "1601-01-01 Monday"},    {1969, 12, 31, "1969-12-31 Wednesday"},
        {1970, 1, 1, "1970-01-01 Thursday"},  {2000, 2, 29, "2000-02-29 Tuesday"},
        {2100, 3, 1, "2100-03-01 Monday"},    {2400, 12, 31, "2400-12-31 Sunday"},
        {9999, 12, 31, "9999-12-31 Friday"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateText(0, Time(c.y, c.m, c.d, 0, 0), u"yyyy-MM-dd dddd"), c.expected);
    }
    // The last second of a day stays as it is and does not roll over to 00:00:00.
    EXPECT_EQ(TimeText(0, Time(2026, 1, 1, 23, 59, 59), u"HH:mm:ss"), "23:59:59");
}

}  // namespace
