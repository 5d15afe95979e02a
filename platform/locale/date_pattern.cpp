/*
 * Turns a date pattern into text in two steps, so that a pattern is checked once and can be
 * written many times. CompilePattern cuts it into fields and literals and refuses what Supported
 * does not list; FormatPattern then walks the parts and reports no errors. A letter or width added
 * to Supported therefore needs its case in AppendField, whose default writes nothing. The day
 * arithmetic serves both the weekday names and the instants that ICU is given.
 */
#include "platform/locale/internal/date_pattern.h"

namespace hs::locale {
namespace {

bool IsPatternLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The widths written here of each field letter.
bool Supported(char16_t letter, int count) {
    switch (letter) {
        case u'y': return count >= 1 && count <= 9;
        case u'M':
        case u'L': return count >= 1 && count <= 4;
        case u'E': return count >= 1 && count <= 4;
        case u'c': return count == 3 || count == 4;
        case u'd':
        case u'H':
        case u'h':
        case u'K':
        case u'k':
        case u'm':
        case u's': return count <= 2;
        case u'a': return count <= 3;
        default: return false;
    }
}

// Pads with zeros up to minimumDigits but never cuts: 5 with 2 gives "05", 2026 with 1 gives
// "2026". Digits are gathered lowest first and emptied from the end. The value must not be
// negative.
void AppendNumber(std::u16string* out, int64_t value, int minimumDigits) {
    char16_t digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 20);
    for (int i = n; i < minimumDigits; ++i) out->push_back(u'0');
    while (n > 0) out->push_back(digits[--n]);
}

int Weekday(const SYSTEMTIME& t) {  // Sunday 0
    const int64_t days = DaysFromEpoch(t.wYear, t.wMonth, t.wDay);
    // % keeps the sign of a negative count, hence the + 7: for 1969-12-27 days is -5, -1 % 7 stays
    // -1, and the result is 6, a Saturday.
    return static_cast<int>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
}

void AppendField(std::u16string* out, const PatternPart& part, const CalendarNames& names, const SYSTEMTIME& t) {
    using Kind = CalendarNames::Kind;
    const int hour = t.wHour;
    switch (part.letter) {
        case u'y':
            // Two letters is the one width that cuts the year: 2009 gives "09", 30827 gives "27".
            if (part.count == 2) AppendNumber(out, t.wYear % 100, 2);
            else AppendNumber(out, t.wYear, part.count);
            break;
        case u'M':
        case u'L': {
            const bool alone = part.letter == u'L';
            if (part.count <= 2) AppendNumber(out, t.wMonth, part.count);
            else
                *out += names.months[part.count == 3 ? (alone ? Kind::kStandaloneAbbreviated : Kind::kAbbreviated)
                                                     : (alone ? Kind::kStandaloneWide : Kind::kWide)][t.wMonth - 1];
            break;
        }
        case u'E': *out += names.weekdays[part.count == 4 ? Kind::kWide : Kind::kAbbreviated][Weekday(t)]; break;
        case u'c':
            *out += names.weekdays[part.count == 4 ? Kind::kStandaloneWide : Kind::kStandaloneAbbreviated][Weekday(t)];
            break;
        case u'd': AppendNumber(out, t.wDay, part.count); break;
        case u'H': AppendNumber(out, hour, part.count); break;
        // The hour letters differ at midnight and noon: under H, h, K and k, hour 0 is 0, 12, 0
        // and 24, and hour 12 is 12, 12, 0 and 12.
        case u'h': AppendNumber(out, hour % 12 == 0 ? 12 : hour % 12, part.count); break;
        case u'K': AppendNumber(out, hour % 12, part.count); break;
        case u'k': AppendNumber(out, hour == 0 ? 24 : hour, part.count); break;
        case u'm': AppendNumber(out, t.wMinute, part.count); break;
        case u's': AppendNumber(out, t.wSecond, part.count); break;
        case u'a': *out += names.marks[hour < 12 ? 0 : 1]; break;
        default: break;
    }
}

}  // namespace

bool CompilePattern(std::u16string_view pattern, std::vector<PatternPart>* parts) {
    parts->clear();
    if (pattern.size() > kMaxPatternUnits) return false;
    // Text joins the last part unless that is a field, so quoted and bare text meet in one
    // literal: d 'de' MMMM gives three parts, d, " de " and MMMM.
    auto literal = [&]() -> std::u16string& {
        if (parts->empty() || parts->back().letter != 0) parts->emplace_back();
        return parts->back().literal;
    };
    for (size_t i = 0; i < pattern.size();) {
        const char16_t c = pattern[i];
        if (c == u'\'') {
            // '' is a quote, in quoted text or out of it.
            if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                literal() += u'\'';
                i += 2;
                continue;
            }
            for (++i;; ++i) {
                if (i == pattern.size()) return false;  // an open quote
                if (pattern[i] != u'\'') {
                    literal() += pattern[i];
                } else if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                    literal() += u'\'';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            continue;
        }
        if (!IsPatternLetter(c)) {
            literal() += c;
            ++i;
            continue;
        }
        PatternPart field;
        field.letter = c;
        while (i < pattern.size() && pattern[i] == c) {
            ++field.count;
            ++i;
        }
        // On a refusal the parts cut so far stay in *parts, so they mean something only when true
        // is returned.
        if (!Supported(field.letter, field.count)) return false;
        parts->push_back(field);
    }
    return true;
}

int64_t DaysFromEpoch(int64_t year, int64_t month, int64_t day) {
    // Years are counted from March so that the leap day falls last. 1970-01-01 becomes year 1969,
    // ten months after March: era 4, year 369 of it, day 306 of the year and 135080 of the era. 4
    // * 146097 + 135080 is 719468, which the last line takes off to give 0.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int64_t MillisecondsFromEpoch(const SYSTEMTIME& t) {
    const int64_t days = DaysFromEpoch(t.wYear, t.wMonth, t.wDay);
    const int64_t seconds = days * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
    return seconds * 1000 + t.wMilliseconds;
}

std::u16string FormatPattern(const std::vector<PatternPart>& parts, const CalendarNames& names, const SYSTEMTIME& t) {
    std::u16string out;
    for (const PatternPart& part : parts) {
        if (part.letter == 0) out += part.literal;
        else AppendField(&out, part, names, t);
    }
    return out;
}

}  // namespace hs::locale
