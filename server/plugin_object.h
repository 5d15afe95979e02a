// What the two plug-in objects share: the plug-in interface, the
// persistence interface and the layout check on one reference count, the interface table they
// answer with, and the module's count for as long as the object lives.
#pragma once

#include "host/home_screen.h"
#include "platform/com/com_object.h"
#include "server/server_frame.h"

template <class Derived>
class PluginObject : public hs::ComObject<Derived, IHomeScreenPlugin, IPersistStream, IHomeScreenLayoutCheck> {
public:
    // IUnknown, shared by both tables.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        IHomeScreenPlugin* plugin = this;
        IPersistStream* persist = this;
        IHomeScreenLayoutCheck* check = this;
        return hs::FindInterface(riid, ppv,
                                 {{IID_IUnknown, plugin},
                                  {IID_IObjectWithSite, plugin},
                                  {IID_IHomeScreenPlugin, plugin},
                                  {IID_IPersist, persist},
                                  {IID_IPersistStream, persist},
                                  {IID_IHomeScreenLayoutCheck, check}});
    }

protected:
    PluginObject() = default;
    ~PluginObject() = default;

private:
    // A base's member goes after every member of the object, its thread
    // included, so the module cannot be unloaded while any of it remains.
    ModuleReference m_moduleReference;
};
