// The clock's settings record. Save writes it to the host's stream exactly as
// it lies in memory and Load reads it back, so its layout is a file format:
// every offset below is fixed, and a stream written by one build must load in
// another.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

inline constexpr size_t kClockImagePathCapacity = 262;      // units, terminator included
inline constexpr COLORREF kCornerPixelColour = 0x00C0C0C0;  // "use the face's top-left pixel"

// The hands' scales until the settings give others.
inline constexpr LONG kDefaultHourLengthScale = 55;
inline constexpr LONG kDefaultHourWidthScale = 8;
inline constexpr LONG kDefaultMinuteLengthScale = 75;
inline constexpr LONG kDefaultMinuteWidthScale = 7;

enum ClockType : LONG { kClockNone = 0, kClock12Hour = 1, kClock24Hour = 2 };
enum DateType : LONG { kDateNone = 0, kDateShort = 1, kDateLong = 2 };

// The band's height until the layout gives one.
inline constexpr LONG kDefaultClockHeight = 64;

struct ClockSettings {
    LONG m_height = kDefaultClockHeight;
    LONG m_analogueClockCentre_x = 32;
    LONG m_analogueClockCentre_y = 32;
    LONG m_analogueclockRadius = 32;
    COLORREF m_transparentColour = kCornerPixelColour;
    WCHAR m_image[kClockImagePathCapacity] = {};
    LONG m_image_x = 0;
    LONG m_image_y = 0;
    LONG m_hour_lengthscale = kDefaultHourLengthScale;
    LONG m_hour_widthscale = kDefaultHourWidthScale;
    COLORREF m_hour_fill_color = 0;
    COLORREF m_hour_outline_color = 0;
    LONG m_minute_lengthscale = kDefaultMinuteLengthScale;
    LONG m_minute_widthscale = kDefaultMinuteWidthScale;
    COLORREF m_minute_fill_color = 0;
    COLORREF m_minute_outline_color = 0;
    LONG m_clock_type = kClockNone;
    LONG m_clock_x = 0;
    LONG m_clock_y = 0;
    LONG m_date_type = kDateNone;
    LONG m_date_x = 0;
    LONG m_date_y = 0;
    LONG m_at_type = 0;
    LONG m_at_x = 0;
    LONG m_at_y = 0;
    LOGFONTW mlf = {};
    // A handle is only meaningful in the process that made it: the value read
    // back from a stream is never used, Load makes the font afresh.
    HFONT m_font = 0;
    COLORREF m_borderColour = 0;
    LONG m_borderWidth = 1;
    LONG m_paddingLeft = 4;
    COLORREF m_textColour = 0;
};

inline constexpr ULONG kClockSettingsSize = 732;
static_assert(sizeof(ClockSettings) == kClockSettingsSize);
