#include "platform/locale/text_rules.h"

#include <unicode/dtptngen.h>
#include <unicode/plurrule.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>

#include <cmath>
#include <memory>

#include "platform/com/automation.h"
#include "platform/locale/locale.h"

namespace hs {

namespace {

// ICU's keywords, at the places of PluralCategory.
constexpr const char16_t* kCategoryKeywords[kPluralCategoryCount] = {u"zero", u"one", u"two", u"few", u"many",
                                                                     u"other"};

// OLE Automation day 0 is 30 December 1899; ICU counts milliseconds from
// 1970 in a zone: the texts here are of local times, written in GMT so that
// no zone moves them again.
constexpr double kUnixEpochOleDay = 25569.0;
constexpr double kMillisecondsPerDay = 86400000.0;

// The store's "no date" (1 January 4501) and anything past it are no due time.
constexpr double kLastDueDay = 949998.0;

UDate ToUDate(DATE date) { return (date - kUnixEpochOleDay) * kMillisecondsPerDay; }

icu::UnicodeString FormatWithSkeleton(const icu::Locale& locale, const char16_t* skeleton, DATE date) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return {};
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status)) return {};
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status)) return {};
    format.adoptTimeZone(icu::TimeZone::createTimeZone("GMT"));
    icu::UnicodeString out;
    format.format(ToUDate(date), out);
    return out;
}

icu::UnicodeString RelativeDay(const icu::Locale& locale, UDateDirection direction) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(locale, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString out;
    formatter.format(direction, UDAT_ABSOLUTE_DAY, out, status);
    return U_FAILURE(status) ? icu::UnicodeString() : out;
}

std::u16string ToText(const icu::UnicodeString& s) { return std::u16string(s.getBuffer(), size_t(s.length())); }

}  // namespace

PluralCategory PluralCategoryOf(LONG number) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(UserLocaleName().c_str()), status));
    if (U_FAILURE(status) || !rules) return PLURAL_OTHER;
    const icu::UnicodeString keyword = rules->select(int32_t(number));
    for (int i = 0; i < kPluralCategoryCount; ++i)
        if (keyword == icu::UnicodeString(kCategoryKeywords[i])) return PluralCategory(i);
    return PLURAL_OTHER;
}

std::u16string DueTimeText(DATE due, DATE now) {
    if (!std::isfinite(due) || !std::isfinite(now) || due >= kLastDueDay || due < -657434.0) return {};
    const icu::Locale locale(UserLocaleName().c_str());
    const double day = std::floor(due), today = std::floor(now);
    const double apart = day - today;
    if (apart >= -1 && apart <= 1) {
        const UDateDirection direction = apart < 0 ? UDAT_DIRECTION_LAST : apart > 0 ? UDAT_DIRECTION_NEXT
                                                                                       : UDAT_DIRECTION_THIS;
        icu::UnicodeString text = RelativeDay(locale, direction);
        // A date without a time of day is due at midnight: the day says it all.
        if (due != day) text.append(u' ').append(FormatWithSkeleton(locale, u"jmm", due));
        return ToText(text);
    }
    if (apart >= -6 && apart <= 6) return ToText(FormatWithSkeleton(locale, u"EEE", due));
    SYSTEMTIME a{}, b{};
    const bool sameYear = VariantTimeToSystemTime(due, &a) && VariantTimeToSystemTime(now, &b) && a.wYear == b.wYear;
    return ToText(FormatWithSkeleton(locale, sameYear ? u"Md" : u"yMd", due));
}

}  // namespace hs
