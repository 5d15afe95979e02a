/*
 * Decides whether a plug-in module fits the interface this host offers, and words the refusal when
 * it doesn't. OpenPluginModule meets a mismatch in two ways: the loader itself rejects the module,
 * and its message is searched for the version needed, or the module opens and is asked for its
 * version. Both ways end in InterfaceRefusal, where an empty string means served.
 */
#include "platform/com/plugin_interface.h"

#include <dlfcn.h>

#include <cstdio>

#include "host/interface_version.h"

namespace hs {
namespace {

using InterfaceFunction = DWORD (*)();

// The major version is the high 16 bits, the minor the low 16: 0x00010002 is 1.2.
DWORD MajorOf(DWORD version) { return version >> 16; }
DWORD MinorOf(DWORD version) { return version & 0xFFFFu; }

std::string VersionText(DWORD version) {
    return std::to_string(MajorOf(version)) + "." + std::to_string(MinorOf(version));
}

}  // namespace

DWORD ModuleInterfaceVersion(void* module) {
    auto said = module ? reinterpret_cast<InterfaceFunction>(dlsym(module, HOMESCREEN_INTERFACE_SYMBOL)) : nullptr;
    return said ? said() : HOMESCREEN_INTERFACE_VERSION(1, 0);
}

std::string InterfaceRefusal(DWORD built, DWORD offered) {
    const std::string versions =
        "built for plug-in interface " + VersionText(built) + ", this homescreen offers " + VersionText(offered);
    // Another major version may have moved anything the module relies on,
    // whichever of the two is the newer.
    if (MajorOf(built) != MajorOf(offered))
        return versions +
               ", another major version: rebuild the plug-in against this homescreen's kit "
               "(pkg-config homescreen-plugin-" +
               std::to_string(MajorOf(offered)) + ")";
    // A newer minor version may call what this host does not have.
    if (MinorOf(built) > MinorOf(offered))
        return versions + ": upgrade homescreen to one that offers " + VersionText(built) +
               ", or rebuild the plug-in against this homescreen's kit";
    // Same major and a minor no newer than the host's: a module built for 1.1 is served by a host
    // offering 1.3, but not the reverse.
    return {};
}

std::string LoaderInterfaceRefusal(const std::string& loaderMessage) {
    // "version `HOMESCREEN_1.1' not found (required by ...)"
    const std::string node = "version `HOMESCREEN_";
    const size_t at = loaderMessage.find(node);
    if (at == std::string::npos) return {};
    const size_t from = at + node.size();
    const size_t end = loaderMessage.find('\'', from);
    unsigned major = 0, minor = 0;
    char dot = 0;
    // Without a closing quote the rest of the message is taken.
    const std::string wanted = loaderMessage.substr(from, end == std::string::npos ? std::string::npos : end - from);
    // "1.1" gives 1, '.' and 1, three conversions. Each number must fit the 16 bits it is packed
    // into, or it would pass for another version.
    if (std::sscanf(wanted.c_str(), "%u%c%u", &major, &dot, &minor) != 3 || dot != '.' || major > 0xFFFF ||
        minor > 0xFFFF)
        return {};
    const std::string refusal = InterfaceRefusal(HOMESCREEN_INTERFACE_VERSION(major, minor));
    // A node this library has, yet not found, is not a matter of versions.
    return refusal.empty() ? std::string() : refusal + " (it needs the platform library's HOMESCREEN_" + wanted + ")";
}

OpenedModule OpenPluginModule(const std::string& path, bool askVersion) {
    OpenedModule opened;
    // RTLD_NOW resolves every symbol here, so a missing function fails the open rather than a
    // later call.
    opened.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!opened.handle) {
        // Read once and kept, since dlerror clears its message when read.
        const char* why = dlerror();
        opened.why = why ? why : "unknown reason";
        if (std::string refusal = LoaderInterfaceRefusal(opened.why); !refusal.empty()) {
            opened.refused = true;
            opened.why = refusal;
        }
        return opened;
    }
    if (!askVersion) return opened;
    if (std::string refusal = InterfaceRefusal(ModuleInterfaceVersion(opened.handle)); !refusal.empty()) {
        // The refusal is a string of the host's own, so it outlives the module. The handle is
        // nulled so that no caller uses or closes it again.
        dlclose(opened.handle);
        opened.handle = nullptr;
        opened.refused = true;
        opened.why = refusal;
    }
    return opened;
}

}  // namespace hs
