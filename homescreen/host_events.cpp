#include "homescreen/host_events.h"

namespace homescreen {

HRESULT HostSite::QueryInterface(REFIID riid, void** ppv) {
    return hs::FindInterface(riid, ppv, {{IID_IUnknown, this}, {IID_IHomeScreenSite, this}});
}

HRESULT HostSite::RequestRepaint(PluginId id, DWORD flags) {
    HostEvent e;
    e.kind = HostEvent::kRepaint;
    e.id = id;
    e.flags = flags;
    m_queue->Push(e);
    return S_OK;
}

}  // namespace homescreen
