/*
 * Converts text between UTF-16 and UTF-8, and compares, folds and copies UTF-16 strings. Both
 * converters run one loop that decodes a code point, puts U+FFFD in place of a malformed one and
 * encodes the result, so bad input never makes them fail. Comparisons that ignore case go unit by
 * unit through towlower16, except those on 8-bit text, which fold ASCII alone. The functions keep
 * no state, and they differ in whether they accept null.
 */
#include "platform/base/wide_string.h"

namespace hs {

size_t WideLength(const WCHAR* s) {
    if (!s) return 0;
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

std::string ToUtf8(u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A high surrogate counts only with a low one right after it. The pair D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 and takes two units, hence the extra step of i.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // lone surrogate
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string ToUtf8(const WCHAR* text) { return text ? ToUtf8(u16string_view(text)) : std::string(); }

u16string ToUtf16(std::string_view text) {
    u16string out;
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    // False past the end, so a sequence cut off by the end of the text fails its test instead of
    // reading on.
    auto cont = [&](size_t k) { return k < n && (uint8_t(text[k]) & 0xC0) == 0x80; };
    while (i < n) {
        uint8_t b = uint8_t(text[i]);
        // Stands when no branch below matches: one byte is dropped for one U+FFFD and decoding
        // resumes at the next. E2 82 41 gives U+FFFD, U+FFFD, 'A'.
        uint32_t c = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0 && cont(i + 1)) {
            c = ((b & 0x1F) << 6) | (uint8_t(text[i + 1]) & 0x3F);
            len = 2;
            // Refuses overlong forms: C0 80 decodes to 0, which one byte can hold.
            if (c < 0x80) c = 0xFFFD;
        } else if ((b & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
            c = ((b & 0x0F) << 12) | ((uint8_t(text[i + 1]) & 0x3F) << 6) | (uint8_t(text[i + 2]) & 0x3F);
            len = 3;
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        } else if ((b & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            c = ((b & 0x07) << 18) | ((uint8_t(text[i + 1]) & 0x3F) << 12) | ((uint8_t(text[i + 2]) & 0x3F) << 6) |
                (uint8_t(text[i + 3]) & 0x3F);
            len = 4;
            if (c < 0x10000 || c > 0x10FFFF) c = 0xFFFD;
        }
        i += len;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

void CopyWide(WCHAR* dst, size_t capacity, const WCHAR* src) {
    if (!dst || capacity == 0) return;
    size_t i = 0;
    if (src)
        for (; i + 1 < capacity && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
}

bool EqualsIgnoreCase(u16string_view a, u16string_view b) {
    // Folding maps one unit to one unit, so texts of different lengths can't match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (towlower16(a[i]) != towlower16(b[i])) return false;
    return true;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace hs

extern "C" {

WCHAR towlower16(WCHAR c) {
    if (c >= u'A' && c <= u'Z') return WCHAR(c + 32);
    // Capitals C0 to DE sit 32 below their small letters. D7 is the multiplication sign, and DF is
    // a small letter already, so both stay.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return WCHAR(c + 32);
    return c;
}

WCHAR towupper16(WCHAR c) {
    if (c >= u'a' && c <= u'z') return WCHAR(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return WCHAR(c - 32);
    return c;
}

int lstrlenW(LPCWSTR s) { return int(hs::WideLength(s)); }

int lstrcmpW(LPCWSTR a, LPCWSTR b) {
    if (!a) a = u"";
    if (!b) b = u"";
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (!*a) return 0;
    }
}

// SIZE_MAX leaves a difference or the terminator as the only stop.
int lstrcmpiW(LPCWSTR a, LPCWSTR b) { return _wcsnicmp(a ? a : u"", b ? b : u"", SIZE_MAX); }

int _wcsnicmp(LPCWSTR a, LPCWSTR b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        WCHAR ca = towlower16(a[i]), cb = towlower16(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
    return 0;
}

LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max) {
    // max is tested before the cast, since a negative one would turn into a huge capacity.
    if (dst && max > 0) hs::CopyWide(dst, size_t(max), src);
    return dst;
}

LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) {
    size_t i = 0;
    for (; src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src) {
    lstrcpyW(dst + hs::WideLength(dst), src);
    return dst;
}

}  // extern "C"
