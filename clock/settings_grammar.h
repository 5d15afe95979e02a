// The names the clock reads in its layout, each written once here for the
// settings reader that looks them up and for the band's check, which knows
// exactly these and no others.
#pragma once

#include "clock/clock_settings.h"
#include "platform/base/types.h"

// Of the `default` element.
inline constexpr LPCWSTR kDefaultPaddingLeft = u"padding-left";
inline constexpr LPCWSTR kBorderColour = u"b-border-color";
inline constexpr LPCWSTR kTextColour = u"fgcolor";

// Of the `plugin` element (and kTextColour).
inline constexpr LPCWSTR kHeight = u"height";
inline constexpr LPCWSTR kBorderWidth = u"b-border-width";
inline constexpr LPCWSTR kFontFace = u"font-face";
inline constexpr LPCWSTR kFontSize = u"font-size";
inline constexpr LPCWSTR kFontStyle = u"font-style";
inline constexpr LPCWSTR kFontWeight = u"font-weight";
inline constexpr LPCWSTR kPluginAttributes[] = {kHeight,     kBorderWidth, kFontFace,  kFontSize,
                                                kFontWeight, kFontStyle,   kTextColour};

// The face and its hands.
inline constexpr LPCWSTR kFaceElement = u"analogueclock";
inline constexpr LPCWSTR kHandCentre = u"hand-center";
inline constexpr LPCWSTR kRadius = u"radius";
inline constexpr LPCWSTR kFaceImage = u"image";
inline constexpr LPCWSTR kFaceImageX = u"image_x";
inline constexpr LPCWSTR kFaceImageY = u"image_y";
inline constexpr LPCWSTR kTransparentColour = u"transparentColour";
inline constexpr LPCWSTR kFaceAttributes[] = {kFaceImage,         kFaceImageX, kFaceImageY,
                                              kTransparentColour, kHandCentre, kRadius};
inline constexpr LPCWSTR kHourHandElement = u"hourhand";
inline constexpr LPCWSTR kMinuteHandElement = u"minutehand";
inline constexpr LPCWSTR kHandElements[] = {kHourHandElement, kMinuteHandElement};
inline constexpr LPCWSTR kLengthScale = u"lengthscale";
inline constexpr LPCWSTR kWidthScale = u"widthscale";
inline constexpr LPCWSTR kFillColour = u"fill-color";
inline constexpr LPCWSTR kOutlineColour = u"outline-color";
inline constexpr LPCWSTR kHandAttributes[] = {kLengthScale, kWidthScale, kFillColour, kOutlineColour};

// The texts placed on the band: each a `mode` and an offset.
inline constexpr LPCWSTR kTimeElement = u"clock";
inline constexpr LPCWSTR kDateElement = u"date";
inline constexpr LPCWSTR kInternetTimeElement = u"internetTime";
inline constexpr LPCWSTR kMode = u"mode";
inline constexpr LPCWSTR kPlacedX = u"x";
inline constexpr LPCWSTR kPlacedY = u"y";
inline constexpr LPCWSTR kPlacedTextAttributes[] = {kMode, kPlacedX, kPlacedY};
inline constexpr LPCWSTR kPluginElements[] = {kFaceElement, kTimeElement, kDateElement, kInternetTimeElement};

// The modes each text takes, and the setting each gives; the date's are
// matched without regard to case.
struct ModeChoice {
    LPCWSTR text;
    LONG value;
};
inline constexpr ModeChoice kTimeModes[] = {{u"12", kClock12Hour}, {u"24", kClock24Hour}};
inline constexpr ModeChoice kDateModes[] = {{u"short", kDateShort}, {u"long", kDateLong}};
// The Internet Time's mode is a number; only this one shows it.
inline constexpr LONG kInternetTimeShown = 1;
