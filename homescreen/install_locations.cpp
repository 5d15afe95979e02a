/*
 * Builds the default paths in the user's configuration folder and finds the plug-in modules
 * relative to the running program.
 */
#include "homescreen/install_locations.h"

#include <unistd.h>

#include "platform/kernel/files.h"

namespace homescreen {

std::string DefaultLayoutPath() { return hs::UserConfigFolder() + "/layout.xml"; }

std::string DefaultSchemePath() { return hs::UserConfigFolder() + "/scheme.xml"; }

std::vector<std::string> InstalledModules() {
    static const char* const kModules[] = {"pennant.so", "gnomon.so"};
    const std::string program = hs::ProgramFolder();
    if (program.empty()) return {};
    for (const std::string& folder : {program + "/" HS_MODULES_FROM_PROGRAM, program}) {
        std::vector<std::string> found;
        for (const char* name : kModules) {
            const std::string path = folder + "/" + name;
            if (::access(path.c_str(), R_OK) == 0) found.push_back(path);
        }
        // The first folder with at least one readable module wins and the two are never mixed:
        // gnomon.so alone in the installed tree hides a pennant.so beside the program.
        if (!found.empty()) return found;
    }
    return {};
}

}  // namespace homescreen
