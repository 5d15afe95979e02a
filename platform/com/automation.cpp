// Automation strings, variants, their conversions and automation dates.
#include "platform/com/automation.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#define DISP_E_BADVARTYPE ((HRESULT)0x80020008)

namespace {

// The four bytes before the text hold its length in bytes.
constexpr size_t kPrefix = sizeof(uint32_t);

// Takes only a BSTR made by SysAllocStringLen, whose block starts four bytes before the text; for
// any other pointer, null included, the result is not a prefix.
uint32_t* PrefixOf(BSTR text) { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - kPrefix); }

// ---- Dates ---------------------------------------------------------------

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Years run from 1 March here, so that a leap day falls at the end and January and February
    // belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe in 0 to 399; plain division would put
    // year -1 in era 0.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The division gives the day on which a month starts, counted from March: 0, 31, 61 and so on
    // for months 0, 1, 2. For 30 December 1899 it is 275, so doy is 304, doe 109511 and the result
    // -25569.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of DaysFromCivil, through the same March-based years in eras of 146097 days. Day 0
// becomes 719468, which is era 4 and doe 135080; that gives yoe 369, doy 306 and mp 10, so 1
// January, and the year steps up from 1969 to 1970 because January closes the March-based year.
void CivilFromDays(long long z, long long* y, unsigned* m, unsigned* d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of doe before dividing by 365; otherwise they would add up and push
    // late days into the following year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<long long>(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(long long y, unsigned m) {
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// 1899-12-30, day zero of automation dates, counted from 1970-01-01.
const long long kEpochOffset = DaysFromCivil(1899, 12, 30);
// 0100-01-01 and 9999-12-31 as automation day numbers.
const long long kMinDay = DaysFromCivil(100, 1, 1) - kEpochOffset;
// The range is -657434 to 2958465. Both bounds use kEpochOffset, so they must stay below it: these
// constants are set in the order written.
const long long kMaxDay = DaysFromCivil(9999, 12, 31) - kEpochOffset;

bool MakeDate(long long y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s, double* out) {
    // The month is tested before DaysInMonth, which indexes its table with m - 1 and has no check
    // of its own.
    if (y < 100 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
        return false;
    const long long day = DaysFromCivil(y, mo, d) - kEpochOffset;
    // 06:00 on 1899-12-29 is day -1 with fraction 0.25 and is stored as -1.25, not -0.75.
    const double fraction = (h * 3600.0 + mi * 60.0 + s) / 86400.0;
    // Before day zero the fraction still counts forward from that day's midnight.
    *out = day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
    return true;
}

bool SplitDate(double date, SYSTEMTIME* st) {
    // The margin of one day below kMinDay lets in the times of that day itself, such as -657434.5
    // for its noon. Limiting the value first also keeps the cast to long long within range.
    if (!std::isfinite(date) || date < static_cast<double>(kMinDay) - 1.0 || date >= static_cast<double>(kMaxDay) + 1.0)
        return false;
    double whole = std::trunc(date);
    long long day = static_cast<long long>(whole);
    // fabs makes -1.25 read as 6 hours into day -1, the counterpart of MakeDate. Rounding to whole
    // seconds can reach 86400, as for 1.999999, which then becomes midnight of the next day.
    long long seconds = std::llround(std::fabs(date - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        day += 1;
    }
    // Tested again, since the bounds above admit -657435.0 and rounding can push the last day past
    // kMaxDay. st is written only after this, so a failure leaves it alone.
    if (day < kMinDay || day > kMaxDay) return false;
    long long y;
    unsigned m, d;
    CivilFromDays(day + kEpochOffset, &y, &m, &d);
    st->wYear = static_cast<WORD>(y);
    st->wMonth = static_cast<WORD>(m);
    st->wDay = static_cast<WORD>(d);
    // 1970-01-01 was a Thursday.
    long long weekday = (day + kEpochOffset + 4) % 7;
    if (weekday < 0) weekday += 7;
    st->wDayOfWeek = static_cast<WORD>(weekday);
    st->wHour = static_cast<WORD>(seconds / 3600);
    st->wMinute = static_cast<WORD>(seconds / 60 % 60);
    st->wSecond = static_cast<WORD>(seconds % 60);
    st->wMilliseconds = 0;
    return true;
}

// ---- Text ----------------------------------------------------------------

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The text of a BSTR without its surrounding blanks, narrowed to ASCII; any
// other character makes the text unconvertible (empty optional).
bool TrimmedAscii(BSTR text, std::string* out) {
    UINT n = SysStringLen(text);
    UINT begin = 0;
    while (begin < n && IsBlank(text[begin])) ++begin;
    while (n > begin && IsBlank(text[n - 1])) --n;
    out->clear();
    for (UINT i = begin; i < n; ++i) {
        if (text[i] > 0x7F) return false;
        out->push_back(static_cast<char>(text[i]));
    }
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number: optional sign, digits with an optional fraction, and an
// optional exponent. Nothing else may follow.
HRESULT ParseNumber(const std::string& s, double* out) {
    // Checking the whole text by hand first keeps out what strtod would accept by itself, such as
    // "inf", "nan" and "0x10".
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    // Digits on either side of the point will do, so "5." and ".5" pass while "." and an empty
    // text don't.
    if (digits == 0) return DISP_E_TYPEMISMATCH;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && IsDigit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return DISP_E_TYPEMISMATCH;
    }
    if (i != s.size()) return DISP_E_TYPEMISMATCH;
    errno = 0;
    double value = std::strtod(s.c_str(), nullptr);
    // Only overflow fails; a number too small for a double, such as 1e-999, is taken as strtod
    // returns it.
    if (errno == ERANGE && std::isinf(value)) return DISP_E_OVERFLOW;
    *out = value;
    return S_OK;
}

bool EqualsIgnoreCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// "YYYY-MM-DD", optionally followed by a blank or 'T' and "HH:MM[:SS]".
bool ParseDateText(const std::string& s, double* out) {
    unsigned y, mo, d, h = 0, mi = 0, sec = 0;
    int used = 0;
    // %n tells how much was read: "2024-1-5" yields three numbers but only 8 characters, so it is
    // refused. The values themselves are range-checked by MakeDate.
    if (std::sscanf(s.c_str(), "%4u-%2u-%2u%n", &y, &mo, &d, &used) != 3 || used != 10) return false;
    size_t i = static_cast<size_t>(used);
    if (i < s.size()) {
        if (s[i] != ' ' && s[i] != 'T') return false;
        const std::string rest = s.substr(i + 1);
        int n = 0;
        if (std::sscanf(rest.c_str(), "%2u:%2u%n", &h, &mi, &n) != 2 || n != 5) return false;
        size_t j = static_cast<size_t>(n);
        if (j < rest.size()) {
            int m2 = 0;
            // The seconds must take two characters and end the text: for "12:30:45", j is 5 and j
            // + 3 is the full size of 8.
            if (rest[j] != ':' || std::sscanf(rest.c_str() + j + 1, "%2u%n", &sec, &m2) != 1 || m2 != 2 ||
                j + 3 != rest.size())
                return false;
        }
    }
    return MakeDate(y, mo, d, h, mi, sec, out);
}

BSTR AllocAscii(const std::string& s) {
    BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(s.size()));
    if (!b) return nullptr;
    for (size_t i = 0; i < s.size(); ++i) b[i] = static_cast<WCHAR>(static_cast<unsigned char>(s[i]));
    return b;
}

std::string FormatDouble(double v) {
    char buf[64];
    // Fifteen significant digits, as automation texts of doubles have.
    std::snprintf(buf, sizeof buf, "%.15G", v);
    return buf;
}

std::string FormatDate(double date) {
    SYSTEMTIME st;
    // A date out of range still gets a text, that of its plain number.
    if (!SplitDate(date, &st)) return FormatDouble(date);
    char buf[64];
    if (st.wHour == 0 && st.wMinute == 0 && st.wSecond == 0)
        std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", st.wYear, st.wMonth, st.wDay);
    else
        std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour,
                      st.wMinute, st.wSecond);
    return buf;
}

// ---- Conversions ---------------------------------------------------------

// A source value reduced to one of three shapes: a number, a text, nothing.
struct Source {
    enum Kind { kEmpty, kNumber, kText } kind = kEmpty;
    double number = 0;
    // Set beside kNumber so that text output can tell a bool or a date from other numbers; numeric
    // targets ignore both flags.
    bool isBool = false;
    bool isDate = false;
    BSTR text = nullptr;  // borrowed
};

HRESULT ReadSource(const VARIANT* v, Source* s) {
    switch (v->vt) {
        case VT_EMPTY: s->kind = Source::kEmpty; return S_OK;
        case VT_I2: s->kind = Source::kNumber; s->number = v->iVal; return S_OK;
        case VT_I4: s->kind = Source::kNumber; s->number = v->lVal; return S_OK;
        case VT_INT: s->kind = Source::kNumber; s->number = v->intVal; return S_OK;
        case VT_UI1: s->kind = Source::kNumber; s->number = v->bVal; return S_OK;
        case VT_UI2: s->kind = Source::kNumber; s->number = v->uiVal; return S_OK;
        case VT_UI4: s->kind = Source::kNumber; s->number = v->ulVal; return S_OK;
        case VT_UINT: s->kind = Source::kNumber; s->number = v->uintVal; return S_OK;
        case VT_R4: s->kind = Source::kNumber; s->number = v->fltVal; return S_OK;
        case VT_R8: s->kind = Source::kNumber; s->number = v->dblVal; return S_OK;
        case VT_DATE: s->kind = Source::kNumber; s->number = v->date; s->isDate = true; return S_OK;
        case VT_BOOL:
            s->kind = Source::kNumber;
            // True reads as -1, so it becomes -1 as a signed integer and "-1" as text without
            // VARIANT_ALPHABOOL.
            s->number = v->boolVal ? -1 : 0;
            s->isBool = true;
            return S_OK;
        case VT_BSTR: s->kind = Source::kText; s->text = v->bstrVal; return S_OK;
        case VT_NULL: return DISP_E_TYPEMISMATCH;
        // Reached also by object and by-reference variants, which are not followed.
        default: return DISP_E_BADVARTYPE;
    }
}

// Integers from numbers round half to even, as automation does.
HRESULT ToInteger(double value, double lo, double hi, double* out) {
    if (!std::isfinite(value)) return DISP_E_OVERFLOW;
    double r = std::nearbyint(value);
    // Ties are settled here and not left to nearbyint, which follows the current rounding mode:
    // 2.5 gives 2, 3.5 gives 4 and -3.5 gives -4.
    if (std::fabs(value - std::trunc(value)) == 0.5) {
        double t = std::trunc(value);
        r = std::fmod(t, 2.0) == 0 ? t : t + (value > 0 ? 1 : -1);
    }
    // Applied to the rounded value, so for VT_I2 32767.4 fits and 32767.5, rounded to 32768,
    // overflows.
    if (r < lo || r > hi) return DISP_E_OVERFLOW;
    *out = r;
    return S_OK;
}

HRESULT SourceAsNumber(const Source& s, VARTYPE target, double* out) {
    if (s.kind == Source::kEmpty) {
        *out = 0;
        return S_OK;
    }
    if (s.kind == Source::kNumber) {
        *out = s.number;
        return S_OK;
    }
    std::string t;
    if (!TrimmedAscii(s.text, &t)) return DISP_E_TYPEMISMATCH;
    if (target == VT_BOOL) {
        if (EqualsIgnoreCase(t, "true") || EqualsIgnoreCase(t, "#true#")) return *out = -1, S_OK;
        if (EqualsIgnoreCase(t, "false") || EqualsIgnoreCase(t, "#false#")) return *out = 0, S_OK;
    }
    // Text that is no date or bool word falls through to ParseNumber, so "2.5" works as a date and
    // "0" as a bool.
    if (target == VT_DATE && ParseDateText(t, out)) return S_OK;
    return ParseNumber(t, out);
}

// result stays VT_EMPTY from VariantInit until its value is stored, and vt is set last, so a
// conversion that fails on the way never leaves a type without its value. src is only read, and on
// failure the caller drops result.
HRESULT Convert(const VARIANT* src, USHORT flags, VARTYPE vt, VARIANT* result) {
    Source s;
    HRESULT hr = ReadSource(src, &s);
    if (FAILED(hr)) return hr;
    VariantInit(result);
    if (vt == VT_EMPTY) return S_OK;
    if (vt == VT_BSTR) {
        if (s.kind == Source::kText) {
            result->bstrVal = SysAllocStringLen(s.text, SysStringLen(s.text));
            if (!result->bstrVal && s.text) return E_OUTOFMEMORY;
        } else {
            std::string text;
            if (s.kind == Source::kEmpty) text.clear();
            else if (s.isBool) text = (flags & VARIANT_ALPHABOOL) ? (s.number ? "True" : "False") : (s.number ? "-1" : "0");
            else if (s.isDate) text = FormatDate(s.number);
            else text = FormatDouble(s.number);
            result->bstrVal = AllocAscii(text);
            if (!result->bstrVal) return E_OUTOFMEMORY;
        }
        result->vt = VT_BSTR;
        return S_OK;
    }
    double number = 0;
    hr = SourceAsNumber(s, vt, &number);
    if (FAILED(hr)) return hr;
    double whole = 0;
    switch (vt) {
        case VT_I2:
            if (FAILED(hr = ToInteger(number, -32768.0, 32767.0, &whole))) return hr;
            result->iVal = static_cast<SHORT>(whole);
            break;
        case VT_I4:
        case VT_INT:
            if (FAILED(hr = ToInteger(number, -2147483648.0, 2147483647.0, &whole))) return hr;
            result->lVal = static_cast<LONG>(whole);
            break;
        case VT_UI1:
            if (FAILED(hr = ToInteger(number, 0.0, 255.0, &whole))) return hr;
            result->bVal = static_cast<BYTE>(whole);
            break;
        case VT_UI2:
            if (FAILED(hr = ToInteger(number, 0.0, 65535.0, &whole))) return hr;
            result->uiVal = static_cast<USHORT>(whole);
            break;
        case VT_UI4:
        case VT_UINT:
            if (FAILED(hr = ToInteger(number, 0.0, 4294967295.0, &whole))) return hr;
            result->ulVal = static_cast<ULONG>(whole);
            break;
        case VT_R4:
            if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
            result->fltVal = static_cast<float>(number);
            break;
        case VT_R8:
            result->dblVal = number;
            break;
        case VT_DATE: {
            SYSTEMTIME check;
            // Only the range is tested; the number is kept as it is, with fractions of a second
            // that SplitDate would round.
            if (!SplitDate(number, &check)) return DISP_E_OVERFLOW;
            result->date = number;
            break;
        }
        case VT_BOOL:
            // Not rounded first, so 0.3 is true.
            result->boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        default:
            return DISP_E_BADVARTYPE;
    }
    result->vt = vt;
    return S_OK;
}

}  // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    size_t n = 0;
    while (text[n]) ++n;
    if (n > std::numeric_limits<UINT>::max()) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(n));
}

