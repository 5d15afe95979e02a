#include "homescreen/widget_commands.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "homescreen/desktop_screens.h"
#include "homescreen/output_modules.h"

namespace homescreen {
namespace {

// The desktop's module, connected; null when it cannot be, said in one
// line after `what`.
std::unique_ptr<DesktopOutput> ConnectDesktop(const char* what) {
    std::string error;
    std::unique_ptr<DesktopOutput> desktop = LoadDesktop(&error);
    if (!desktop || !desktop->Connect(&error)) {
        std::fprintf(stderr, "homescreen: %s: %s\n", what, error.c_str());
        return nullptr;
    }
    return desktop;
}

// This program's file, which each screen's widget runs too.
std::string RunningProgram() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string("homescreen");
}

}  // namespace

int ListOutputs() {
    const std::unique_ptr<DesktopOutput> desktop = ConnectDesktop("cannot list the screens");
    if (!desktop) return 1;
    for (const DesktopScreen& s : desktop->Screens())
        std::printf("%s %dx%d+%d+%d scale %d\n", s.name.c_str(), s.width, s.height, s.x, s.y, s.scale);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int ShowOnEveryScreen(const Options& options) {
    // Blocked before the module starts any thread of its own, so that the
    // supervisor alone takes them, between two rounds.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, s);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const std::unique_ptr<DesktopOutput> desktop = ConnectDesktop("cannot open a window");
    if (!desktop) return 1;
    WidgetCommand command;
    command.program = RunningProgram();
    command.arguments.push_back("show");
    command.arguments.insert(command.arguments.end(), options.widgetArguments.begin(), options.widgetArguments.end());
    return FollowScreens(desktop.get(), command, stopSignals);
}

}  // namespace homescreen
