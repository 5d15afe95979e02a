// UTF-16 text helpers. WCHAR is a 16-bit unit here, so the C library's wide
// functions (32-bit wchar_t) do not apply; these stand in for the ones the
// plug-ins use, and convert to and from the UTF-8 of host paths and files.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"

extern "C" {
HS_EXPORT int lstrlenW(LPCWSTR s);  // 0 for null
HS_EXPORT int lstrcmpW(LPCWSTR a, LPCWSTR b);
// Case-insensitive comparison (simple case folding of the Basic Latin and
// Latin-1 letters, as the platform's own comparison does for those).
HS_EXPORT int lstrcmpiW(LPCWSTR a, LPCWSTR b);
HS_EXPORT int _wcsnicmp(LPCWSTR a, LPCWSTR b, size_t n);
// Copies at most max - 1 units and always terminates (when max > 0).
HS_EXPORT LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max);
HS_EXPORT LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src);
HS_EXPORT LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src);
// The case mapping of the comparisons above, for the platform's own units.
WCHAR towlower16(WCHAR c);
WCHAR towupper16(WCHAR c);
}

namespace hs {
using std::u16string;
using std::u16string_view;

HS_EXPORT size_t WideLength(const WCHAR* s);  // 0 for null
HS_EXPORT std::string ToUtf8(u16string_view text);
HS_EXPORT std::string ToUtf8(const WCHAR* text);  // null gives ""
// Invalid UTF-8 sequences become U+FFFD.
HS_EXPORT u16string ToUtf16(std::string_view text);
// Copies into a fixed-capacity array (capacity counts the terminator): the
// text is cut inside the capacity and always terminated.
HS_EXPORT void CopyWide(WCHAR* dst, size_t capacity, const WCHAR* src);
HS_EXPORT bool EqualsIgnoreCase(u16string_view a, u16string_view b);
// The same for 8-bit text (names in files, font families): ASCII letters
// fold, every other byte compares as it is.
HS_EXPORT bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Whether `text` ends with `suffix`, ASCII case ignored.
HS_EXPORT bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix);
}  // namespace hs
