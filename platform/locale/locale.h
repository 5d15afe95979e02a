// Time and date texts in the user's locale.
//
// The locale comes from the environment the way the C library picks it
// (LC_ALL, then LC_TIME, then LANG; "C", "POSIX" or nothing mean US English)
// and the texts come from ICU's data for that locale. The SYSTEMTIME passed in
// is taken as it stands: it is already local time, no zone is applied.
#pragma once

#include <string>

#include "platform/base/types.h"

typedef DWORD LCID;

#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_NEUTRAL 0x0000

// GetTimeFormatW flags.
#define TIME_NOMINUTESORSECONDS 0x00000001
#define TIME_NOSECONDS 0x00000002
#define TIME_NOTIMEMARKER 0x00000004
#define TIME_FORCE24HOURFORMAT 0x00000008

// GetDateFormatW flags.
#define DATE_SHORTDATE 0x00000001
#define DATE_LONGDATE 0x00000002

#define ERROR_INVALID_FLAGS 1004L

extern "C" {
// Formats a time of day. With a picture: h hh (12-hour), H HH (24-hour), m mm,
// s ss, t (first letter of the morning/afternoon mark), tt (the whole mark),
// text in single quotes literal, other characters literal. Without a picture,
// the locale's own short (TIME_NOSECONDS) or medium time form. A null time is
// the current local time.
// Returns the units written including the terminator; with outCount 0 the
// units needed; 0 on failure (bad time, bad flags, buffer too small; the
// reason through SetLastError).
HS_EXPORT int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR out,
                             int outCount);
// Formats a date. With a picture: d dd ddd dddd, M MM MMM MMMM, y yy yyyy,
// g gg (era), quoted text literal. Without one, DATE_SHORTDATE or
// DATE_LONGDATE pick the locale's short or full date form (a picture and
// either flag together are refused, as are both flags).
HS_EXPORT int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR picture, LPWSTR out,
                             int outCount);
HS_EXPORT LCID GetUserDefaultLCID();
}

namespace hs {
// The ICU locale name the formatting functions use for LOCALE_USER_DEFAULT,
// for instance "de_DE"; read from the environment on every call, so a test or
// the host may change it at run time.
HS_EXPORT std::string UserLocaleName();
}  // namespace hs