// For "abc" the block is 4 + 6 + 2 = 12 bytes: the prefix holding 6, the text, and a terminator
// that the prefix leaves out. The caller gets a pointer to the text and must release it with
// SysFreeString, not free. A null text gives a zeroed string of the given length to fill in, as
// AllocAscii does.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // The byte length must fit the 32-bit prefix.
    if (length > (std::numeric_limits<uint32_t>::max() - kPrefix - sizeof(WCHAR)) / sizeof(WCHAR)) return nullptr;
    const size_t bytes = static_cast<size_t>(length) * sizeof(WCHAR);
    char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(WCHAR)));
    if (!block) return nullptr;
    const uint32_t prefix = static_cast<uint32_t>(bytes);
    std::memcpy(block, &prefix, kPrefix);
    BSTR b = reinterpret_cast<BSTR>(block + kPrefix);
    if (text) std::memcpy(b, text, bytes);
    else std::memset(b, 0, bytes);
    b[length] = 0;
    return b;
}

void SysFreeString(BSTR text) {
    if (text) std::free(PrefixOf(text));
}

UINT SysStringLen(BSTR text) { return text ? *PrefixOf(text) / sizeof(WCHAR) : 0; }

UINT SysStringByteLen(BSTR text) { return text ? *PrefixOf(text) : 0; }

