// Whether a plug-in module was built for an interface this host serves: read
// from the module before anything of it is called.
#pragma once

#include <string>

#include "host/interface_version.h"
#include "platform/base/types.h"

// What CoCreateInstance and CoGetClassObject give for a module built for an
// interface this host does not offer; LastClassLoadError says which.
#define HRESULT_PLUGIN_INTERFACE ((HRESULT)0x8007047E)

namespace hs {
// The interface version a module (a dlopen handle) was built against, packed
// as HOMESCREEN_INTERFACE_VERSION packs it; 1.0 for a module that does not say.
HS_EXPORT DWORD ModuleInterfaceVersion(void* module);
// Why a host that offers `offered` (this one's, unless told) refuses a
// module built for `built`, as the end of a line that names the module
// ("built for plug-in interface 2.0, ..."): the two versions and what to
// do. Empty when the host serves it.
HS_EXPORT std::string InterfaceRefusal(DWORD built, DWORD offered);
inline std::string InterfaceRefusal(DWORD built) { return InterfaceRefusal(built, HOMESCREEN_INTERFACE); }
// The same for a module that the loader would not open because it needs a
// later version of the platform library's symbols (a band that calls a
// function of a newer interface), from the loader's message; empty when the
// message says something else.
HS_EXPORT std::string LoaderInterfaceRefusal(const std::string& loaderMessage);

// A plug-in module opened as the host opens every one (dlopen, RTLD_NOW |
// RTLD_LOCAL, by the path given), and refused, closed again, when it was
// built for an interface this host does not serve: before any of its entry
// points is called.
struct OpenedModule {
    void* handle = nullptr;  // null when not opened or refused
    bool refused = false;    // `why` is then InterfaceRefusal's text
    std::string why;         // the loader's message or the refusal
};
// `askVersion` false opens a module of any version (to unregister it).
HS_EXPORT OpenedModule OpenPluginModule(const std::string& path, bool askVersion = true);
}  // namespace hs
