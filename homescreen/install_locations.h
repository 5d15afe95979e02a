// Where an installed homescreen finds its own files and the user's.
#pragma once

#include <string>
#include <vector>

namespace homescreen {

// The layout used when none is named: $XDG_CONFIG_HOME/homescreen/layout.xml.
std::string DefaultLayoutPath();

// The colour scheme file `init` writes beside the default layout.
std::string DefaultSchemePath();

// The plug-in modules that came with this program: those of the installed
// tree (lib/homescreen beside bin/), else those beside the program (a build
// folder). Empty when neither has them.
std::vector<std::string> InstalledModules();

// show's window module: beside the platform library the program runs with
// (lib/homescreen of the installed tree, or the build folder).
std::string WindowModulePath();

// show --desktop's module, in the same folder.
std::string DesktopModulePath();

}  // namespace homescreen
