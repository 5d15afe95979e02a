// A system bus of the test's own with UPower's mock on it (python-dbusmock's
// upower template): DBUS_SYSTEM_BUS_ADDRESS names the bus while the object
// lives, so the hosts a test starts find this UPower and no other.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace power_test {

// The display device as UPower describes it.
struct DisplayDevice {
    unsigned kind = 0;   // 2: a battery; 0: none
    unsigned state = 0;  // 1 charging, 2 discharging, 4 full
    double percent = 0;
    long long secondsToEmpty = 0;
    long long secondsToFull = 0;
    bool present = false;
};

class PrivateSystemBus {
public:
    // withUPower false: a bus on which nothing answers for UPower.
    explicit PrivateSystemBus(bool withUPower = true);
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    // Empty when the bus (and the mock) run; else what went wrong.
    const std::string& Trouble() const { return m_trouble; }
    // Sets every property of the display device (each one signalled).
    bool SetDisplayDevice(const DisplayDevice& device);
    // Sets one of its properties, as UPower does when the level moves.
    bool SetPercentage(double percent);

private:
    bool Call(const std::vector<std::string>& arguments);

    std::string m_dir, m_trouble, m_savedAddress;
    bool m_hadAddress = false;
    pid_t m_bus = -1, m_mock = -1;
};

}  // namespace power_test
