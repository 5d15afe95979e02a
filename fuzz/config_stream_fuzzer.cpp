// The tasks plug-in's configuration stream as the host hands it back: Load,
// then everything the host does with the band, then a second object loaded
// from what the first one saved, which must load as the first did and ask
// for the same height.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "tasks/tasks_plugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::Scratch();
    HRESULT loaded = S_OK;
    IHomeScreenPlugin* plugin = hs_fuzz::LoadedFromStream(CLSID_TasksPlugin, data, size, &loaded);
    if (!plugin) return 0;
    hs_fuzz::DriveLoadedPlugin(plugin);

    IPersistStream* persist = hs_fuzz::PersistOf(plugin);
    if (loaded == S_OK) {
        IStream* saved = hs_fuzz::StreamOver(nullptr, 0);
        if (persist->Save(saved, TRUE) == S_OK) {
            hs_fuzz::Rewind(saved);
            IHomeScreenPlugin* again = hs_fuzz::CreatePlugin(CLSID_TasksPlugin);
            if (IPersistStream* againPersist = again ? hs_fuzz::PersistOf(again) : nullptr) {
                HRESULT reloaded = againPersist->Load(saved);
                againPersist->Release();
                LONG height = 0, againHeight = 0;
                plugin->GetHeight(&height);
                again->GetHeight(&againHeight);
                if (reloaded != S_OK || height != againHeight) abort();  // a saved stream that does not load back
            }
            hs_fuzz::ReleasePlugin(again);
        }
        saved->Release();
    }
    persist->Release();
    hs_fuzz::ReleasePlugin(plugin);
    return 0;
}
