// The host's side of the plug-in contract as tests, fuzz targets and
// benchmarks stand in for it: a site that accepts repaint requests and counts
// them. Header-only, so that programs without the test framework use it too.
#pragma once

#include <atomic>

#include "host/home_screen.h"
#include "platform/com/com_object.h"

namespace hs_test {

// Lives in its owner's storage: the last Release frees nothing, and
// References() shows whether every reference the plug-in took was given back.
// Requests may come from a plug-in's own threads.
class RecordingSite final : public hs::ComObject<RecordingSite, IHomeScreenSite> {
public:
    RecordingSite() = default;
    // Requests naming `id` with `flags` count as `matching`, all others as
    // `others`.
    RecordingSite(PluginId id, DWORD flags) : m_expectedId(id), m_expectedFlags(flags) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return hs::FindInterface(riid, ppv, {{IID_IUnknown, this}, {IID_IHomeScreenSite, this}});
    }
    HRESULT RequestRepaint(PluginId id, DWORD flags) override {
        lastId = id;
        lastFlags = flags;
        ++(id == m_expectedId && flags == m_expectedFlags ? matching : others);
        ++requests;
        return S_OK;
    }
    void OnFinalRelease() {}

    std::atomic<int> requests{0};
    std::atomic<int> matching{0};
    std::atomic<int> others{0};
    std::atomic<PluginId> lastId{0};
    std::atomic<DWORD> lastFlags{0};

private:
    PluginId m_expectedId = 0;
    DWORD m_expectedFlags = 0;
};

}  // namespace hs_test
