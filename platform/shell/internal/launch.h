// How the shell starts what it opens: programs with their output kept away
// from the host's own, desktop entries the way desktop environments start
// them, and command lines split into words without a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/shell/shell.h"

namespace hs {

// The file that programs started by the shell write their output to:
// $XDG_STATE_HOME/homescreen/programs.log ($HOME/.local/state/... when unset).
std::string ProgramLogPath();

// Starts the program with exactly these arguments, its standard input from
// /dev/null and its output appended to the program log; 0 on failure.
pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
                   bool searchPath);

// Whether the target names a desktop entry: a ".desktop" file by a path (a
// name with a slash), or the id of one in the XDG applications folders;
// also one whose program is not there, which then does not start.
bool IsDesktopEntry(const std::string& target);

// Starts the desktop entry's application from its Exec line, or asks the
// session bus to when the entry is D-Bus activatable; *pid is then 0, since
// no process of ours runs it. False with the reason when it does not start.
bool LaunchDesktopEntry(const std::string& target, pid_t* pid, std::string* reason);

// SplitCommandLine is in shell.h: the host splits its frame command too.

}  // namespace hs
