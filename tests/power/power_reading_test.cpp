// What the band makes of a reading: the icon theme's name for its picture
// and its two texts, and a settings record from a stream brought back into
// range.
#include "power_reading.h"

#include <gtest/gtest.h>

#include <cstring>

#include "power_settings.h"

namespace {

using power::BatteryState;
using power::PowerReading;

// Checks the pure functions that turn a battery reading into an icon name and two texts, and the
// mending of a settings record. The reading rows go through three functions that take nothing but
// the reading, so a row is complete in itself. The settings test needs no stream: it fills a
// record with bad bytes and mends it in place.
struct WordsCase {
    PowerReading reading;
    const char* icon;
    const char* level;
    const char* status;
};

TEST(PowerReading, NamesItsIconAndSaysItsTexts) {
    // A reading lists whether there is a battery, its state, the percentage and the minutes left.
    // 125 minutes read as 2:05, since the minutes are padded to two digits; 0 minutes means no
    // estimate, and the text falls back to the state alone.
    const WordsCase cases[] = {
        {{true, BatteryState::Discharging, 40, 125}, "battery-level-40-symbolic", "40 %", "2:05 to empty"},
        // The themes' levels are tens, rounded to the nearest.
        {{true, BatteryState::Discharging, 44, 0}, "battery-level-40-symbolic", "44 %", "on battery"},
        {{true, BatteryState::Discharging, 45, 5}, "battery-level-50-symbolic", "45 %", "0:05 to empty"},
        {{true, BatteryState::Discharging, 3, 0}, "battery-level-0-symbolic", "3 %", "on battery"},
        {{true, BatteryState::Charging, 96, 605},
         "battery-level-100-charging-symbolic",
         "96 %",
         "charging, 10:05 to full"},
        {{true, BatteryState::PendingCharge, 80, 0},
         "battery-level-80-charging-symbolic",
         "80 %",
         "plugged in, not charging"},
        {{true, BatteryState::Full, 100, 0}, "battery-full-charged-symbolic", "100 %", "fully charged"},
        {{true, BatteryState::Empty, 0, 0}, "battery-level-0-symbolic", "0 %", "empty"},
        {{true, BatteryState::Unknown, 50, 0}, "battery-level-50-symbolic", "50 %", "battery"},
        {{false, BatteryState::Unknown, 0, 0}, "ac-adapter-symbolic", "", "AC power"},
    };
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(c.icon);
        EXPECT_EQ(power::IconNameOf(c.reading), c.icon);
        EXPECT_EQ(power::LevelText(c.reading), c.level);
        EXPECT_EQ(power::StatusText(c.reading), c.status);
    }
}

// 1 and 6 are the ends of the known range and 7 is the first number past it. The largest 32-bit
// value would turn into -1 if it were compared as signed, and so slip under an upper bound.
TEST(PowerReading, UPowerStatesOutsideItsListAreUnknown) {
    EXPECT_EQ(power::StateFromUPower(1), BatteryState::Charging);
    EXPECT_EQ(power::StateFromUPower(6), BatteryState::PendingDischarge);
    EXPECT_EQ(power::StateFromUPower(0), BatteryState::Unknown);
    EXPECT_EQ(power::StateFromUPower(7), BatteryState::Unknown);
    EXPECT_EQ(power::StateFromUPower(0xFFFFFFFFu), BatteryState::Unknown);
}

// A stream is not trusted to hold what Save wrote.
TEST(PowerSettings, ARecordFromAStreamIsMendedIntoRange) {
    power::PowerSettings s;
    // Sets all bits in the record, so that numbers leave their ranges, unknown flags are set and
    // the font name has no terminator.
    std::memset(static_cast<void*>(&s), 0xFF, sizeof s);
    power::MendPowerSettings(s);
    // Expected numbers come from a fresh record, so a changed default needs no change here.
    const power::PowerSettings defaults;
    EXPECT_EQ(s.height, defaults.height);
    EXPECT_EQ(s.paddingLeft, defaults.paddingLeft);
    EXPECT_EQ(s.fontSize, defaults.fontSize);
    EXPECT_EQ(s.lowLevel, defaults.lowLevel);
    // Exactly the three known flags remain; the other bits are cleared.
    EXPECT_EQ(s.shows, power::kShowsIcon | power::kShowsLevel | power::kShowsTime);
    // The last unit must be zero, or reading the name as a string would run past the array.
    EXPECT_EQ(s.fontFace[LF_FACESIZE - 1], 0);
}

}  // namespace
