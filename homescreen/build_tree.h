// A host run from its build tree, with nothing set, shows the example as the
// README has it: the example pictures and a registry of the build tree's own,
// with the build's plug-ins registered in it. The build writes what those are
// into a file beside its programs, which an installed tree does not have.
#pragma once

#include "homescreen/options.h"

namespace homescreen {

// When the program runs from a build tree: without HOMESCREEN_DATA, the
// example's data folder goes last in XDG_DATA_DIRS; without
// HOMESCREEN_REGISTRY, the build tree's registry is used, with the build's
// plug-ins registered in it for a command that reads a layout. Nothing
// elsewhere.
void UseBuildTreeDefaults(Command command);

}  // namespace homescreen
