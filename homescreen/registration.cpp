#include "homescreen/registration.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "homescreen/install_locations.h"
#include "platform/base/wide_string.h"
#include "platform/kernel/files.h"
#include "platform/com/com.h"
#include "platform/com/plugin_interface.h"
#include "platform/registry/registry.h"

namespace homescreen {
namespace {

// What a failed entry point said, in words where the code has them. When
// it is the registry that refused, its own line (the file and the system's
// reason) comes before this one.
std::string EntryFailure(const char* entryName, HRESULT hr) {
    switch (hr) {
        case E_FAIL: return std::string("its ") + entryName + " failed";
        case E_ACCESSDENIED: return std::string("its ") + entryName + " was denied access";
        case E_OUTOFMEMORY: return std::string("its ") + entryName + " ran out of memory";
        default: break;
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "its %s failed with 0x%08X", entryName, static_cast<unsigned>(hr));
    return buf;
}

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
    // dlopen would wait for good on a FIFO.
    if (std::string why = hs::NotRegularFileReason(resolved); !why.empty()) {
        *error = "cannot open the module: it is " + why;
        return false;
    }
    // A plug-in this host would refuse to show is not registered either;
    // one registered before may still be unregistered, if it loads.
    const hs::OpenedModule opened = hs::OpenPluginModule(resolved, !unregister);
    if (!opened.handle) {
        *error = opened.refused ? std::string(unregister ? "not unregistered: " : "not registered: ") + opened.why
                                : "the module does not load: " + opened.why;
        return false;
    }
    void* module = opened.handle;
    const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto entry = reinterpret_cast<DllRegisterServerFn>(dlsym(module, entryName));
    bool ok = false;
    if (!entry) {
        *error = std::string("not a plug-in module: it has no ") + entryName + " export";
    } else {
        const HRESULT hr = entry();
        ok = SUCCEEDED(hr);
        if (!ok)
            *error = std::string(unregister ? "not unregistered: " : "not registered: ") + EntryFailure(entryName, hr);
    }
    dlclose(module);
    return ok;
}

}  // namespace

bool RegistryIsDamaged() {
    hs::RegistryKey key;
    return RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel", 0, KEY_READ, key.Out()) == ERROR_BADDB;
}

int RegisterModules(const std::vector<std::string>& named, bool unregister) {
    // With no module named, the ones installed with this program; they are
    // listed, since the user did not name them.
    const bool installed = named.empty();
    const std::vector<std::string> modules = installed ? InstalledModules() : named;
    if (modules.empty()) {
        std::fprintf(stderr, "homescreen: %s: no installed plug-in modules found; name them: homescreen %s MODULE...\n",
                     (hs::ProgramFolder() + "/" HS_MODULES_FROM_PROGRAM).c_str(), unregister ? "unregister" : "register");
        return 1;
    }
    // The registry says itself that it is damaged, with the way out; each
    // module's failure on it would only add an error code that says less.
    if (RegistryIsDamaged()) return 1;
    int status = 0;
    for (const std::string& m : modules) {
        std::string file, error;
        if (!CallEntry(m, unregister, &file, &error)) {
            std::fprintf(stderr, "homescreen: %s: %s\n", file.c_str(), error.c_str());
            status = 1;
        } else if (installed) {
            std::printf("%s %s\n", unregister ? "unregistered" : "registered", file.c_str());
        }
    }
    return status;
}

bool ColorSchemeNamed() {
    hs::RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Home", 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return false;
    DWORD type = 0, bytes = 0;
    return RegQueryValueExW(key.Get(), u"ColorScheme", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS;
}

int SetColorScheme(const std::string& file) {
    if (RegistryIsDamaged()) return 1;
    hs::RegistryKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Home", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(),
                        nullptr) != ERROR_SUCCESS) {
        std::fprintf(stderr, "homescreen: %s: cannot write the registry\n", hs::RegistryFilePath().c_str());
        return 1;
    }
    LONG rc = ERROR_SUCCESS;
    if (file == "--none") {
        rc = RegDeleteValueW(key.Get(), u"ColorScheme");
        if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
    } else {
        char resolved[PATH_MAX];
        if (!realpath(file.c_str(), resolved)) {
            std::fprintf(stderr, "homescreen: %s: cannot use the scheme file: %s\n", file.c_str(),
                         std::strerror(errno));
            return 1;
        }
        // The plug-ins read it on every load: a FIFO or a device there would
        // hold them, a folder has no colours.
        struct stat st {};
        if (stat(resolved, &st) == 0 && !S_ISREG(st.st_mode)) {
            std::fprintf(stderr, "homescreen: %s: cannot use the scheme file: it is %s, not a regular file\n",
                         file.c_str(), hs::FileKindName(st.st_mode));
            return 1;
        }
        const std::u16string path = hs::PlatformPath(resolved);
        if (path.size() > kMaxSchemePathChars) {
            std::fprintf(stderr, "homescreen: %s: the path is longer than the 127 characters the plug-ins read\n",
                         resolved);
            return 1;
        }
        rc = RegSetValueExW(key.Get(), u"ColorScheme", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                            static_cast<DWORD>((path.size() + 1) * sizeof(WCHAR)));
    }
    if (rc != ERROR_SUCCESS) {
        std::fprintf(stderr, "homescreen: %s: cannot write the registry (error %ld)\n", hs::RegistryFilePath().c_str(),
                     static_cast<long>(rc));
        return 1;
    }
    return 0;
}

}  // namespace homescreen
