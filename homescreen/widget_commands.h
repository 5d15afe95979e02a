// The commands of show --desktop that show no home screen themselves.
#pragma once

#include "homescreen/options.h"

namespace homescreen {

// show --list-outputs: one line per screen, NAME WIDTHxHEIGHT+X+Y scale N;
// 1 with one line when there is no display.
int ListOutputs();

// show --desktop --output all: a widget process on each screen
// (desktop_screens.h), until SIGINT, SIGTERM or SIGHUP; 0 then, 1 when
// there is no display.
int ShowOnEveryScreen(const Options& options);

}  // namespace homescreen
