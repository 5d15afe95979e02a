// The clock's settings stream as the host hands it back: Load, then
// everything the host does with the band, which paints with what was read.
#include <cstddef>
#include <cstdint>

#include "clock/clock_plugin.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::Scratch();
    HRESULT loaded = S_OK;
    IHomeScreenPlugin* plugin = hs_fuzz::LoadedFromStream(CLSID_GnomonPlugin, data, size, &loaded);
    if (!plugin) return 0;
    hs_fuzz::DriveLoadedPlugin(plugin);
    hs_fuzz::ReleasePlugin(plugin);
    return 0;
}
