// Plural categories and the short texts of due times, in the locale of the
// environment.
#include "platform/locale/text_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/base/wide_string.h"

namespace {

// Sets LC_ALL for one case and leaves it unset afterwards, whatever it held before.
class Locale {
public:
    explicit Locale(const char* name) { setenv("LC_ALL", name, 1); }
    ~Locale() { unsetenv("LC_ALL"); }
};

// The numbers are picked where the last digit alone would mislead. In Polish 3 and 104 are "few"
// but 13 is "many"; in Russian 21 is "one" but 11 is "many". Japanese has a single category, so
// even 1 is "other".
TEST(TextRulesLocale, PluralCategoriesByLocale) {
    struct Case {
        const char* locale;
        LONG number;
        hs::PluralCategory category;
    };
    for (const Case& c : {Case{"C", 1, hs::PLURAL_ONE}, Case{"C", 0, hs::PLURAL_OTHER},
                          Case{"en_US.UTF-8", 2, hs::PLURAL_OTHER}, Case{"pl_PL.UTF-8", 1, hs::PLURAL_ONE},
                          Case{"pl_PL.UTF-8", 3, hs::PLURAL_FEW}, Case{"pl_PL.UTF-8", 13, hs::PLURAL_MANY},
                          Case{"pl_PL.UTF-8", 104, hs::PLURAL_FEW}, Case{"ru_RU.UTF-8", 21, hs::PLURAL_ONE},
                          Case{"ru_RU.UTF-8", 11, hs::PLURAL_MANY}, Case{"ar_EG.UTF-8", 0, hs::PLURAL_ZERO},
                          Case{"ar_EG.UTF-8", 2, hs::PLURAL_TWO}, Case{"ja_JP.UTF-8", 1, hs::PLURAL_OTHER}}) {
        Locale locale(c.locale);
        EXPECT_EQ(hs::PluralCategoryOf(c.number), c.category) << c.locale << " " << c.number;
    }
}

// Now is Wednesday 30 December 2026, 10:00.
TEST(TextRulesLocale, DueTimesReadAsAListShowsThem) {
    // A DATE counts days, with the time of day as the fraction: 10.0 / 24 is 10:00.
    constexpr DATE kNow = 46386.0 + 10.0 / 24;
    struct Case {
        const char* locale;
        DATE due;
        const char* shown;
    };
    // A whole number has no time, so 46386.0 reads "today" without a clock. Days up to six away on
    // either side show a weekday: 46380 is Thursday 24 December and 46392 is Tuesday 5 January.
    // Farther off a date is shown, with the year only when it differs from the present one: 46366
    // is 10 December 2026, and 46400 is 13 January 2027.
    for (const Case& c : {
             Case{"en_GB.UTF-8", 46386.0 + 14.0 / 24, "today 14:00"}, Case{"en_GB.UTF-8", 46386.0, "today"},
             Case{"en_GB.UTF-8", 46387.0 + 9.5 / 24, "tomorrow 09:30"}, Case{"en_GB.UTF-8", 46385.0, "yesterday"},
             Case{"en_GB.UTF-8", 46388.0, "Fri"}, Case{"en_GB.UTF-8", 46380.0, "Thu"},
             Case{"en_GB.UTF-8", 46392.0, "Tue"}, Case{"en_GB.UTF-8", 46366.0, "10/12"},
             Case{"en_US.UTF-8", 46366.0, "12/10"}, Case{"en_US.UTF-8", 46400.0, "1/13/2027"},
             Case{"de_DE.UTF-8", 46386.0 + 14.0 / 24, "heute 14:00"},
             Case{"en_GB.UTF-8", 949998.0, ""},  // the store's "no date"
         }) {
        Locale locale(c.locale);
        EXPECT_EQ(hs::ToUtf8(hs::DueTimeText(c.due, kNow).c_str()), c.shown) << c.locale << " " << c.due;
    }
}

}  // namespace
