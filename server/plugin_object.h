// What the two plug-in objects share: the plug-in interface, the
// persistence interface and the layout check on one reference count, the interface table they
// answer with, and the module's count for as long as the object lives.
// `Optional` are the further interfaces of the host contract that one
// plug-in offers; the object answers them through FindOptionalInterface.
#pragma once

#include "host/home_screen.h"
#include "platform/com/com_object.h"
#include "server/server_frame.h"

template <class Derived, class... Optional>
class PluginObject
    : public hs::ComObject<Derived, IHomeScreenPlugin, IPersistStream, IHomeScreenLayoutCheck, Optional...> {
public:
    // IUnknown, shared by every table.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        IHomeScreenPlugin* plugin = this;
        IPersistStream* persist = this;
        IHomeScreenLayoutCheck* check = this;
        const HRESULT hr = hs::FindInterface(riid, ppv,
                                             {{IID_IUnknown, plugin},
                                              {IID_IObjectWithSite, plugin},
                                              {IID_IHomeScreenPlugin, plugin},
                                              {IID_IPersist, persist},
                                              {IID_IPersistStream, persist},
                                              {IID_IHomeScreenLayoutCheck, check}});
        if (hr != E_NOINTERFACE) return hr;
        return static_cast<Derived*>(this)->FindOptionalInterface(riid, ppv);
    }

protected:
    PluginObject() = default;
    ~PluginObject() = default;

    // The table of a plug-in that offers no optional interface.
    HRESULT FindOptionalInterface(REFIID, void** ppv) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

private:
    // A base's member goes after every member of the object, its thread
    // included, so the module cannot be unloaded while any of it remains.
    ModuleReference m_moduleReference;
};
