// `run` and `show`: the live home screen, its frames to a PNG file or a window.
#pragma once

#include <functional>
#include <memory>

#include "homescreen/frame_output.h"
#include "homescreen/options.h"

namespace homescreen {

// Runs until SIGINT or SIGTERM (or, in the window, Escape or closing it); 0
// on a clean stop, 1 when the first layout, the output or the window is
// unusable, or when the window's display goes away.
int RunLive(const Options& options);

// The same loop with its frames to an output of the caller's, made with the
// loop's queue (to end the loop from the output's side); it goes once the
// loop and every plug-in have ended.
using MakeFrameOutput = std::function<std::unique_ptr<FrameOutput>(HostEventQueue*)>;
int RunLiveInto(const Options& options, const MakeFrameOutput& make);

}  // namespace homescreen
