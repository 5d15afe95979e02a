// The program the starter layout's action key opens.
#pragma once

#include <string>

namespace homescreen {

// todoman's own form for a new task, in the system's terminal: todoman's
// listing ends at once, and a terminal would close with it.
inline constexpr const char kTodomanInATerminal[] = "x-terminal-emulator -e todo new -i";

// The desktop's task program through its desktop entry when one is
// installed (the first of a few known ones), else todoman in a terminal.
// kTodomanInATerminal also when neither is there: `check` then says what is
// missing, which no target the action key cannot start would.
std::string DefaultTaskTarget();

}  // namespace homescreen
