/*
 * Turns a power reading into what is shown or named: a level in tens, an icon name and two short
 * texts. The functions keep no state and depend only on their argument. The icon and text
 * functions deal with a missing battery first, so the reading's other fields are not looked at in
 * that case.
 */
#include "power_reading.h"

#include <cstdio>

namespace power {

BatteryState StateFromUPower(unsigned value) {
    switch (value) {
        case 1:
            return BatteryState::Charging;
        case 2:
            return BatteryState::Discharging;
        case 3:
            return BatteryState::Empty;
        case 4:
            return BatteryState::Full;
        case 5:
            return BatteryState::PendingCharge;
        case 6:
            return BatteryState::PendingDischarge;
        default:
            return BatteryState::Unknown;
    }
}

int LevelStepOf(const PowerReading& reading) {
    // Rounded to the nearest ten as the themes' level icons are: 44 % is
    // "level-40", 45 % "level-50".
    return (reading.percent + 5) / 10 * 10;
}

std::string IconNameOf(const PowerReading& reading) {
    if (!reading.hasBattery) return "ac-adapter-symbolic";
    if (reading.state == BatteryState::Full) return "battery-full-charged-symbolic";
    const bool charging = reading.state == BatteryState::Charging || reading.state == BatteryState::PendingCharge;
    // A pending charge takes the charging picture too: 44 % in that state gives
    // "battery-level-40-charging-symbolic".
    return "battery-level-" + std::to_string(LevelStepOf(reading)) + (charging ? "-charging" : "") + "-symbolic";
}

std::string LevelText(const PowerReading& reading) {
    // The empty text makes the painter's DrawTextAt leave its x position unchanged, gap included.
    if (!reading.hasBattery) return {};
    return std::to_string(reading.percent) + " %";
}

namespace {

std::string HoursAndMinutes(long minutes) {
    char text[24];
    // Minutes are padded to two digits: 125 gives "2:05" and 45 gives "0:45".
    std::snprintf(text, sizeof text, "%ld:%02ld", minutes / 60, minutes % 60);
    return text;
}

}  // namespace

std::string StatusText(const PowerReading& reading) {
    if (!reading.hasBattery) return "AC power";
    // Zero means the time is not known, so the state is then told without one.
    const bool timed = reading.minutesLeft > 0;
    switch (reading.state) {
        case BatteryState::Charging:
            return timed ? "charging, " + HoursAndMinutes(reading.minutesLeft) + " to full" : "charging";
        case BatteryState::Discharging:
            return timed ? HoursAndMinutes(reading.minutesLeft) + " to empty" : "on battery";
        case BatteryState::Full:
            return "fully charged";
        case BatteryState::Empty:
            return "empty";
        case BatteryState::PendingCharge:
            return "plugged in, not charging";
        case BatteryState::PendingDischarge:
            return "waiting to discharge";
        case BatteryState::Unknown:
            break;
    }
    return "battery";
}

}  // namespace power
