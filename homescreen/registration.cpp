#include "homescreen/registration.h"

#include <dlfcn.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/com.h"

namespace homescreen {
namespace {

bool CallEntry(const std::string& given, bool unregister, std::string* file, std::string* error) {
    // The module records its own path through dladdr, so it is loaded by
    // its absolute path: a relative one would be wrong from any other
    // folder.
    char resolved[PATH_MAX];
    if (!realpath(given.c_str(), resolved)) {
        *file = given;
        *error = std::string("cannot open the module: ") + std::strerror(errno);
        return false;
    }
    *file = resolved;
    void* module = dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        *error = std::string("the module does not load: ") + (why ? why : "unknown reason");
        return false;
    }
    const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto entry = reinterpret_cast<DllRegisterServerFn>(dlsym(module, entryName));
    bool ok = false;
    if (!entry) {
        *error = std::string("not a plug-in module: it has no ") + entryName + " export";
    } else {
        const HRESULT hr = entry();
        ok = SUCCEEDED(hr);
        if (!ok) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s failed with 0x%08X", entryName, static_cast<unsigned>(hr));
            *error = buf;
        }
    }
    dlclose(module);
    return ok;
}

}  // namespace

int RegisterModules(const std::vector<std::string>& modules, bool unregister) {
    int status = 0;
    for (const std::string& m : modules) {
        std::string file, error;
        if (!CallEntry(m, unregister, &file, &error)) {
            std::fprintf(stderr, "homescreen: %s: %s\n", file.c_str(), error.c_str());
            status = 1;
        }
    }
    return status;
}

}  // namespace homescreen
