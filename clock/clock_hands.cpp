/*
 * Keeps the state of the two clock hands and draws them from it. The setters store time, centre,
 * radius, scales and colours; nothing is computed until DrawHands, which turns that state into a
 * dial index and a shape for each hand and passes both to ComputeHand for the triangles. The
 * centre and radius start at -1, so they have to be set before the first drawing.
 */
#include "clock/clock_hands.h"

#include <iterator>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

namespace {

// The hands' colours until Load gives the configured ones.
constexpr COLORREF kBuiltInOutline = 0x00FFC0C0;
// A COLORREF holds blue, green and red from high to low byte, so this is red 0x7A, green 0x84,
// blue 0xD0.
constexpr COLORREF kBuiltInMinuteFill = 0x00D0847A;
constexpr COLORREF kBuiltInHourFill = 0x00DB8C7B;

}  // namespace

ClockHands::ClockHands() {
    m_minutePen.Reset(CreatePen(PS_SOLID, 1, kBuiltInOutline));
    m_hourPen.Reset(CreatePen(PS_SOLID, 1, kBuiltInOutline));
    m_minuteBrush.Reset(CreateSolidBrush(kBuiltInMinuteFill));
    m_hourBrush.Reset(CreateSolidBrush(kBuiltInHourFill));
    SYSTEMTIME now = {};
    // This is UTC and only a starting value; ClockPlugin::OnPaint sets the local time before each
    // drawing.
    GetSystemTime(&now);
    SetTime(now.wHour, now.wMinute, now.wSecond);
}

void ClockHands::SetTime(int hour, int minute, int second) {
    m_hour = hour >= 12 ? hour - 12 : hour;
    m_minute = minute;
    m_second = second;
}

void ClockHands::SetCentre(LONG x, LONG y) {
    m_centreX = x;
    m_centreY = y;
}

void ClockHands::SetRadius(LONG radius) { m_radius = radius; }

void ClockHands::SetScale(Scale which, LONG value) {
    // In the order of Scale.
    static constexpr LONG ClockHands::*kScales[] = {&ClockHands::m_hourWidthScale, &ClockHands::m_minuteWidthScale,
                                                    &ClockHands::m_hourLengthScale, &ClockHands::m_minuteLengthScale};
    // An out-of-range value, a negative one included, becomes an index past the table and is
    // ignored.
    const auto index = static_cast<size_t>(which);
    if (index < std::size(kScales)) this->*kScales[index] = ClampScale(value);
}

void ClockHands::SetPen(Hand which, COLORREF colour) {
    (which == Hand::Hour ? m_hourPen : m_minutePen).Reset(CreatePen(PS_SOLID, 1, colour));
}

void ClockHands::SetBrush(Hand which, COLORREF colour) {
    (which == Hand::Hour ? m_hourBrush : m_minuteBrush).Reset(CreateSolidBrush(colour));
}

HandShape ClockHands::MinuteShape() const {
    return HandShape{m_centreX, m_centreY, m_radius, m_minuteWidthScale, m_minuteLengthScale, kMinuteTailPercent};
}

HandShape ClockHands::HourShape() const {
    return HandShape{m_centreX, m_centreY, m_radius, m_hourWidthScale, m_hourLengthScale, kHourTailPercent};
}

void ClockHands::DrawHands(HDC hdc) const {
    DrawHand(hdc, MinuteDialIndex(), m_minutePen.Get(), m_minuteBrush.Get(), MinuteShape());
    DrawHand(hdc, HourDialIndex(), m_hourPen.Get(), m_hourBrush.Get(), HourShape());
}

void ClockHands::DrawHand(HDC hdc, int dialIndex, HPEN pen, HBRUSH brush, const HandShape& shape) const {
    // The raster mode is not put back here; OnPaint saves and restores it around the whole paint.
    SetROP2(hdc, R2_COPYPEN);
    HGDIOBJ oldPen = SelectObject(hdc, pen);
    HGDIOBJ oldBrush = SelectObject(hdc, brush);
    HandTriangles triangles = ComputeHand(dialIndex, shape);
    // Both triangles are outlined, so the base line across the centre shows.
    Polygon(hdc, triangles.toTip, 3);
    Polygon(hdc, triangles.toTail, 3);
    // Putting the old objects back also leaves our pen and brush unselected, so SetPen and
    // SetBrush can delete them later.
    if (oldPen != 0) {
        SelectObject(hdc, oldPen);
    }
    if (oldBrush != 0) {
        SelectObject(hdc, oldBrush);
    }
}
