// Dates and times written from a date pattern of ICU's syntax and a
// locale's calendar names, without ICU: the common fields only (years,
// months, days, weekdays, hours, minutes, seconds, the day's halves) in
// Western digits. Whether a locale's format is written the same this way is
// for the caller to judge (kept_formats.h compares it with ICU's own text).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace hs::locale {

// Names of one calendar, as ICU's symbols give them.
struct CalendarNames {
    enum Kind { kWide, kAbbreviated, kStandaloneWide, kStandaloneAbbreviated, kKinds };
    std::array<std::array<std::u16string, 12>, kKinds> months;   // January first
    std::array<std::array<std::u16string, 7>, kKinds> weekdays;  // Sunday first
    std::array<std::u16string, 2> marks;                         // before and after noon
};

// One element of a pattern: a field (its letter and how many times it is
// repeated) or literal text (letter 0).
struct PatternPart {
    char16_t letter = 0;
    int count = 0;
    std::u16string literal;
};

// Locales' patterns and names run to a few dozen units. Past these a text
// is not one of theirs (a damaged or planted kept file), and a date of it
// would be too long to draw: ICU's own formatter is used instead.
constexpr size_t kMaxPatternUnits = 256;
constexpr size_t kMaxNameUnits = 64;

// The pattern's parts; false when it holds a field written here not at all
// (an era, a week, a time zone, ...) or not in that width, or when it is
// longer than kMaxPatternUnits.
bool CompilePattern(std::u16string_view pattern, std::vector<PatternPart>* parts);

// Days from 1970-01-01 to the day, in the proleptic Gregorian calendar.
int64_t DaysFromEpoch(int64_t year, int64_t month, int64_t day);

// The SYSTEMTIME's fields as milliseconds from 1970-01-01 00:00, with no
// zone: what ICU takes as a GMT instant.
int64_t MillisecondsFromEpoch(const SYSTEMTIME& t);

// The text for `t` (a valid date and time; its day of the week is worked
// out from the date).
std::u16string FormatPattern(const std::vector<PatternPart>& parts, const CalendarNames& names, const SYSTEMTIME& t);

}  // namespace hs::locale
