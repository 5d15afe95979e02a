// What the power band's layout piece says, and the names it is said with.
// The record is also what Save writes and Load reads back, so it holds no
// pointer and no handle; Load mends whatever a stream left out of range.
#pragma once

#include <functional>
#include <string>

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"
#include "platform/xml/xml_dom.h"

namespace power {

// The attributes of the band's plugin element. Anything else, and any child
// element, is a mistake that check reports.
inline constexpr const char* kClassAttribute = "clsid";  // the host's own
inline constexpr const char* kHeight = "height";
inline constexpr const char* kPaddingLeft = "padding-left";
inline constexpr const char* kFontFace = "font-face";
inline constexpr const char* kFontSize = "font-size";
inline constexpr const char* kTextColour = "fgcolor";
inline constexpr const char* kBackground = "bgcolor";
inline constexpr const char* kLevelColour = "level-color";
inline constexpr const char* kLowColour = "low-color";
inline constexpr const char* kLowLevel = "low-level";
inline constexpr const char* kShow = "show";
inline constexpr const char* kWithoutBattery = "without-battery";

// The words of `show`, one bit each: the battery's picture, its level in
// percent, and what happens next ("2:05 to empty", "fully charged"). Without
// a battery the AC line is said when either text is shown.
inline constexpr const char* kShowIcon = "icon";
inline constexpr const char* kShowLevel = "level";
inline constexpr const char* kShowTime = "time";
inline constexpr DWORD kShowsIcon = 1, kShowsLevel = 2, kShowsTime = 4;

// What a machine without a battery shows.
inline constexpr const char* kWithoutBatteryLine = "ac-line";
inline constexpr const char* kWithoutBatteryHide = "hide";

inline constexpr LONG kDefaultHeight = 24;
inline constexpr LONG kMaxHeight = 4096;
inline constexpr LONG kMaxPadding = 4096;
inline constexpr LONG kMinFontSize = 1, kMaxFontSize = 200;

struct PowerSettings {
    LONG height = kDefaultHeight;
    LONG paddingLeft = 6;
    LONG fontSize = 13;
    COLORREF textColour = RGB(0x1C, 0x24, 0x30);
    COLORREF levelColour = RGB(0x2E, 0x9E, 0x48);
    COLORREF lowColour = RGB(0xC8, 0x28, 0x28);
    COLORREF background = RGB(0xFF, 0xFF, 0xFF);
    BOOL paintsBackground = FALSE;  // no bgcolor: the screen's own shows through
    LONG lowLevel = 20;             // percent; the level is drawn in lowColour at or below it
    DWORD shows = kShowsIcon | kShowsLevel | kShowsTime;
    BOOL hidesWithoutBattery = FALSE;
    WCHAR fontFace[LF_FACESIZE] = u"DejaVu Sans";
};

// A mistake in the layout piece, at the node (attribute or element) it is
// about, as one line that says what the band does instead.
using Complaint = std::function<void(IXMLDOMNode* where, const std::string& text)>;

// Reads the plugin element over the defaults in `settings`. Every value the
// band cannot take leaves the default in place and is told to `complain`.
void ReadPowerSettings(IXMLDOMNode* pluginElement, PowerSettings& settings, const Complaint& complain);

// Brings a record that came from a stream back into the ranges the reader
// gives: the stream is not trusted to hold what Save wrote.
void MendPowerSettings(PowerSettings& settings);

}  // namespace power
