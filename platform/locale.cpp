// Time and date formatting through ICU.
//
// The Win32-style pictures are translated into ICU patterns (every literal
// quoted, since ICU reserves all ASCII letters), and the SYSTEMTIME is set
// field by field on a Gregorian calendar in GMT, so the values print as given
// without any zone conversion.
#include "platform/locale.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uloc.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/kernel.h"
#include "platform/wide_string.h"

namespace {

void SetFailure(DWORD code) { SetLastError(code); }

std::string LocaleFromEnvironment() {
    const char* names[] = {"LC_ALL", "LC_TIME", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return "";
}

// "de_DE.UTF-8@euro" -> "de_DE"; "C" and "POSIX" -> "en_US".
std::string IcuNameFromPosix(std::string name) {
    size_t cut = name.find_first_of(".@");
    if (cut != std::string::npos) {
        name.resize(cut);
    }
    if (name.empty() || name == "C" || name == "POSIX") {
        return "en_US";
    }
    return name;
}

icu::Locale LocaleFor(LCID lcid) {
    if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == LOCALE_NEUTRAL) {
        return icu::Locale(hs::UserLocaleName().c_str());
    }
    char name[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLocaleForLCID(lcid, name, sizeof(name), &status);
    if (U_FAILURE(status) || name[0] == '\0') {
        return icu::Locale(hs::UserLocaleName().c_str());
    }
    return icu::Locale(name);
}

// Appends literal text to an ICU pattern, quoted so that no letter in it is
// taken as a field.
void AppendLiteral(icu::UnicodeString& pattern, const std::u16string& text) {
    if (text.empty()) {
        return;
    }
    pattern.append(u'\'');
    for (char16_t c : text) {
        if (c == u'\'') {
            pattern.append(u"''", 2);
        } else {
            pattern.append(c);
        }
    }
    pattern.append(u'\'');
}

// One element of a picture: a field (letter and repeat count) or literal text.
struct PictureElement {
    char16_t letter = 0;  // 0 for literal text
    int count = 0;
    std::u16string literal;
};

std::vector<PictureElement> SplitPicture(const WCHAR* picture, const char16_t* fieldLetters) {
    std::vector<PictureElement> elements;
    auto literal = [&]() -> std::u16string& {
        if (elements.empty() || elements.back().letter != 0) {
            elements.emplace_back();
        }
        return elements.back().literal;
    };
    for (size_t i = 0; picture[i] != 0;) {
        char16_t c = picture[i];
        if (c == u'\'') {
            // Quoted text; '' inside or outside quotes is one quote.
            ++i;
            if (picture[i] == u'\'') {
                literal().push_back(u'\'');
                ++i;
                continue;
            }
            while (picture[i] != 0) {
                if (picture[i] == u'\'') {
                    if (picture[i + 1] == u'\'') {
                        literal().push_back(u'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal().push_back(picture[i]);
                ++i;
            }
            continue;
        }
        if (std::u16string_view(fieldLetters).find(c) != std::u16string_view::npos) {
            int count = 0;
            while (picture[i] == c) {
                ++count;
                ++i;
            }
            PictureElement element;
            element.letter = c;
            element.count = count;
            elements.push_back(element);
            continue;
        }
        literal().push_back(c);
        ++i;
    }
    return elements;
}

// Drops the fields the flags leave out, with the separator that would
// otherwise dangle: the literal text just before the field, or just after it
// when the field comes first ("hh:mm:ss" -> "hh:mm", "ss:mm" -> "mm").
void DropFields(std::vector<PictureElement>& elements, DWORD flags) {
    auto dropped = [flags](const PictureElement& element) {
        switch (element.letter) {
            case u's':
                return (flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS)) != 0;
            case u'm':
                return (flags & TIME_NOMINUTESORSECONDS) != 0;
            case u't':
                return (flags & TIME_NOTIMEMARKER) != 0;
            default:
                return false;
        }
    };
    std::vector<PictureElement> kept;
    bool dropNextLiteral = false;
    for (const PictureElement& element : elements) {
        if (element.letter != 0 && dropped(element)) {
            if (!kept.empty() && kept.back().letter == 0) {
                kept.pop_back();
            } else if (kept.empty()) {
                dropNextLiteral = true;
            }
            continue;
        }
        if (element.letter == 0 && dropNextLiteral) {
            dropNextLiteral = false;
            continue;
        }
        dropNextLiteral = false;
        kept.push_back(element);
    }
    elements.swap(kept);
}

std::u16string FirstLetterOfMark(const icu::Locale& locale, int hour) {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(locale, status);
    int32_t markCount = 0;
    const icu::UnicodeString* marks = symbols.getAmPmStrings(markCount);
    if (U_FAILURE(status) || markCount < 2) {
        return u"";
    }
    const icu::UnicodeString& mark = marks[hour < 12 ? 0 : 1];
    return mark.length() > 0 ? std::u16string(1, mark.charAt(0)) : std::u16string();
}

icu::UnicodeString PatternFrom(const std::vector<PictureElement>& elements) {
    // Adjacent literals are joined first: two quoted runs side by side would
    // read as one quote character to ICU.
    icu::UnicodeString pattern;
    std::u16string literal;
    for (const PictureElement& element : elements) {
        if (element.letter == 0) {
            literal += element.literal;
            continue;
        }
        AppendLiteral(pattern, literal);
        literal.clear();
        for (int i = 0; i < element.count; ++i) {
            pattern.append(element.letter);
        }
    }
    AppendLiteral(pattern, literal);
    return pattern;
}

// The one-letter morning/afternoon mark "t" is no ICU field; it is written in
// as literal text from the locale's marks. The 24-hour form drops the mark.
icu::UnicodeString TimePattern(const WCHAR* picture, DWORD flags, const icu::Locale& locale, int hour) {
    std::vector<PictureElement> elements = SplitPicture(picture, u"hHmst");
    if ((flags & TIME_FORCE24HOURFORMAT) != 0) {
        flags |= TIME_NOTIMEMARKER;
    }
    DropFields(elements, flags);
    for (PictureElement& element : elements) {
        if (element.letter == 0) {
            continue;
        }
        element.count = element.count > 2 ? 2 : element.count;
        if (element.letter == u'h' && (flags & TIME_FORCE24HOURFORMAT) != 0) {
            element.letter = u'H';
        } else if (element.letter == u't' && element.count == 2) {
            element.letter = u'a';
            element.count = 1;
        } else if (element.letter == u't') {
            element.letter = 0;
            element.literal = FirstLetterOfMark(locale, hour);
        }
    }
    return PatternFrom(elements);
}

icu::UnicodeString DatePattern(const WCHAR* picture) {
    std::vector<PictureElement> elements = SplitPicture(picture, u"dMyg");
    for (PictureElement& element : elements) {
        int count = element.count;
        switch (element.letter) {
            case u'd':
                // "ddd" and "dddd" are the day's name, ICU's E fields.
                if (count >= 3) {
                    element.letter = u'E';
                    element.count = count == 3 ? 3 : 4;
                }
                break;
            case u'M':
                element.count = count > 4 ? 4 : count;
                break;
            case u'y':
                // ICU has no year without century and without a leading zero;
                // "y" is shown with two digits like "yy".
                element.count = count <= 2 ? 2 : 1;
                break;
            case u'g':
                element.letter = u'G';
                element.count = 1;
                break;
            default:
                break;
        }
    }
    return PatternFrom(elements);
}

bool ValidTime(const SYSTEMTIME& t) {
    return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool ValidDate(const SYSTEMTIME& t) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1) {
        return false;
    }
    int days = kDays[t.wMonth - 1] + (t.wMonth == 2 && IsLeapYear(t.wYear) ? 1 : 0);
    return t.wDay <= days;
}

// The SYSTEMTIME as an ICU instant in GMT.
bool ToUDate(const SYSTEMTIME& t, UDate* out) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(*icu::TimeZone::getGMT(), status);
    if (U_FAILURE(status)) {
        return false;
    }
    calendar.clear();
    calendar.set(t.wYear, t.wMonth - 1, t.wDay, t.wHour, t.wMinute, t.wSecond);
    calendar.set(UCAL_MILLISECOND, t.wMilliseconds);
    *out = calendar.getTime(status);
    return U_SUCCESS(status);
}

int FormatWith(icu::DateFormat* format, const SYSTEMTIME& t, LPWSTR out, int outCount) {
    if (format == nullptr) {
        SetFailure(ERROR_INVALID_PARAMETER);
        return 0;
    }
    format->setTimeZone(*icu::TimeZone::getGMT());
    UDate when = 0;
    if (!ToUDate(t, &when)) {
        SetFailure(ERROR_INVALID_PARAMETER);
        return 0;
    }
    icu::UnicodeString text;
    format->format(when, text);
    int needed = text.length() + 1;
    if (outCount == 0) {
        return needed;
    }
    if (out == nullptr || outCount < needed) {
        SetFailure(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    text.extract(0, text.length(), out);
    out[text.length()] = 0;
    return needed;
}

// The platform's clock, which the host may pin.
SYSTEMTIME CurrentLocalTime() {
    SYSTEMTIME t = {};
    GetLocalTime(&t);
    return t;
}

bool BadOutput(LPWSTR out, int outCount) { return outCount < 0 || (outCount > 0 && out == nullptr); }

}  // namespace

namespace hs {
std::string UserLocaleName() { return IcuNameFromPosix(LocaleFromEnvironment()); }
}  // namespace hs

extern "C" {

HS_EXPORT int GetTimeFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR out,
                             int outCount) {
    const DWORD known = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT;
    if ((flags & ~known) != 0) {
        SetFailure(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (BadOutput(out, outCount)) {
        SetFailure(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SYSTEMTIME t = time != nullptr ? *time : CurrentLocalTime();
    if (!ValidTime(t)) {
        SetFailure(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The calendar needs some valid day; only the time of day is shown.
    t.wYear = 2000;
    t.wMonth = 1;
    t.wDay = 1;
    icu::Locale locale = LocaleFor(lcid);
    std::unique_ptr<icu::DateFormat> format;
    if (picture != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        format = std::make_unique<icu::SimpleDateFormat>(TimePattern(picture, flags, locale, t.wHour), locale, status);
        if (U_FAILURE(status)) {
            format.reset();
        }
    } else {
        icu::DateFormat::EStyle style = (flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS)) != 0
                                            ? icu::DateFormat::kShort
                                            : icu::DateFormat::kMedium;
        format.reset(icu::DateFormat::createTimeInstance(style, locale));
    }
    return FormatWith(format.get(), t, out, outCount);
}

HS_EXPORT int GetDateFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* date, LPCWSTR picture, LPWSTR out,
                             int outCount) {
    const DWORD known = DATE_SHORTDATE | DATE_LONGDATE;
    if ((flags & ~known) != 0 || flags == known || (picture != nullptr && flags != 0)) {
        SetFailure(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (BadOutput(out, outCount)) {
        SetFailure(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SYSTEMTIME t = date != nullptr ? *date : CurrentLocalTime();
    if (!ValidDate(t)) {
        SetFailure(ERROR_INVALID_PARAMETER);
        return 0;
    }
    t.wHour = 12;  // the time of day plays no part; noon keeps any zone rule away
    t.wMinute = t.wSecond = t.wMilliseconds = 0;
    icu::Locale locale = LocaleFor(lcid);
    std::unique_ptr<icu::DateFormat> format;
    if (picture != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        format = std::make_unique<icu::SimpleDateFormat>(DatePattern(picture), locale, status);
        if (U_FAILURE(status)) {
            format.reset();
        }
    } else {
        icu::DateFormat::EStyle style = (flags & DATE_LONGDATE) != 0 ? icu::DateFormat::kFull : icu::DateFormat::kShort;
        format.reset(icu::DateFormat::createDateInstance(style, locale));
    }
    return FormatWith(format.get(), t, out, outCount);
}

HS_EXPORT LCID GetUserDefaultLCID() {
    icu::Locale locale(hs::UserLocaleName().c_str());
    uint32_t lcid = locale.getLCID();
    return lcid != 0 ? lcid : 0x0409;
}

}  // extern "C"
