// `show`'s frames: a window (SDL2 on X11 or Wayland, or the whole screen of
// the console through KMS/DRM) that shows the screen surface pixel for pixel
// and turns keys, clicks and resizes into host events. On a scaled screen the
// window holds the surface's device pixels, and the points and widths it
// reports are layout pixels; without --scale it follows its display's scale.
#pragma once

#include <SDL2/SDL.h>

#include <deque>
#include <string>

#include "homescreen/window_output.h"

namespace homescreen {

class ScreenWindow final : public WindowOutput {
public:
    ScreenWindow() = default;
    ~ScreenWindow() override;
    ScreenWindow(const ScreenWindow&) = delete;
    ScreenWindow& operator=(const ScreenWindow&) = delete;

    // False with SDL's reason.
    bool Open(const Options& options, HostEventQueue* queue, std::string* error) override;
    int FullscreenWidth(int scale) const override;
    // The display's dots per inch (as SDL reports them) over the 96 a layout
    // pixel is drawn for, rounded; 1 when SDL reports none.
    int DisplayScale() const override;

    bool ShowWhole(const HomeScreen& screen) override;
    bool ShowPainted(const HomeScreen& screen, const std::vector<RECT>& painted) override;
    bool NextEvent(HostEventQueue* queue, std::chrono::steady_clock::time_point deadline, HostEvent* event) override;

private:
    bool ShowWholeNow(const HomeScreen& screen);
    void Translate(const SDL_Event& event);
    bool Copy(const HomeScreen& screen, const RECT& rect);
    void CheckDisplay();
    void FollowDisplay();

    Options m_options;
    HostEventQueue* m_queue = nullptr;
    SDL_Window* m_window = nullptr;
    SDL_Surface* m_staging = nullptr;  // the screen surface's pixels as 0x00RRGGBB
    std::vector<SDL_Rect> m_rects;     // the bands of the frame being shown
    Uint32 m_wakeEvent = 0;
    int m_displayWidth = 0;  // device pixels
    // Whether a screen wider than the widest home screen was said: once a run.
    mutable bool m_toldWidthLimit = false;
    int m_width = 0;   // the screen surface's device size and scale as last shown
    int m_height = 0;
    int m_scale = 1;
    bool m_shown = false;
    bool m_displayLost = false;
    std::deque<HostEvent> m_input;
};

}  // namespace homescreen
