// Colour names of the home screen's current colour scheme.
//
// The scheme file is not parsed: while the settings are read (and only then)
// its bytes are held as text, and a name is found by plain text search after
// the "<scheme>" marker, taking the first "#RRGGBB" that follows the name.
#pragma once

#include <string_view>

#include "platform/base/types.h"

// The device's fallback for names the scheme does not give: system colour 26
// with the platform's system-colour flag.
inline constexpr DWORD kSchemeFallbackSysColour = 0x4000001A;

// Opens the file that HKEY_CURRENT_USER\ControlPanel\Home "ColorScheme" (or,
// when that is empty, "Scheme") names and keeps its text for SchemeColour.
// Returns the open file's handle, INVALID_HANDLE_VALUE when it did not open.
HANDLE LoadSchemeText();
// Closes the handle when valid and drops the scheme text.
void FreeSchemeText(HANDLE file);

// The scheme text held for as long as the scope lives.
class SchemeTextScope {
public:
    SchemeTextScope() : m_file(LoadSchemeText()) {}
    ~SchemeTextScope() { FreeSchemeText(m_file); }
    SchemeTextScope(const SchemeTextScope&) = delete;
    SchemeTextScope& operator=(const SchemeTextScope&) = delete;

private:
    HANDLE m_file;
};
// The colour the scheme gives the name, or the fallback colour.
COLORREF SchemeColour(const WCHAR* name);

// The search itself: true and the colour when the scheme text names it.
bool FindSchemeColour(std::u16string_view schemeText, std::u16string_view name, COLORREF* colour);
