// PE_PAINT: the battery's picture, drawn in shapes after the icon theme's
// (see IconNameOf), then the level and what comes next, left to right and
// centred on the band's height. Everything is in layout pixels: the device
// context scales for a dense screen.
#include <string>

#include "platform/base/wide_string.h"
#include "power_plugin.h"

using power::BatteryState;
using power::PowerReading;

namespace {

constexpr int kIconWidth = 24, kIconHeight = 12, kIconGap = 6, kTextGap = 8;

void Fill(HDC hdc, int left, int top, int right, int bottom, COLORREF colour) {
    hs::GdiObject brush(CreateSolidBrush(colour));
    const RECT r{left, top, right, bottom};
    FillRect(hdc, &r, static_cast<HBRUSH>(brush.Get()));
}

void FillPolygon(HDC hdc, const POINT* points, int count, COLORREF colour) {
    hs::GdiObject pen(CreatePen(PS_SOLID, 1, colour));
    hs::GdiObject brush(CreateSolidBrush(colour));
    HGDIOBJ oldPen = SelectObject(hdc, pen.Get());
    HGDIOBJ oldBrush = SelectObject(hdc, brush.Get());
    Polygon(hdc, points, count);
    SelectObject(hdc, oldBrush);
    SelectObject(hdc, oldPen);
}

// A battery lying on its side: a frame, the terminal on the right, the
// level filled from the left in tens, a bolt over it while charging.
void DrawBattery(HDC hdc, int x, int y, const PowerReading& reading, const power::PowerSettings& s) {
    const COLORREF frame = s.textColour;
    Fill(hdc, x, y, x + 21, y + 1, frame);
    Fill(hdc, x, y + kIconHeight - 1, x + 21, y + kIconHeight, frame);
    Fill(hdc, x, y, x + 1, y + kIconHeight, frame);
    Fill(hdc, x + 20, y, x + 21, y + kIconHeight, frame);
    Fill(hdc, x + 21, y + 3, x + 23, y + 9, frame);
    const bool charging = reading.state == BatteryState::Charging || reading.state == BatteryState::PendingCharge;
    const int step = reading.state == BatteryState::Full ? 100 : power::LevelStepOf(reading);
    const int width = 16 * step / 100;
    const bool low = !charging && reading.state != BatteryState::Full && reading.percent <= s.lowLevel;
    if (width > 0) Fill(hdc, x + 2, y + 2, x + 2 + width, y + kIconHeight - 2, low ? s.lowColour : s.levelColour);
    if (charging) {
        const POINT bolt[] = {{x + 12, y + 1}, {x + 6, y + 7},  {x + 10, y + 7},
                              {x + 8, y + 11}, {x + 14, y + 5}, {x + 10, y + 5}};
        FillPolygon(hdc, bolt, 6, frame);
    }
}

// The AC adapter's plug: two prongs, the head, the cord.
void DrawPlug(HDC hdc, int x, int y, COLORREF colour) {
    Fill(hdc, x + 5, y, x + 7, y + 4, colour);
    Fill(hdc, x + 11, y, x + 13, y + 4, colour);
    Fill(hdc, x + 3, y + 4, x + 15, y + 8, colour);
    Fill(hdc, x + 8, y + 8, x + 10, y + kIconHeight, colour);
}

// Draws the text from x, centred on the band's height; returns where the
// next one starts.
int DrawTextAt(HDC hdc, int x, const RECT& band, const std::string& text) {
    if (text.empty()) return x;
    const std::u16string wide = hs::ToUtf16(text);
    const int length = static_cast<int>(wide.size());
    SIZE size{};
    GetTextExtentPoint32W(hdc, wide.c_str(), length, &size);
    RECT r{x, band.top, band.right, band.bottom};
    DrawTextW(hdc, wide.c_str(), length, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    return x + size.cx + kTextGap;
}

}  // namespace

void PowerPlugin::Paint(HDC hdc, const RECT& band) const {
    const PowerReading reading = LatestReading();
    const power::PowerSettings& s = m_settings;
    if (s.paintsBackground) Fill(hdc, band.left, band.top, band.right, band.bottom, s.background);

    int x = band.left + s.paddingLeft;
    if (s.shows & power::kShowsIcon) {
        const int y = band.top + (band.bottom - band.top - kIconHeight) / 2;
        if (reading.hasBattery) {
            DrawBattery(hdc, x, y, reading, s);
        } else {
            DrawPlug(hdc, x, y, s.textColour);
        }
        x += kIconWidth + kIconGap;
    }

    HGDIOBJ oldFont = SelectObject(hdc, m_font.Get());
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(hdc, s.textColour);
    if (s.shows & power::kShowsLevel) x = DrawTextAt(hdc, x, band, power::LevelText(reading));
    // Without a battery the AC line is said when any text is shown.
    const bool saysStatus = (s.shows & power::kShowsTime) || (!reading.hasBattery && (s.shows & power::kShowsLevel));
    if (saysStatus) DrawTextAt(hdc, x, band, power::StatusText(reading));
    SetTextColor(hdc, oldColour);
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, oldFont);
}
