#include "homescreen/build_tree.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "homescreen/install_locations.h"
#include "homescreen/registration.h"
#include "platform/kernel/files.h"

namespace homescreen {
namespace {

// The build writes a few short lines; anything longer is not its file.
constexpr size_t kMaxBuildTreeFileBytes = 16 * 1024;

// The value of `key=` in the build tree's file, or empty.
std::string BuildTreeSetting(const std::string& text, const std::string& key) {
    const std::string prefix = key + "=";
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, prefix.size(), prefix) == 0) return text.substr(at + prefix.size(), end - at - prefix.size());
        at = end + 1;
    }
    return {};
}

std::string ReadBuildTreeFile() {
    const std::string program = hs::ProgramFolder();
    if (program.empty()) return {};
    std::string why;
    hs::OwnedStream in{hs::OpenRegularStream(program + "/homescreen-build-tree", &why)};
    if (!in) return {};
    std::string text(kMaxBuildTreeFileBytes, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), in.Get()));
    return text;
}

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

bool ReadsALayout(Command command) {
    return command == Command::kRender || command == Command::kRun || command == Command::kShow ||
           command == Command::kCheck || command == Command::kStatus;
}

}  // namespace

void UseBuildTreeDefaults(Command command) {
    const std::string text = ReadBuildTreeFile();
    if (text.empty()) return;
    // The example's pictures come last among the data folders: the user's
    // own and the machine's, when there are any, still come first, and the
    // default task store stays the user's.
    const std::string data = BuildTreeSetting(text, "data");
    if (!IsSet("HOMESCREEN_DATA") && !data.empty()) {
        const std::string dirs = IsSet("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "/usr/local/share:/usr/share";
        setenv("XDG_DATA_DIRS", (dirs + ":" + data).c_str(), 1);
    }
    const std::string registry = BuildTreeSetting(text, "registry");
    if (IsSet("HOMESCREEN_REGISTRY") || registry.empty()) return;
    setenv("HOMESCREEN_REGISTRY", registry.c_str(), 1);
    // Registered on every start: a rebuilt or moved build tree is always
    // the one that runs. Failures say so themselves.
    // Named, the modules are registered without a line each on stdout,
    // which may be carrying a picture.
    const std::vector<std::string> modules = InstalledModules();
    if (ReadsALayout(command) && !modules.empty()) RegisterModules(modules, false);
}

}  // namespace homescreen
