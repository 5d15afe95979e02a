// The power band's check of a home screen layout, over any text: every band
// checked, every finding placed in the text.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "power_plugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::DriveLayoutCheck(CLSID_PowerPlugin, data, size);
    return 0;
}
