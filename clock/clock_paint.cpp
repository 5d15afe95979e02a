// What the clock draws on every paint: the digital time, the Internet Time and
// the date as single-line texts, then the face picture, the hands and the
// line along the band's bottom edge. The band's background is the host's.
#include <string>

#include "clock/clock_plugin.h"
#include "clock/internet_time.h"
#include "clock/settings_grammar.h"
#include "platform/base/wide_string.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/locale.h"

namespace {

constexpr int kTextCapacity = 256;

// Offsets come from the settings stream; sums wrap rather than overflow.
LONG Offset(LONG base, LONG by) { return static_cast<LONG>(static_cast<uint32_t>(base) + static_cast<uint32_t>(by)); }

// The band with its top-left corner moved by the item's offsets; the right
// and bottom edges stay the band's, so large offsets leave nothing to draw in.
RECT TextRect(const RECT& band, LONG x, LONG y) {
    RECT r = band;
    r.left = Offset(band.left, x);
    r.top = Offset(band.top, y);
    return r;
}

void DrawLine(HDC hdc, const WCHAR* text, RECT rect) { DrawTextW(hdc, text, -1, &rect, DT_SINGLELINE); }

}  // namespace

void ClockPlugin::OnPaint(HDC hdc, const RECT& band) {
    // A host may hand every paint a fresh device context, so the font goes
    // into each one and the context's own font is put back at the end.
    HGDIOBJ previousFont = 0;
    if (m_ownFont) {
        previousFont = SelectObject(hdc, m_ownFont.Get());
    }
    // The host may paint other bands with the same context: what the clock
    // changes, it puts back.
    int previousBkMode = SetBkMode(hdc, TRANSPARENT);
    COLORREF previousTextColour = SetTextColor(hdc, m_settings.m_textColour);
    // The hands set copy-pen, which the bottom line then draws with too.
    int previousRop = GetROP2(hdc);

    SYSTEMTIME now = {};
    GetLocalTime(&now);
    DrawTexts(hdc, band, now);
    DrawFace(hdc, band);

    m_hands.SetTime(now.wHour, now.wMinute, 0);
    m_hands.SetCentre(Offset(band.left, m_settings.m_analogueClockCentre_x),
                      Offset(band.top, m_settings.m_analogueClockCentre_y));
    m_hands.DrawHands(hdc);

    DrawBottomBorder(hdc, band);
    if (previousFont != 0) {
        SelectObject(hdc, previousFont);
    }
    if (previousBkMode != 0) {
        SetBkMode(hdc, previousBkMode);
    }
    if (previousTextColour != CLR_INVALID) {
        SetTextColor(hdc, previousTextColour);
    }
    if (previousRop != 0) {
        SetROP2(hdc, previousRop);
    }
}

void ClockPlugin::DrawTexts(HDC hdc, const RECT& band, const SYSTEMTIME& now) {
    WCHAR text[kTextCapacity] = {};
    const WCHAR* timePicture = m_settings.m_clock_type == kClock12Hour   ? u"hh':'mm tt"
                               : m_settings.m_clock_type == kClock24Hour ? u"HH':'mm"
                                                                         : nullptr;
    if (timePicture != nullptr &&
        GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &now, timePicture, text, kTextCapacity) > 0) {
        DrawLine(hdc, text, TextRect(band, m_settings.m_clock_x, m_settings.m_clock_y));
    }
    if (m_settings.m_at_type == kInternetTimeShown) {
        std::u16string beats = hs::ToUtf16("@" + std::to_string(InternetTimeBeats()));
        DrawLine(hdc, beats.c_str(), TextRect(band, m_settings.m_at_x, m_settings.m_at_y));
    }
    DWORD dateFlags = m_settings.m_date_type == kDateShort  ? DATE_SHORTDATE
                      : m_settings.m_date_type == kDateLong ? DATE_LONGDATE
                                                            : 0;
    if (dateFlags != 0 && GetDateFormatW(LOCALE_USER_DEFAULT, dateFlags, &now, nullptr, text, kTextCapacity) > 0) {
        DrawLine(hdc, text, TextRect(band, m_settings.m_date_x, m_settings.m_date_y));
    }
}

void ClockPlugin::DrawFace(HDC hdc, const RECT& band) {
    if (m_settings.m_image[0] == 0) {
        return;
    }
    // A load that fails is tried again on the next paint.
    if (!m_faceImage.IsLoaded()) {
        m_faceImage.LoadFile(hdc, m_settings.m_image);
    }
    m_faceImage.DrawTransparent(hdc, Offset(band.left, m_settings.m_image_x), Offset(band.top, m_settings.m_image_y),
                                -1, -1, m_settings.m_transparentColour);
}

void ClockPlugin::DrawBottomBorder(HDC hdc, const RECT& band) {
    if (m_settings.m_borderWidth <= 0) {
        return;
    }
    hs::GdiObject pen(CreatePen(PS_SOLID, m_settings.m_borderWidth, m_settings.m_borderColour));
    HGDIOBJ previous = SelectObject(hdc, pen.Get());
    const LONG y = Offset(band.bottom, -1);
    POINT line[2] = {{band.left, y}, {band.right, y}};
    Polyline(hdc, line, 2);
    if (previous != 0) {
        SelectObject(hdc, previous);
    }
}
