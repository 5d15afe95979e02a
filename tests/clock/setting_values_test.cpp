/*
 * Runs tables of inputs and expected results through the functions that turn setting texts into
 * numbers, colours and points, find a colour in a scheme text, and compute Internet Time. Expected
 * colours look reversed next to their texts because a COLORREF keeps red in its lowest byte.
 * Outputs passed by pointer are preset before a call, so a refused text can be seen to leave the
 * hand centre untouched.
 */
#include "clock/setting_values.h"

#include <gtest/gtest.h>

#include "clock/colour_scheme.h"
#include "clock/internet_time.h"
#include "platform/base/wide_string.h"
#include "tests/support/test_time.h"

namespace {

// At most two digits count, so "123" is 0x12 = 18. A bad second character leaves the first digit
// as the whole value, so "8g" is 8 and not 0x80.
TEST(HexPairValue, StopsAtTheFirstNonDigit) {
    const struct {
        const char16_t* text;
        int value;
    } cases[] = {{u"8f", 143}, {u"8F", 143}, {u"ff", 255}, {u"8g", 8}, {u"g8", 0}, {u"", 0}, {u"0A", 10}, {u"123", 18}};
    for (const auto& c : cases) {
        EXPECT_EQ(HexPairValue(c.text), c.value);
    }
}

// "#FF8000" splits into FF, 80 and 00, stored from the low byte up as 0x000080FF. A short last
// pair is read as it stands: "#12345" gives 12, 34 and 5, hence 0x00053412. A bad pair such as G0
// counts as 0 and does not stop the pairs after it.
TEST(ColourFromHexText, PairwiseRedGreenBlue) {
    const struct {
        const char16_t* text;
        COLORREF colour;
    } cases[] = {
        {u"#FF8000", 0x000080FF}, {u"#ff8000", 0x000080FF},     {u"#12", 0x000012}, {u"#1", 0x000001},
        {u"#G0FF00", 0x0000FF00}, {u"#102030FFFF", 0x00302010}, {u"#", 0},          {u"#12345", 0x00053412},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColourFromHexText(c.text), c.colour) << hs::ToUtf8(c.text);
    }
}

// The prefix picks the base: "0x20" is 32 and "010" is octal 8. That is why "09,1" fails: reading
// stops after the 0 and finds a 9 where the comma must be. Blanks may come before a number but not
// before the comma, values too large are clamped to the 32-bit limits, and text after the second
// number is ignored.
TEST(ParseHandCentre, PercentIForms) {
    const struct {
        const char16_t* text;
        bool ok;
        LONG x, y;
    } cases[] = {
        {u"0x20,010", true, 32, 8},
        {u"12,34", true, 12, 34},
        {u"  -5, +7", true, -5, 7},
        {u"0X1f,0", true, 31, 0},
        {u"99999999999,-99999999999", true, INT32_MAX, INT32_MIN},
        {u"12 ,34", false, -1, -1},
        {u"12", false, -1, -1},
        {u"12,", false, -1, -1},
        {u"abc", false, -1, -1},
        {u"", false, -1, -1},
        {u"09,1", false, -1, -1},
        {u"1,2,3", true, 1, 2},
    };
    for (const auto& c : cases) {
        // With "12" the first number is readable, yet x has to stay -1: nothing is written unless
        // both numbers are read.
        LONG x = -1, y = -1;
        EXPECT_EQ(ParseHandCentre(c.text, &x, &y), c.ok) << hs::ToUtf8(c.text);
        EXPECT_EQ(x, c.x) << hs::ToUtf8(c.text);
        EXPECT_EQ(y, c.y) << hs::ToUtf8(c.text);
    }
}

TEST(FindSchemeColour, PlainTextSearchAfterTheMarker) {
    const struct {
        const char16_t* scheme;
        const char16_t* name;
        bool found;
        COLORREF colour;
    } cases[] = {
        {u"<scheme> ALPHA #102030", u"ALPHA", true, 0x00302010},
        {u"ALPHA #102030 <scheme>", u"ALPHA", false, 0},
        {u"ALPHA=#0000FF <scheme> BETA", u"ALPHA", false, 0},
        // A prefix of a longer name written earlier matches the longer entry.
        {u"<scheme><c n=\"ALPHABET\" v=\"#010203\"/><c n=\"ALPHA\" v=\"#AABBCC\"/>", u"ALPHA", true, 0x00030201},
        {u"<scheme> alpha #102030", u"ALPHA", false, 0},
        {u"<scheme> ALPHA but no colour", u"ALPHA", false, 0},
        // Fewer than six digits before the text ends.
        {u"<scheme> ALPHA #12", u"ALPHA", true, 0x000012},
        {u"", u"ALPHA", false, 0},
    };
    for (const auto& c : cases) {
        COLORREF colour = 0;
        EXPECT_EQ(FindSchemeColour(c.scheme, c.name, &colour), c.found) << hs::ToUtf8(c.scheme);
        // The table fixes the colour for hits alone; after a miss the output is not looked at.
        if (c.found) {
            EXPECT_EQ(colour, c.colour) << hs::ToUtf8(c.scheme);
        }
    }
}

// A UTC time of day on the tests' reference day.
SYSTEMTIME Utc(WORD h, WORD m, WORD s) { return hs_test::OnTheTestDay(h, m, s); }

// The day starts at 23:00 UTC and each beat lasts 86.4 seconds, rounded down. Midnight UTC is 3600
// / 86.4 = 41.67, so 41. Seconds are left out: 12:00:59 still gives 541, though 46859 / 86.4 would
// already be 542.
TEST(InternetTimeBeatsAt, OneHourAheadOfUtcInThousandths) {
    const struct {
        WORD h, m, s;
        int beats;
    } cases[] = {{0, 0, 0, 41}, {22, 59, 0, 999}, {23, 0, 0, 0}, {23, 30, 0, 20}, {12, 0, 0, 541}, {12, 0, 59, 541}};
    for (const auto& c : cases) {
        EXPECT_EQ(InternetTimeBeatsAt(Utc(c.h, c.m, c.s)), c.beats) << c.h << ":" << c.m << ":" << c.s;
    }
    // Covers all 1440 minutes, so the wrap at 23:00 can neither reach 1000 nor go below 0.
    for (WORD h = 0; h < 24; ++h) {
        for (WORD m = 0; m < 60; ++m) {
            int beats = InternetTimeBeatsAt(Utc(h, m, 0));
            ASSERT_GE(beats, 0);
            ASSERT_LE(beats, 999);
        }
    }
}

}  // namespace
