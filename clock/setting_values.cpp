/*
 * Turns configuration texts into colours and coordinates. Both paths rest on HexDigit: the colour
 * side takes fixed pairs of characters, while the hand-centre side scans two numbers, handing the
 * position reached by the first scan on to the second. A bad colour digit just ends its pair, but
 * a bad number makes the whole centre fail.
 */
#include "clock/setting_values.h"

#include <cstdint>
#include <limits>

namespace {

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// One %i number from text[pos]; on success pos is just past it. Values beyond
// 32 bits saturate, as the C library's conversion does.
bool ScanInteger(std::u16string_view text, size_t& pos, LONG* out) {
    // Works on a copy, so a failed scan leaves pos where it was.
    size_t i = pos;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    // The leading zero is left for the digit loop, so "0" alone counts as a number. "010" gives 8
    // and "0x1F" gives 31; "0x" with no hexadecimal digit after it gives 0 and stops at the x.
    if (i < text.size() && text[i] == u'0') {
        base = 8;
        if (i + 2 < text.size() && (text[i + 1] == u'x' || text[i + 1] == u'X') && HexDigit(text[i + 2]) >= 0) {
            base = 16;
            i += 2;
        }
    }
    // The extra one admits -2147483648, whose magnitude does not fit a positive LONG.
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<LONG>::max()) + (negative ? 1 : 0);
    uint64_t value = 0;
    size_t digits = 0;
    while (i < text.size()) {
        int digit = HexDigit(text[i]);
        if (digit < 0 || digit >= base) {
            break;
        }
        // value is at most 2^31 here, so the product cannot overflow 64 bits.
        value = value * base + digit;
        if (value > limit) {
            value = limit;  // saturated; the remaining digits are still consumed
        }
        ++digits;
        ++i;
    }
    if (digits == 0) {
        return false;
    }
    *out = negative ? static_cast<LONG>(-static_cast<int64_t>(value)) : static_cast<LONG>(value);
    pos = i;
    return true;
}

}  // namespace

int HexPairValue(std::u16string_view pair) {
    int value = 0;
    for (size_t i = 0; i < pair.size() && i < 2; ++i) {
        int digit = HexDigit(pair[i]);
        if (digit < 0) {
            break;
        }
        value = value * 16 + digit;
    }
    return value;
}

COLORREF ColourFromHexText(std::u16string_view text) {
    auto component = [text](size_t first) -> COLORREF {
        // substr throws when its start lies past the end, hence the test.
        return first < text.size() ? static_cast<COLORREF>(HexPairValue(text.substr(first, 2))) : 0;
    };
    // COLORREF keeps red lowest: "#102030" gives 0x302010.
    return component(1) | component(3) << 8 | component(5) << 16;
}

bool ParseHandCentre(std::u16string_view text, LONG* x, LONG* y) {
    size_t pos = 0;
    LONG first = 0;
    LONG second = 0;
    if (!ScanInteger(text, pos, &first)) {
        return false;
    }
    // "32, 32" passes, but "32 ,32" fails here.
    if (pos >= text.size() || text[pos] != u',') {
        return false;
    }
    ++pos;
    if (!ScanInteger(text, pos, &second)) {
        return false;
    }
    *x = first;
    *y = second;
    return true;
}
