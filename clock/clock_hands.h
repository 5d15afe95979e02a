// The analogue clock's two hands: their pens and brushes, scales, centre,
// radius and time, and the drawing of each as a filled kite.
#pragma once

#include "clock/clock_settings.h"
#include "clock/hand_geometry.h"
#include "platform/base/types.h"
#include "platform/gdi/gdi.h"

class ClockHands {
public:
    enum class Scale { HourWidth, MinuteWidth, HourLength, MinuteLength };
    enum class Hand { Hour, Minute };

    ClockHands();
    ClockHands(const ClockHands&) = delete;
    ClockHands& operator=(const ClockHands&) = delete;

    // Hours 12 to 23 are kept as 0 to 11; seconds are stored, never drawn.
    void SetTime(int hour, int minute, int second);
    void SetCentre(LONG x, LONG y);
    void SetRadius(LONG radius);
    void SetScale(Scale which, LONG value);  // clamped, see ClampScale
    // Each replaces, and deletes, the hand's current pen (solid, 1 pixel) or brush.
    void SetPen(Hand which, COLORREF colour);
    void SetBrush(Hand which, COLORREF colour);

    // The minute hand, then the hour hand on top of it.
    void DrawHands(HDC hdc) const;

    int MinuteDialIndex() const { return m_minute; }
    int HourDialIndex() const { return ::HourDialIndex(m_hour, m_minute); }
    HandShape MinuteShape() const;
    HandShape HourShape() const;

private:
    void DrawHand(HDC hdc, int dialIndex, HPEN pen, HBRUSH brush, const HandShape& shape) const;

    hs::GdiObject m_minutePen;
    hs::GdiObject m_hourPen;
    hs::GdiObject m_minuteBrush;
    hs::GdiObject m_hourBrush;
    LONG m_centreX = -1;
    LONG m_centreY = -1;
    LONG m_radius = -1;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
    LONG m_hourWidthScale = kDefaultHourWidthScale;
    LONG m_minuteWidthScale = kDefaultMinuteWidthScale;
    LONG m_hourLengthScale = kDefaultHourLengthScale;
    LONG m_minuteLengthScale = kDefaultMinuteLengthScale;
};
