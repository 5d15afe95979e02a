#include "platform/locale/text_rules.h"

#include <unicode/dtptngen.h>
#include <unicode/plurrule.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/com/automation.h"
#include "platform/locale/locale.h"

namespace hs {

namespace {

// ICU's keywords, at the places of PluralCategory.
constexpr const char16_t* kCategoryKeywords[kPluralCategoryCount] = {u"zero", u"one",  u"two",
                                                                     u"few",  u"many", u"other"};

// OLE Automation day 0 is 30 December 1899; ICU counts milliseconds from
// 1970 in a zone: the texts here are of local times, written in GMT so that
// no zone moves them again.
constexpr double kUnixEpochOleDay = 25569.0;
constexpr double kMillisecondsPerDay = 86400000.0;

// The store's "no date" (1 January 4501) and anything past it are no due time.
constexpr double kLastDueDay = 949998.0;
// 1 January 100, the first day an automation date holds.
constexpr double kFirstDueDay = -657434.0;

UDate ToUDate(DATE date) { return (date - kUnixEpochOleDay) * kMillisecondsPerDay; }

// What the texts need of a locale, made once per locale: a band repaints
// every second, and ICU's rules and pattern generator are costly to make.
struct LocaleTexts {
    std::string name;
    icu::Locale locale;
    std::unique_ptr<icu::PluralRules> plurals;
    std::map<std::u16string, icu::UnicodeString> patterns;  // by skeleton
    icu::UnicodeString days[3];                             // yesterday, today, tomorrow
    // The categories of numbers already asked: a band asks for the same few
    // counts at every paint, and each answer of the rules costs thousands of
    // instructions. Emptied when it grows past kKnownCategories.
    std::unordered_map<LONG, PluralCategory> categories;
};

constexpr size_t kKnownCategories = 1024;

std::mutex g_textsLock;

// Of the locale last asked for; never destroyed, so that a paint during the
// process's exit finds it still there.
std::unique_ptr<LocaleTexts>& HeldTexts() {
    static auto* held = new std::unique_ptr<LocaleTexts>;
    return *held;
}

icu::UnicodeString RelativeDay(const icu::Locale& locale, UDateDirection direction) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(locale, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString out;
    formatter.format(direction, UDAT_ABSOLUTE_DAY, out, status);
    return U_FAILURE(status) ? icu::UnicodeString() : out;
}

// The texts of the user's locale, made anew when the environment names
// another; used under g_textsLock.
LocaleTexts& CurrentTexts() {
    const std::string name = UserLocaleName();
    std::unique_ptr<LocaleTexts>& held = HeldTexts();
    if (held && held->name == name) return *held;
    auto made = std::make_unique<LocaleTexts>();
    made->name = name;
    made->locale = icu::Locale(name.c_str());
    UErrorCode status = U_ZERO_ERROR;
    made->plurals.reset(icu::PluralRules::forLocale(made->locale, status));
    if (U_FAILURE(status)) made->plurals.reset();
    made->days[0] = RelativeDay(made->locale, UDAT_DIRECTION_LAST);
    made->days[1] = RelativeDay(made->locale, UDAT_DIRECTION_THIS);
    made->days[2] = RelativeDay(made->locale, UDAT_DIRECTION_NEXT);
    held = std::move(made);
    return *held;
}

icu::UnicodeString FormatWithSkeleton(LocaleTexts& texts, const char16_t* skeleton, DATE date) {
    auto found = texts.patterns.find(skeleton);
    if (found == texts.patterns.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(texts.locale, status));
        if (U_FAILURE(status)) return {};
        icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
        if (U_FAILURE(status)) return {};
        found = texts.patterns.emplace(skeleton, pattern).first;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(found->second, texts.locale, status);
    if (U_FAILURE(status)) return {};
    format.adoptTimeZone(icu::TimeZone::createTimeZone("GMT"));
    icu::UnicodeString out;
    format.format(ToUDate(date), out);
    return out;
}

std::u16string ToText(const icu::UnicodeString& s) { return std::u16string(s.getBuffer(), size_t(s.length())); }

}  // namespace

PluralCategory PluralCategoryOf(LONG number) {
    std::lock_guard<std::mutex> hold(g_textsLock);
    LocaleTexts& texts = CurrentTexts();
    if (!texts.plurals) return PLURAL_OTHER;
    if (auto known = texts.categories.find(number); known != texts.categories.end()) return known->second;
    const icu::UnicodeString keyword = texts.plurals->select(int32_t(number));
    PluralCategory category = PLURAL_OTHER;
    for (int i = 0; i < kPluralCategoryCount; ++i)
        if (keyword == icu::UnicodeString(kCategoryKeywords[i])) {
            category = PluralCategory(i);
            break;
        }
    if (texts.categories.size() >= kKnownCategories) texts.categories.clear();
    texts.categories.emplace(number, category);
    return category;
}

std::u16string DueTimeText(DATE due, DATE now) {
    if (!std::isfinite(due) || !std::isfinite(now) || due >= kLastDueDay || due < kFirstDueDay) return {};
    std::lock_guard<std::mutex> hold(g_textsLock);
    LocaleTexts& texts = CurrentTexts();
    const double day = std::floor(due), today = std::floor(now);
    const double apart = day - today;
    if (apart >= -1 && apart <= 1) {
        icu::UnicodeString text = texts.days[int(apart) + 1];
        // A date without a time of day is due at midnight: the day says it all.
        if (due != day) text.append(u' ').append(FormatWithSkeleton(texts, u"jmm", due));
        return ToText(text);
    }
    if (apart >= -6 && apart <= 6) return ToText(FormatWithSkeleton(texts, u"EEE", due));
    SYSTEMTIME a{}, b{};
    const bool sameYear = VariantTimeToSystemTime(due, &a) && VariantTimeToSystemTime(now, &b) && a.wYear == b.wYear;
    return ToText(FormatWithSkeleton(texts, sameYear ? u"Md" : u"yMd", due));
}

}  // namespace hs
