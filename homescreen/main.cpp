// homescreen: registers plug-ins, paints the home screen once to PNG, or
// runs it live, to a PNG or in a window, or prints its fields for a bar.
#include <cstdio>
#include <string>

#include "homescreen/build_tree.h"
#include "homescreen/init_command.h"
#include "homescreen/layout_check.h"
#include "homescreen/live_loop.h"
#include "homescreen/options.h"
#include "homescreen/registration.h"
#include "homescreen/render_command.h"
#include "homescreen/status_command.h"
#include "homescreen/widget_commands.h"
#include "platform/kernel/files.h"

int main(int argc, char** argv) {
    homescreen::Options options;
    std::string error;
    if (!homescreen::ParseCommandLine(argc, argv, &options, &error)) {
        // Without a command the usage is the answer; a mistake in one word
        // is one line that names it.
        if (argc < 2) std::fprintf(stderr, "homescreen: %s\n%s", error.c_str(), homescreen::UsageText());
        else std::fprintf(stderr, "homescreen: %s (homescreen --help shows the usage)\n", error.c_str());
        return 2;
    }
    // A stop by signal leaves no temporary file behind (run takes these
    // signals itself and ends cleanly).
    hs::InstallTemporaryFileCleanup();
    homescreen::UseBuildTreeDefaults(options.command);
    switch (options.command) {
        case homescreen::Command::kHelp: {
            // In one write, as a pipe's reader takes it: `homescreen --help |
            // grep -q word` may close the pipe as soon as it has seen its word,
            // and a second write would end the program by SIGPIPE.
            static char whole[1 << 16];
            std::setvbuf(stdout, whole, _IOFBF, sizeof whole);
            std::fputs(homescreen::UsageText(), stdout);
            std::fflush(stdout);
            return 0;
        }
        case homescreen::Command::kVersion: std::puts("homescreen " HS_VERSION); return 0;
        case homescreen::Command::kInit: return homescreen::InitUserFiles();
        case homescreen::Command::kRegister: return homescreen::RegisterModules(options.modules, false);
        case homescreen::Command::kUnregister: return homescreen::RegisterModules(options.modules, true);
        case homescreen::Command::kScheme: return homescreen::SetColorScheme(options.scheme);
        case homescreen::Command::kRender: return homescreen::RenderOnce(options);
        case homescreen::Command::kRun:
            return homescreen::RunLive(options);
        case homescreen::Command::kShow:
            if (options.listOutputs) return homescreen::ListOutputs();
            if (options.desktop && options.screen == "all") return homescreen::ShowOnEveryScreen(options);
            return homescreen::RunLive(options);
        case homescreen::Command::kCheck: return homescreen::CheckCommand(options);
        case homescreen::Command::kStatus: return homescreen::StatusCommand(options);
    }
    return 2;
}
