// `show`'s window, as the live loop sees it. The window (SDL2 and Xlib) is a
// module of its own, homescreen-window.so in the folder of the plug-ins, so
// that render, run and check never load the window system's libraries. The
// module reaches the host only through virtual calls and inline code of the
// host's headers (it is linked with no undefined symbol but libhsplatform's),
// and hands its window out through one C entry point.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "homescreen/frame_output.h"
#include "homescreen/options.h"

namespace homescreen {

// The one line for an X display whose connection broke.
inline void SayXDisplayWentAway() {
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "homescreen: the display %s went away\n", name ? name : "");
}

// Where nothing may go back into Xlib (its handler, or the toolkit's, would
// end the process in its own words): the one line, and the end.
[[noreturn]] inline void EndForBrokenXDisplay() {
    SayXDisplayWentAway();
    std::fflush(nullptr);
    _exit(1);
}

class WindowOutput : public FrameOutput {
public:
    // Connects to the display and makes the (still hidden) window; false
    // with the reason. From here a push onto the queue wakes the window.
    virtual bool Open(const Options& options, HostEventQueue* queue, std::string* error) = 0;
    // The display's width in layout pixels of the scale: the screen's width
    // with --fullscreen.
    virtual int FullscreenWidth(int scale) const = 0;
    // The scale factor of the display the window is on, 1 to 4.
    virtual int DisplayScale() const = 0;
};

// The module's file name, in the folder of the plug-ins and the platform
// library (install_locations.h).
inline constexpr char kWindowModule[] = "homescreen-window.so";
// Its entry point: a new window, not yet open; the caller owns it.
inline constexpr char kWindowFactory[] = "MakeWindowOutput";
using WindowFactory = WindowOutput* (*)();

}  // namespace homescreen
