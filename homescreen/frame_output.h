// Where the live loop's frames go: a PNG file (`run`), a window (`show`), or
// the bands' fields as lines of text (`status --follow`).
// The loop is the same for both; an output shows what was painted and, for a
// window, brings the user's input along with the queue's events.
#pragma once

#include <chrono>
#include <vector>

#include "homescreen/home_screen.h"
#include "homescreen/host_events.h"

namespace homescreen {

class FrameOutput {
public:
    virtual ~FrameOutput() = default;
    // A whole new picture: the first, a reloaded layout, a new width. False
    // (reported) when it cannot be shown.
    virtual bool ShowWhole(const HomeScreen& screen) = 0;
    // Only these rectangles were painted again. False when the frame could
    // not be shown: the next repaint is shown, changed or not.
    virtual bool ShowPainted(const HomeScreen& screen, const std::vector<RECT>& painted) = 0;
    // After every paint and every new picture, whether its pixels changed or
    // not: an output that shows what the bands hold rather than how it
    // looks (status's fields) looks here.
    virtual void Repainted(const HomeScreen&) {}
    // The next event, waiting until the deadline at most (a deadline in the
    // past only looks); false when none came.
    virtual bool NextEvent(HostEventQueue* queue, std::chrono::steady_clock::time_point deadline,
                           HostEvent* event) = 0;
};

}  // namespace homescreen
