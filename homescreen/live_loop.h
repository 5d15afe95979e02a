// `run` and `show`: the live home screen, its frames to a PNG file or a window.
#pragma once

#include "homescreen/options.h"

namespace homescreen {

// Runs until SIGINT or SIGTERM (or, in the window, Escape or closing it); 0
// on a clean stop, 1 when the first layout, the output or the window is
// unusable, or when the window's display goes away.
int RunLive(const Options& options);

}  // namespace homescreen
