// The clock band's check of a home screen layout, over any text: every band
// checked, every finding placed in the text.
#include <cstddef>
#include <cstdint>

#include "clock/clock_plugin.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::DriveLayoutCheck(CLSID_GnomonPlugin, data, size);
    return 0;
}