void VariantInit(VARIANTARG* v) {
    if (!v) return;
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    v->llVal = 0;
    v->record.pRecInfo = nullptr;
}

HRESULT VariantClear(VARIANTARG* v) {
    if (!v) return E_INVALIDARG;
    // A by-reference variant doesn't own what it points at, so it is only reset.
    if (!(v->vt & VT_BYREF)) {
        switch (v->vt) {
            case VT_BSTR: SysFreeString(v->bstrVal); break;
            case VT_UNKNOWN:
            case VT_DISPATCH:
                if (v->punkVal) v->punkVal->Release();
                break;
            default: break;
        }
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    // The new value is completed before dest is cleared: a failed allocation leaves dest as it
    // was, and when both hold the same object, AddRef comes before the Release that could end it.
    VARIANT copy = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt == VT_BSTR && src->bstrVal) {
            copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
            if (!copy.bstrVal) return E_OUTOFMEMORY;
        } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
            src->punkVal->AddRef();
        }
    }
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

// dest must already hold an initialized variant, since success clears it; on failure it keeps its
// old value.
HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt) {
    if (!dest || !src) return E_INVALIDARG;
    if (src->vt == vt) {
        // Same type: a copy (nothing to do in place).
        return dest == src ? S_OK : VariantCopy(dest, src);
    }
    VARIANT result;
    HRESULT hr = Convert(src, flags, vt, &result);
    if (FAILED(hr)) return hr;
    // src may be dest: the conversion result was built aside, so clearing
    // dest now frees what src owned only after we are done with it.
    VariantClear(dest);
    *dest = result;
    return S_OK;
}

// The weekday and milliseconds of st are ignored, and date is written only on success.
INT SystemTimeToVariantTime(const SYSTEMTIME* st, double* date) {
    if (!st || !date) return FALSE;
    return MakeDate(st->wYear, st->wMonth, st->wDay, st->wHour, st->wMinute, st->wSecond, date) ? TRUE : FALSE;
}

INT VariantTimeToSystemTime(double date, SYSTEMTIME* st) {
    if (!st) return FALSE;
    return SplitDate(date, st) ? TRUE : FALSE;
}

}  // extern "C"
