#include "homescreen/install_locations.h"

#include <unistd.h>

#include <filesystem>

#include "homescreen/desktop_output.h"
#include "homescreen/window_output.h"
#include "platform/kernel/files.h"

namespace homescreen {

std::string DefaultLayoutPath() { return hs::UserConfigFolder() + "/layout.xml"; }

std::string DefaultSchemePath() { return hs::UserConfigFolder() + "/scheme.xml"; }

namespace {

// Where the modules that came with the program may be: the installed tree's
// folder first, then the program's own.
std::vector<std::string> ModuleFolders() {
    const std::string program = hs::ProgramFolder();
    if (program.empty()) return {};
    return {std::filesystem::path(program + "/" HS_MODULES_FROM_PROGRAM).lexically_normal().string(), program};
}

}  // namespace

std::vector<std::string> InstalledModules() {
    static const char* const kModules[] = {"pennant.so", "gnomon.so", "power.so"};
    for (const std::string& folder : ModuleFolders()) {
        std::vector<std::string> found;
        for (const char* name : kModules) {
            const std::string path = folder + "/" + name;
            if (::access(path.c_str(), R_OK) == 0) found.push_back(path);
        }
        if (!found.empty()) return found;
    }
    return {};
}

namespace {

// A module of the host's beside the platform library.
std::string HostModulePath(const char* name) {
    for (const std::string& folder : ModuleFolders()) {
        if (::access((folder + "/libhsplatform.so").c_str(), F_OK) == 0) return folder + "/" + name;
    }
    // Left to the loader's search.
    return name;
}

}  // namespace

std::string WindowModulePath() { return HostModulePath(kWindowModule); }

std::string DesktopModulePath() { return HostModulePath(kDesktopModule); }

}  // namespace homescreen
