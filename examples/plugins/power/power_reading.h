// One reading of the machine's power, reduced to what the band shows: two
// readings that compare equal paint the same band, so a change that shows
// nothing (the energy rate, a fraction of a percent) asks for no repaint.
#pragma once

#include <string>

namespace power {

enum class BatteryState { Unknown, Charging, Discharging, Empty, Full, PendingCharge, PendingDischarge };

struct PowerReading {
    bool hasBattery = false;
    BatteryState state = BatteryState::Unknown;
    int percent = 0;       // 0 to 100, rounded
    long minutesLeft = 0;  // to empty while discharging, to full while charging; 0 when not known
    bool operator==(const PowerReading&) const = default;
};

// The battery's state by the number UPower gives it; Unknown for others.
BatteryState StateFromUPower(unsigned value);

// The name of the icon theme's picture for the reading, the way desktop
// shells name it ("battery-level-40-symbolic",
// "battery-level-40-charging-symbolic", "battery-full-charged-symbolic",
// "ac-adapter-symbolic"); the band draws the same picture in its own shapes.
std::string IconNameOf(const PowerReading& reading);

// The level in tens, as the icon shows it.
int LevelStepOf(const PowerReading& reading);

// The band's texts: the level ("40 %", empty without a battery) and what
// happens next ("2:05 to empty", "charging, 0:45 to full", "fully charged",
// "AC power"), with the time when UPower knows it.
std::string LevelText(const PowerReading& reading);
std::string StatusText(const PowerReading& reading);

}  // namespace power
