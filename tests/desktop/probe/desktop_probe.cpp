// Drives the desktop module by itself, for looking at it by hand and from
// scripts: the screens it sees, and their changes as it reports them.
//   desktop_probe list            one line a screen: NAME WIDTHxHEIGHT+X+Y scale N
//   desktop_probe watch SECONDS   the list again after each change, until then
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "homescreen/desktop_output.h"

namespace {

void PrintScreens(homescreen::DesktopOutput* desktop) {
    for (const homescreen::DesktopScreen& s : desktop->Screens())
        std::printf("%s %dx%d%+d%+d scale %d\n", s.name.c_str(), s.width, s.height, s.x, s.y, s.scale);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if ((command != "list" && command != "watch") || (command == "watch" && argc < 3)) {
        std::fprintf(stderr, "usage: desktop_probe list | watch SECONDS\n");
        return 2;
    }
    const std::string path = std::string(HS_BIN_DIR) + "/" + homescreen::kDesktopModule;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto make =
        module ? reinterpret_cast<homescreen::DesktopFactory>(dlsym(module, homescreen::kDesktopFactory)) : nullptr;
    if (!make) {
        std::fprintf(stderr, "desktop_probe: %s\n", dlerror());
        return 1;
    }
    std::unique_ptr<homescreen::DesktopOutput> desktop(make());
    std::string error;
    if (!desktop->Connect(&error)) {
        std::fprintf(stderr, "desktop_probe: %s\n", error.c_str());
        return 1;
    }
    PrintScreens(desktop.get());
    if (command == "list") return 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
    while (desktop->WaitForScreenChange(end)) {
        std::printf("changed\n");
        PrintScreens(desktop.get());
    }
    return 0;
}
