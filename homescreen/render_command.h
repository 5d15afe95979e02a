// `render` (paint once) and `run` (the live home screen).
#pragma once

#include "homescreen/options.h"

namespace homescreen {

// Exit codes: 0 done; 1 nothing written (bad layout, output, store or
// clock); 3 written, but one or more bands failed and were left out.
int RenderOnce(const Options& options);
// Runs until SIGINT or SIGTERM; 0 on a clean stop, 1 when the first layout
// or the output is unusable.
int RunLive(const Options& options);

}  // namespace homescreen
