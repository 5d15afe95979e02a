/*
 * Writes the settings record to the trace, one line per field with the member's name before its
 * value, so a log can be matched to the record by text search. The record is only read. Numbers go
 * out as decimal integers, and the two text fields first pass through BoundedText, which turns
 * them into UTF-8 for the %s conversion.
 */
#include "clock/clock_trace.h"

#include <string>

#include "platform/base/trace.h"
#include "platform/base/wide_string.h"

namespace {

// Fixed arrays are read within their capacity, terminated or not.
std::string BoundedText(const WCHAR* text, size_t capacity) {
    // The length is tested before the element, so in an array without a NUL the loop ends at
    // capacity and text[capacity] is not read.
    size_t length = 0;
    while (length < capacity && text[length] != 0) {
        ++length;
    }
    return hs::ToUtf8(std::u16string_view(text, length));
}

}  // namespace

void TraceSettingsDump(const ClockSettings& s) {
    hs::TraceFormat("m_settings.m_height %i", s.m_height);
    hs::TraceFormat("m_settings.m_analogueClockCentre_x %i", s.m_analogueClockCentre_x);
    hs::TraceFormat("m_settings.m_analogueClockCentre_y %i", s.m_analogueClockCentre_y);
    hs::TraceFormat("m_settings.m_analogueclockRadius %i", s.m_analogueclockRadius);
    // The temporary string lives until the end of this statement, so its pointer is valid for the
    // whole call but must not be kept.
    hs::TraceFormat("m_settings.m_image %s", BoundedText(s.m_image, kClockImagePathCapacity).c_str());
    hs::TraceFormat("m_settings.m_hour_lengthscale %i", s.m_hour_lengthscale);
    hs::TraceFormat("m_settings.m_hour_widthscale %i", s.m_hour_widthscale);
    // Colours hold red in the low byte and print in decimal: #FF0000 appears as 255, #0000FF as
    // 16711680.
    hs::TraceFormat("m_settings.m_hour_fill_color  %i", static_cast<int>(s.m_hour_fill_color));
    hs::TraceFormat("m_settings.m_hour_outline_color  %i", static_cast<int>(s.m_hour_outline_color));
    hs::TraceFormat("m_settings.m_minute_lengthscale %i", s.m_minute_lengthscale);
    hs::TraceFormat("m_settings.m_minute_widthscale %i", s.m_minute_widthscale);
    hs::TraceFormat("m_settings.m_minute_fill_color %i", static_cast<int>(s.m_minute_fill_color));
    hs::TraceFormat("m_settings.m_minute_outline_color %i", static_cast<int>(s.m_minute_outline_color));
    hs::TraceFormat("m_settings.m_clock_type %i", s.m_clock_type);
    hs::TraceFormat("m_settings.m_clock_x %i", s.m_clock_x);
    hs::TraceFormat("m_settings.m_clock_y %i", s.m_clock_y);
    hs::TraceFormat("m_settings.m_date_type %i", s.m_date_type);
    hs::TraceFormat("m_settings.m_date_x %i", s.m_date_x);
    hs::TraceFormat("m_settings.m_date_y %i", s.m_date_y);
    hs::TraceFormat("m_settings.m_at_type %i", s.m_at_type);
    hs::TraceFormat("m_settings.m_at_x %i", s.m_at_x);
    hs::TraceFormat("m_settings.m_at_y %i", s.m_at_y);
    hs::TraceFormat("m_settings.mlf.lfFaceName %s", BoundedText(s.mlf.lfFaceName, LF_FACESIZE).c_str());
    hs::TraceFormat("m_settings.mlf.lfWeight %i", s.mlf.lfWeight);
    hs::TraceFormat("m_settings.mlf.lfHeight %i", s.mlf.lfHeight);
    hs::TraceFormat("m_settings.mlf.lfItalic %i", s.mlf.lfItalic);
    hs::TraceFormat("m_settings.m_borderWidth %i", s.m_borderWidth);
    hs::TraceFormat("m_settings.m_borderColour %i", static_cast<int>(s.m_borderColour));
}
