// How the clock's configuration texts become values: #RRGGBB colours read
// pairwise, and the "x,y" pair of the hand centre.
#pragma once

#include <string_view>

#include "platform/base/types.h"

// Up to two hexadecimal digits; reading stops at the first character that is
// no digit, so "8f" is 143, "8" followed by anything else is 8, and a first
// character that is no digit gives 0.
int HexPairValue(std::u16string_view pair);

// "#RRGGBB": red from characters 1-2, green 3-4, blue 5-6; a component whose
// characters lie past the end is 0; characters after the sixth are ignored.
// The text must begin with the number sign.
COLORREF ColourFromHexText(std::u16string_view text);

// Two integers in the C library's %i form (sign, then decimal, octal after a
// leading 0, hexadecimal after 0x), the comma directly after the first, blanks
// allowed before each number. False, with x and y untouched, unless both
// numbers are there.
bool ParseHandCentre(std::u16string_view text, LONG* x, LONG* y);
