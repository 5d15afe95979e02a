// homescreen: registers plug-ins, paints the home screen once to PNG, or
// runs it live.
#include <cstdio>
#include <string>

#include "homescreen/init_command.h"
#include "homescreen/options.h"
#include "homescreen/registration.h"
#include "homescreen/live_loop.h"
#include "homescreen/render_command.h"

int main(int argc, char** argv) {
    homescreen::Options options;
    std::string error;
    if (!homescreen::ParseCommandLine(argc, argv, &options, &error)) {
        std::fprintf(stderr, "homescreen: %s\n%s", error.c_str(), homescreen::UsageText());
        return 2;
    }
    switch (options.command) {
        case homescreen::Command::kHelp: std::fputs(homescreen::UsageText(), stdout); return 0;
        case homescreen::Command::kVersion: std::puts("homescreen " HS_VERSION); return 0;
        case homescreen::Command::kInit: return homescreen::InitUserFiles();
        case homescreen::Command::kRegister: return homescreen::RegisterModules(options.modules, false);
        case homescreen::Command::kUnregister: return homescreen::RegisterModules(options.modules, true);
        case homescreen::Command::kScheme: return homescreen::SetColorScheme(options.scheme);
        case homescreen::Command::kRender: return homescreen::RenderOnce(options);
        case homescreen::Command::kRun: return homescreen::RunLive(options);
    }
    return 2;
}
