// The machine's power as UPower tells it over the system bus: its display
// device (the one battery, or all of them taken together, that desktop
// shells show), watched on a thread of its own. Every reading goes to the
// owner's function on that thread: the first as soon as it is known (a bus
// that cannot be reached, no UPower on it, or the device's properties), then
// one for each change UPower signals. No call waits for the bus for long,
// and none is made on the owner's thread.
#pragma once

#include <functional>
#include <memory>

#include "platform/kernel/worker_thread.h"
#include "power_reading.h"

namespace power {

// How long the bus may take to accept us, and UPower to answer one call,
// before the band shows what it shows without a battery (a later answer
// still counts).
inline constexpr unsigned kBusConnectTimeoutMs = 2000;
inline constexpr int kBusCallTimeoutMs = 2000;

class UPowerWatch {
public:
    using Publish = std::function<void(const PowerReading&)>;

    UPowerWatch();
    ~UPowerWatch();
    UPowerWatch(const UPowerWatch&) = delete;
    UPowerWatch& operator=(const UPowerWatch&) = delete;

    // Starts the thread; false when it cannot be made (the owner then shows
    // what it shows without a battery).
    bool Start(Publish publish);
    // Cancels what is pending on the bus and waits for the thread's end.
    void Stop();

private:
    struct Loop;
    static DWORD ThreadProc(LPVOID self);

    std::unique_ptr<Loop> m_loop;
    // Last: it uses the loop until it has ended, so it stops first.
    hs::WorkerThread m_thread;
};

}  // namespace power
