// `run`: the live home screen.
#pragma once

#include "homescreen/options.h"

namespace homescreen {

// Runs until SIGINT or SIGTERM; 0 on a clean stop, 1 when the first layout
// or the output is unusable.
int RunLive(const Options& options);

}  // namespace homescreen
