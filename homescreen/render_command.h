// `render`: paint the home screen once.
#pragma once

#include "homescreen/options.h"

namespace homescreen {

// Exit codes: 0 done; 1 nothing written (bad layout, output, store or
// clock); 3 written, but one or more bands failed and were left out.
int RenderOnce(const Options& options);

}  // namespace homescreen
