// `init`: the user's starter layout and scheme, and what else the default
// layout needs to render.
#pragma once

namespace homescreen {

// Writes the starter layout and scheme into $XDG_CONFIG_HOME/homescreen,
// makes the task store's folder, registers the installed plug-ins and names
// the scheme in the registry when none is named; says where each is. An
// existing layout is left alone and nothing is changed (status 1). 0 when
// everything is in place, 1 otherwise with a line on stderr.
int InitUserFiles();

}  // namespace homescreen
