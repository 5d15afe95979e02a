// Where the clock's hands go: the 60 direction vectors of the minute marks and
// the two triangles of a hand, in the 32-bit integer arithmetic the clock has
// always used (truncating division), so hands land on the same pixels.
#pragma once

#include "platform/base/types.h"

struct DialVector {
    int16_t x;
    int16_t y;  // grows downwards
};

// Clockwise from twelve o'clock, one entry per minute mark, about 8000 long.
extern const DialVector DialVectors[60];

// Lengths are applied to the table over this divisor, not over 8000, so a
// hand reaches about 8/7 of its nominal length.
inline constexpr LONG kDialDivisor = 7000;

inline constexpr LONG kMinuteTailPercent = 20;
inline constexpr LONG kHourTailPercent = 15;

struct HandShape {
    LONG centreX;
    LONG centreY;
    LONG radius;
    LONG widthScale;   // half-width, percent of the radius
    LONG lengthScale;  // percent of the radius
    LONG tailPercent;
};

// A hand is a kite: the triangle to the tip and the one to the tail share the
// base line across the centre. Each array is the base's first corner, the
// tip (or tail), the base's second corner.
struct HandTriangles {
    POINT toTip[3];
    POINT toTail[3];
};

HandTriangles ComputeHand(int dialIndex, const HandShape& shape);

// Dial index of the hour hand: the hour's mark plus one mark per 12 minutes.
int HourDialIndex(int hour, int minute);

// Scales are clamped as they are set: negative becomes 1, above 200 becomes 200.
LONG ClampScale(LONG value);
