/*
 * Pins the byte layout of ClockSettings and the values of a default-constructed one. The
 * static_asserts fail the build when a field moves, so a layout change is caught before any test
 * runs. The one test then reads a fresh record as raw bytes: a table covers its 32-bit fields, and
 * two loops cover the image and font blocks between them. Together they reach all 732 bytes.
 */
#include "clock/clock_settings.h"

#include <gtest/gtest.h>

#include <cstring>

// The record is what Save writes to the host's stream; these offsets are the
// stream's format and may never move.
static_assert(offsetof(ClockSettings, m_height) == 0);
static_assert(offsetof(ClockSettings, m_analogueClockCentre_x) == 4);
static_assert(offsetof(ClockSettings, m_analogueClockCentre_y) == 8);
static_assert(offsetof(ClockSettings, m_analogueclockRadius) == 12);
static_assert(offsetof(ClockSettings, m_transparentColour) == 16);
static_assert(offsetof(ClockSettings, m_image) == 20);
// The image block fills bytes 20 to 543, which is why the next field sits at 544.
static_assert(sizeof(ClockSettings::m_image) == 524);
static_assert(offsetof(ClockSettings, m_image_x) == 544);
static_assert(offsetof(ClockSettings, m_image_y) == 548);
static_assert(offsetof(ClockSettings, m_hour_lengthscale) == 552);
static_assert(offsetof(ClockSettings, m_hour_widthscale) == 556);
static_assert(offsetof(ClockSettings, m_hour_fill_color) == 560);
static_assert(offsetof(ClockSettings, m_hour_outline_color) == 564);
static_assert(offsetof(ClockSettings, m_minute_lengthscale) == 568);
static_assert(offsetof(ClockSettings, m_minute_widthscale) == 572);
static_assert(offsetof(ClockSettings, m_minute_fill_color) == 576);
static_assert(offsetof(ClockSettings, m_minute_outline_color) == 580);
static_assert(offsetof(ClockSettings, m_clock_type) == 584);
static_assert(offsetof(ClockSettings, m_clock_x) == 588);
static_assert(offsetof(ClockSettings, m_clock_y) == 592);
static_assert(offsetof(ClockSettings, m_date_type) == 596);
static_assert(offsetof(ClockSettings, m_date_x) == 600);
static_assert(offsetof(ClockSettings, m_date_y) == 604);
static_assert(offsetof(ClockSettings, m_at_type) == 608);
static_assert(offsetof(ClockSettings, m_at_x) == 612);
static_assert(offsetof(ClockSettings, m_at_y) == 616);
static_assert(offsetof(ClockSettings, mlf) == 620);
// The font record is checked field by field as well, since its inner layout is part of the stream
// too. Four 4-byte fields put lfWeight at 620 + 16 = 636, and the 32 two-byte characters of
// lfFaceName run from 648 up to m_font at 712.
static_assert(offsetof(ClockSettings, mlf) + offsetof(LOGFONTW, lfHeight) == 620);
static_assert(offsetof(ClockSettings, mlf) + offsetof(LOGFONTW, lfWeight) == 636);
static_assert(offsetof(ClockSettings, mlf) + offsetof(LOGFONTW, lfItalic) == 640);
static_assert(offsetof(ClockSettings, mlf) + offsetof(LOGFONTW, lfFaceName) == 648);
static_assert(offsetof(ClockSettings, m_font) == 712);
// Must stay 4 bytes even where pointers take 8; a wider field here would move the border, padding
// and text colour fields after it.
static_assert(sizeof(ClockSettings::m_font) == 4);
static_assert(offsetof(ClockSettings, m_borderColour) == 716);
static_assert(offsetof(ClockSettings, m_borderWidth) == 720);
static_assert(offsetof(ClockSettings, m_paddingLeft) == 724);
static_assert(offsetof(ClockSettings, m_textColour) == 728);
static_assert(sizeof(ClockSettings) == 732);
static_assert(std::is_trivially_copyable_v<ClockSettings>);

namespace {

// Copies the four bytes out instead of casting the pointer to int32_t, which keeps the read clear
// of aliasing and alignment rules. The offset must be at most 728 to stay inside the record.
int32_t Int32At(const ClockSettings& s, size_t offset) {
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(&s) + offset, 4);
    return v;
}

TEST(ClockSettings, DefaultsAtTheirOffsets) {
    ClockSettings s;
    const struct {
        size_t offset;
        int32_t value;
    } expected[] = {
        {0, 64},  {4, 32},   {8, 32},  {12, 32}, {16, 0x00C0C0C0}, {544, 0}, {548, 0}, {552, 55}, {556, 8}, {560, 0},
        {564, 0}, {568, 75}, {572, 7}, {576, 0}, {580, 0},         {584, 0}, {588, 0}, {592, 0},  {596, 0}, {600, 0},
        {604, 0}, {608, 0},  {612, 0}, {616, 0}, {712, 0},         {716, 0}, {720, 1}, {724, 4},  {728, 0},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(Int32At(s, e.offset), e.value) << "offset " << e.offset;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&s);
    // ASSERT rather than EXPECT, so a block full of wrong bytes reports one failure and not 524.
    for (size_t i = 20; i < 544; ++i) {
        ASSERT_EQ(bytes[i], 0) << "image byte " << i;
    }
    for (size_t i = 620; i < 712; ++i) {
        ASSERT_EQ(bytes[i], 0) << "font byte " << i;
    }
}

}  // namespace
