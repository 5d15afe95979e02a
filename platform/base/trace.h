// The plug-ins' trace output. Silent unless HOMESCREEN_TRACE names a file
// (appended to) or "-" (stderr); then each trace text is written as one line.
#pragma once

#include <string_view>

#include "platform/base/types.h"

namespace hs {
HS_EXPORT bool TraceEnabled();
// Writes one line; trailing line ends of the text are dropped and the line
// gets one of its own.
HS_EXPORT void TraceText(std::string_view text);
HS_EXPORT void TraceText16(const WCHAR* text);
HS_EXPORT void TraceFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
}  // namespace hs
