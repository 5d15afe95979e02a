// The power band's attributes, in a home screen layout: Initialize, Save,
// Load into a second object, then everything the host does with the band,
// painting included.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "power_plugin.h"

// The band's watch must fail at once, never reach the machine's own bus.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/homescreen-fuzz-bus", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::DriveLayoutInput(CLSID_PowerPlugin, data, size);
    return 0;
}
