// Time and date formatting through ICU.
//
// The Win32-style pictures are translated into ICU patterns (every literal
// quoted, since ICU reserves all ASCII letters), and the SYSTEMTIME is taken
// as an instant in GMT and formatted in GMT, so the values print as given
// without any zone conversion.
#include "platform/locale/locale.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/wide_string.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/internal/date_pattern.h"
#include "platform/locale/internal/kept_formats.h"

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

// Building ICU objects costs far more than using them, and the clock asks
// for the same few texts every time it paints, so each thread keeps what it
// has built, keyed by everything the result depends on (the resolved locale
// among it, so that a changed environment still gives the right text). ICU
// formatters must not be used by two threads at once; keeping them per
// thread needs no lock. A thread that meets many distinct pictures starts
// over rather than growing without bound.
constexpr size_t kMaxCachedPerThread = 64;

template <typename Value>
void MakeRoom(std::unordered_map<std::string, Value>& cache) {
    if (cache.size() >= kMaxCachedPerThread) {
        cache.clear();
    }
}

// The locale's morning and afternoon marks.
const std::pair<icu::UnicodeString, icu::UnicodeString>* MarksFor(const icu::Locale& locale) {
    thread_local std::unordered_map<std::string, std::pair<icu::UnicodeString, icu::UnicodeString>> cache;
    std::string key = locale.getName();
    auto found = cache.find(key);
    if (found != cache.end()) {
        return &found->second;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(locale, status);
    int32_t markCount = 0;
    const icu::UnicodeString* marks = symbols.getAmPmStrings(markCount);
    if (U_FAILURE(status) || markCount < 2) {
        return nullptr;
    }
    MakeRoom(cache);
    return &cache.emplace(std::move(key), std::make_pair(marks[0], marks[1])).first->second;
}

std::u16string FirstLetterOfMark(const icu::Locale& locale, int hour) {
    const auto* marks = MarksFor(locale);
    if (marks == nullptr) {
        return u"";
    }
    const icu::UnicodeString& mark = hour < 12 ? marks->first : marks->second;
    return mark.length() > 0 ? std::u16string(1, mark.charAt(0)) : std::u16string();
}

// The formatter for `key`, built by `make` on first use and set to GMT once.
// Null when ICU cannot build it; a failure is not kept, so it is retried.
icu::DateFormat* CachedFormat(const std::string& key, const std::function<icu::DateFormat*()>& make) {
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::DateFormat>> cache;
    auto found = cache.find(key);
    if (found != cache.end()) {
        return found->second.get();
    }
    std::unique_ptr<icu::DateFormat> format(make());
    if (format == nullptr) {
        return nullptr;
    }
    format->setTimeZone(*icu::TimeZone::getGMT());
    MakeRoom(cache);
    return cache.emplace(key, std::move(format)).first->second.get();
}

// Kind, locale and pattern or style, separated by a character that neither
// a locale name nor UTF-8 text holds.
std::string FormatKey(char kind, const icu::Locale& locale, const icu::UnicodeString& patternOrStyle) {
    std::string key(1, kind);
    key += locale.getName();
    key += '\xff';
    patternOrStyle.toUTF8String(key);
    return key;
}

icu::DateFormat* NewPatternFormat(const icu::UnicodeString& pattern, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    return U_SUCCESS(status) ? format.release() : nullptr;
}

icu::UnicodeString StyleName(icu::DateFormat::EStyle style) {
    icu::UnicodeString name;
    name.append(static_cast<UChar32>(u'0' + static_cast<int>(style)));
    return name;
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

// The SYSTEMTIME as an ICU instant in GMT, worked out directly: a calendar
// object per call was a large share of the cost.
UDate ToUDate(const SYSTEMTIME& t) { return static_cast<UDate>(hs::locale::MillisecondsFromEpoch(t)); }

int WriteText(std::u16string_view text, LPWSTR out, int outCount) {
    const int needed = static_cast<int>(text.size()) + 1;
    if (outCount == 0) {
        return needed;
    }
    if (out == nullptr || outCount < needed) {
        SetFailure(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return needed;
}

// The text of `t` in the format of `key`: a kept one's when there is one,
// ICU's otherwise (judged for keeping the first time it is built).
int FormatKeyed(const std::string& key, char kind, const std::function<icu::DateFormat*()>& make,
                const SYSTEMTIME& t, LPWSTR out, int outCount) {
    std::shared_ptr<const hs::locale::KeptFormat> kept;
    const hs::locale::KeptKind found = hs::locale::FindKeptFormat(key, &kept);
    if (found == hs::locale::KeptKind::kOurs) {
        return WriteText(hs::locale::FormatPattern(kept->parts, kept->names, t), out, outCount);
    }
    icu::DateFormat* format = CachedFormat(key, make);
    if (format == nullptr) {
        SetFailure(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (found == hs::locale::KeptKind::kNone) {
        hs::locale::KeepFormat(key, kind, *format);
    }
    icu::UnicodeString text;
    format->format(ToUDate(t), text);
    return WriteText(std::u16string_view(reinterpret_cast<const char16_t*>(text.getBuffer()),
                                         static_cast<size_t>(text.length())),
                     out, outCount);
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
    const icu::Locale locale = LocaleFor(lcid);
    if (picture != nullptr) {
        const icu::UnicodeString pattern = TimePattern(picture, flags, locale, t.wHour);
        return FormatKeyed(FormatKey('T', locale, pattern), 'T', [&] { return NewPatternFormat(pattern, locale); }, t,
                           out, outCount);
    }
    const icu::DateFormat::EStyle style =
        (flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS)) != 0 ? icu::DateFormat::kShort : icu::DateFormat::kMedium;
    return FormatKeyed(FormatKey('T', locale, StyleName(style)), 'T',
                       [&] { return icu::DateFormat::createTimeInstance(style, locale); }, t, out, outCount);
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
    const icu::Locale locale = LocaleFor(lcid);
    if (picture != nullptr) {
        const icu::UnicodeString pattern = DatePattern(picture);
        return FormatKeyed(FormatKey('D', locale, pattern), 'D', [&] { return NewPatternFormat(pattern, locale); }, t,
                           out, outCount);
    }
    const icu::DateFormat::EStyle style =
        (flags & DATE_LONGDATE) != 0 ? icu::DateFormat::kFull : icu::DateFormat::kShort;
    return FormatKeyed(FormatKey('D', locale, StyleName(style)), 'D',
                       [&] { return icu::DateFormat::createDateInstance(style, locale); }, t, out, outCount);
}

HS_EXPORT LCID GetUserDefaultLCID() {
    icu::Locale locale(hs::UserLocaleName().c_str());
    uint32_t lcid = locale.getLCID();
    return lcid != 0 ? lcid : 0x0409;
}

}  // extern "C"
