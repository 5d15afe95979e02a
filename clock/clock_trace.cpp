#include "clock/clock_trace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/trace.h"
#include "platform/wide_string.h"

void Trace(const char* format, ...) {
    if (!hs::TraceEnabled()) {
        return;
    }
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length >= 0) {
        std::string line(static_cast<size_t>(length) + 1, '\0');
        vsnprintf(line.data(), line.size(), format, again);
        line.resize(static_cast<size_t>(length));
        hs::TraceText(line);
    }
    va_end(again);
}

namespace {

// Fixed arrays are read within their capacity, terminated or not.
std::string BoundedText(const WCHAR* text, size_t capacity) {
    size_t length = 0;
    while (length < capacity && text[length] != 0) {
        ++length;
    }
    return hs::ToUtf8(std::u16string_view(text, length));
}

}  // namespace

void TraceSettingsDump(const ClockSettings& s) {
    Trace("m_settings.m_height %i", s.m_height);
    Trace("m_settings.m_analogueClockCentre_x %i", s.m_analogueClockCentre_x);
    Trace("m_settings.m_analogueClockCentre_y %i", s.m_analogueClockCentre_y);
    Trace("m_settings.m_analogueclockRadius %i", s.m_analogueclockRadius);
    Trace("m_settings.m_image %s", BoundedText(s.m_image, kClockImagePathCapacity).c_str());
    Trace("m_settings.m_hour_lengthscale %i", s.m_hour_lengthscale);
    Trace("m_settings.m_hour_widthscale %i", s.m_hour_widthscale);
    Trace("m_settings.m_hour_fill_color  %i", static_cast<int>(s.m_hour_fill_color));
    Trace("m_settings.m_hour_outline_color  %i", static_cast<int>(s.m_hour_outline_color));
    Trace("m_settings.m_minute_lengthscale %i", s.m_minute_lengthscale);
    Trace("m_settings.m_minute_widthscale %i", s.m_minute_widthscale);
    Trace("m_settings.m_minute_fill_color %i", static_cast<int>(s.m_minute_fill_color));
    Trace("m_settings.m_minute_outline_color %i", static_cast<int>(s.m_minute_outline_color));
    Trace("m_settings.m_clock_type %i", s.m_clock_type);
    Trace("m_settings.m_clock_x %i", s.m_clock_x);
    Trace("m_settings.m_clock_y %i", s.m_clock_y);
    Trace("m_settings.m_date_type %i", s.m_date_type);
    Trace("m_settings.m_date_x %i", s.m_date_x);
    Trace("m_settings.m_date_y %i", s.m_date_y);
    Trace("m_settings.m_at_type %i", s.m_at_type);
    Trace("m_settings.m_at_x %i", s.m_at_x);
    Trace("m_settings.m_at_y %i", s.m_at_y);
    Trace("m_settings.mlf.lfFaceName %s", BoundedText(s.mlf.lfFaceName, LF_FACESIZE).c_str());
    Trace("m_settings.mlf.lfWeight %i", s.mlf.lfWeight);
    Trace("m_settings.mlf.lfHeight %i", s.mlf.lfHeight);
    Trace("m_settings.mlf.lfItalic %i", s.mlf.lfItalic);
    Trace("m_settings.m_borderWidth %i", s.m_borderWidth);
    Trace("m_settings.m_borderColour %i", static_cast<int>(s.m_borderColour));
}
