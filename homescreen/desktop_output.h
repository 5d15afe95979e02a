// `show --desktop`'s frames: the home screen as a desktop widget, below the
// windows (or above them, as asked), on every workspace, outside the task
// bar, the switcher and the pager. On Wayland a layer-shell surface, on X11
// an EWMH desktop or dock window placed on one XRandR screen; where neither
// can be had (a compositor without the layer shell) an ordinary window, and
// one line saying why. The module is homescreen-desktop.so, in the folder of
// the plug-ins, loaded by `show --desktop` and `show --list-outputs` alone,
// so that nothing else loads GTK; like the window module it reaches the host
// only through virtual calls and inline code of the host's headers.
//
// One widget shows one screen at that screen's scale; `--output all` runs one
// widget process per screen (desktop_screens.h), so that every widget is
// drawn at its own screen's scale.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "homescreen/window_output.h"

namespace homescreen {

// A screen as the desktop reports it, in its logical pixels (the layout's).
struct DesktopScreen {
    std::string name;  // the connector's name: HEADLESS-1, DP-2, eDP-1, VNC-0 ...
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int scale = 1;  // device pixels per logical pixel
};

class DesktopOutput : public WindowOutput {
public:
    // Connects to the display without showing anything (for --list-outputs
    // and for watching the screens); false with the reason. Open connects
    // by itself when this was not called.
    virtual bool Connect(std::string* error) = 0;
    // The screens there now, in the desktop's order.
    virtual std::vector<DesktopScreen> Screens() = 0;
    // Handles the display's events until the deadline; true as soon as a
    // screen came, went or changed its scale or size.
    virtual bool WaitForScreenChange(std::chrono::steady_clock::time_point deadline) = 0;
};

inline constexpr char kDesktopModule[] = "homescreen-desktop.so";
inline constexpr char kDesktopFactory[] = "MakeDesktopOutput";
using DesktopFactory = DesktopOutput* (*)();

}  // namespace homescreen
