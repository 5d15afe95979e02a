// Formats kept between runs write what ICU writes: for many locales, the
// texts of a day's times and a year's dates through GetTimeFormatW and
// GetDateFormatW (ICU's formatter on the first call of each format, the
// kept one after it) against ICU's own formatter for the same pattern.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/wide_string.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/locale.h"
#include "tests/support/test_env.h"

namespace {

SYSTEMTIME Moment(int y, int mo, int d, int h, int mi, int s) {
    SYSTEMTIME t = {};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(mo);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    return t;
}

// The instant of the fields, taken as GMT.
UDate Instant(const SYSTEMTIME& t) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar gmt(*icu::TimeZone::getGMT(), status);
    gmt.clear();
    gmt.set(t.wYear, t.wMonth - 1, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return gmt.getTime(status);
}

std::string IcuText(icu::DateFormat* format, const SYSTEMTIME& t) {
    icu::UnicodeString text;
    format->format(Instant(t), text);
    std::string utf8;
    return text.toUTF8String(utf8);
}

std::string TimeText(DWORD flags, const SYSTEMTIME& t, const char16_t* picture) {
    WCHAR out[128] = {};
    return GetTimeFormatW(LOCALE_USER_DEFAULT, flags, &t, picture, out, 128) > 0 ? hs::ToUtf8(out) : "<fail>";
}

std::string DateText(DWORD flags, const SYSTEMTIME& t) {
    WCHAR out[256] = {};
    return GetDateFormatW(LOCALE_USER_DEFAULT, flags, &t, nullptr, out, 256) > 0 ? hs::ToUtf8(out) : "<fail>";
}

std::unique_ptr<icu::DateFormat> WithGmt(icu::DateFormat* format) {
    std::unique_ptr<icu::DateFormat> owned(format);
    if (owned) owned->setTimeZone(*icu::TimeZone::getGMT());
    return owned;
}

std::unique_ptr<icu::DateFormat> Pattern(const char16_t* pattern, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    return WithGmt(new icu::SimpleDateFormat(icu::UnicodeString(pattern), locale, status));
}

TEST(KeptFormats, WriteWhatIcuWritesInManyLocales) {
    const char* const locales[] = {"en_US", "en_GB", "de_DE", "fr_FR", "es_ES", "it_IT", "pt_BR", "nl_NL",
                                   "sv_SE", "fi_FI", "pl_PL", "cs_CZ", "hu_HU", "ru_RU", "uk_UA", "el_GR",
                                   "tr_TR", "ja_JP", "zh_CN", "ko_KR", "vi_VN", "hi_IN", "bn_BD", "ar_EG",
                                   "fa_IR", "he_IL", "th_TH", "ca_ES", "lt_LT", "ga_IE"};
    const char* saved = getenv("LC_ALL");
    const std::string savedValue = saved ? saved : "";
    for (const char* name : locales) {
        SCOPED_TRACE(name);
        setenv("LC_ALL", (std::string(name) + ".UTF-8").c_str(), 1);
        const icu::Locale locale(name);
        auto full = WithGmt(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale));
        auto shortDate = WithGmt(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
        auto medium = WithGmt(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
        auto clock24 = Pattern(u"HH':'mm", locale);
        auto clock12 = Pattern(u"hh':'mm a", locale);
        ASSERT_TRUE(full && shortDate && medium && clock24 && clock12);

        // Every day of a year, and days far apart in years of other lengths.
        std::vector<SYSTEMTIME> days;
        const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= lengths[month - 1]; ++day) days.push_back(Moment(2026, month, day, 12, 0, 0));
        for (int y : {1601, 1900, 1999, 2000, 2009, 2100, 9999, 10000, 30827}) days.push_back(Moment(y, 2, 28, 12, 0, 0));
        for (const SYSTEMTIME& t : days) {
            ASSERT_EQ(DateText(DATE_LONGDATE, t), IcuText(full.get(), t)) << t.wYear << "-" << t.wMonth << "-" << t.wDay;
            ASSERT_EQ(DateText(DATE_SHORTDATE, t), IcuText(shortDate.get(), t)) << t.wYear << "-" << t.wMonth;
        }
        // Times through the day, as the platform asks for them (of 2000-01-01).
        for (int minute = 0; minute < 24 * 60; minute += 7) {
            const SYSTEMTIME t = Moment(2000, 1, 1, minute / 60, minute % 60, minute % 60);
            ASSERT_EQ(TimeText(0, t, nullptr), IcuText(medium.get(), t)) << minute;
            ASSERT_EQ(TimeText(TIME_NOSECONDS, t, u"HH':'mm"), IcuText(clock24.get(), t)) << minute;
            ASSERT_EQ(TimeText(TIME_NOSECONDS, t, u"hh':'mm tt"), IcuText(clock12.get(), t)) << minute;
        }
    }
    if (saved) setenv("LC_ALL", savedValue.c_str(), 1);
    else unsetenv("LC_ALL");

    // The common formats were kept (written without ICU after the first
    // call); those whose texts differ, ICU's own digits among them, are ICU's.
    const std::string kept = hs_test::ReadFile(hs_test::ProcessTempDir() + "/cache/homescreen/date-formats");
    EXPECT_NE(kept.find("\nF\tDen_US\xff" "0\tEEEE, MMMM d, y\t"), std::string::npos) << kept.substr(0, 2000);
    EXPECT_NE(kept.find("\nF\tTde_DE\xff" "HH':'mm\t"), std::string::npos);
    EXPECT_NE(kept.find("\nI\tDar_EG\xff" "0\n"), std::string::npos);
}

}  // namespace
