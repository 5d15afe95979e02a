// Words that read right in the user's locale: which plural form a number
// takes, and the short text of a task's due time ("today 14:00", "Tue",
// "12/30"), both from ICU's data for the locale the time and date texts use.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace hs {

// The plural categories, in this order wherever a table is kept of them.
enum PluralCategory : int {
    PLURAL_ZERO = 0,
    PLURAL_ONE,
    PLURAL_TWO,
    PLURAL_FEW,
    PLURAL_MANY,
    PLURAL_OTHER,
};
inline constexpr int kPluralCategoryCount = 6;

// The category of a whole number under the user's locale's rules (English:
// one for 1, other for the rest; Polish: one, few, many). PLURAL_OTHER when
// the locale has no rules.
HS_EXPORT PluralCategory PluralCategoryOf(LONG number);

// A due time as a list shows it, judged against now (both OLE Automation
// dates in local time): the locale's word for yesterday, today or tomorrow,
// with the time when it is not midnight; the short weekday within the week
// around today; the numeric month and day otherwise (with the year when it
// is another). Empty for the store's "no date" and for dates out of range.
HS_EXPORT std::u16string DueTimeText(DATE due, DATE now);

}  // namespace hs
