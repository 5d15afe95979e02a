// The clock's settings elements and attributes, in a home screen layout: Initialize,
// Save, Load into a second object, then everything the host does with the
// band, painting included.
#include <cstddef>
#include <cstdint>

#include "clock/clock_plugin.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::DriveLayoutInput(CLSID_GnomonPlugin, data, size);
    return 0;
}
