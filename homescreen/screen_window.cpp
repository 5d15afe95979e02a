#include "homescreen/screen_window.h"

#include <SDL2/SDL_syswm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "homescreen/display_guard.h"
#include "platform/gdi/gdi_host.h"

namespace homescreen {
namespace {

using Clock = std::chrono::steady_clock;

// The host's screen is at most this wide (as --width), in layout pixels.
constexpr int kMaxWidth = 4096;
constexpr int kMaxScale = 4;
// The tallest window asked for: a screen's bitmap is at most this high too.
constexpr int kMaxWindowHeight = 16384;

// Set when Xlib finds the connection to the X server gone. Xlib would end
// the process there and then; with this the loop ends it cleanly instead.
// Each SDL call that may talk to the display once the window is up is
// guarded (display_guard.h): nothing goes back into Xlib after the break,
// where it would wait for an answer that cannot come, or abort reading one
// that is not there.
std::atomic<bool> g_displayGone{false};

#ifdef SDL_VIDEO_DRIVER_X11
void OnDisplayGone(Display*, void*) {
    g_displayGone = true;
    LeaveGuardedDisplayCall();
    // Outside those calls (the window still being made) nothing can go on.
    EndForBrokenXDisplay();
}

// Any connection of the process that breaks, from the first one SDL opens
// on: never back into Xlib, whose own handler would end the process with its
// words instead of ours.
int OnConnectionBroken(Display* display) {
    OnDisplayGone(display, nullptr);
    return 0;
}

XErrorHandler g_previousErrorHandler = nullptr;
// X_SendEvent of the core protocol (Xproto.h's name clashes with BOOL here).
constexpr unsigned char kSendEventRequest = 25;

// SDL wakes its wait by sending the window a message from a connection of
// its own; one sent just as the user closes the window reaches the server
// after the window is gone. Xlib's own handler would end the process with
// status 1 after a clean close; that late wake-up is nobody's error.
int IgnoreLateWakeUps(Display* display, XErrorEvent* error) {
    if (error->request_code == kSendEventRequest && error->error_code == BadWindow) return 0;
    return g_previousErrorHandler ? g_previousErrorHandler(display, error) : 0;
}
#endif

// Before SDL starts: its X11 driver keeps the handler it finds as the one to
// pass errors on to (and to put back when it ends), so ours stays in the
// chain through SDL's teardown, where the late error is read.
// The broken connection's handler likewise before the first connection: the
// server may go while SDL connects or makes the window.
void InstallErrorHandler() {
#ifdef SDL_VIDEO_DRIVER_X11
    XErrorHandler previous = XSetErrorHandler(IgnoreLateWakeUps);
    if (previous != IgnoreLateWakeUps) g_previousErrorHandler = previous;
    XSetIOErrorHandler(OnConnectionBroken);
#endif
}

void WatchDisplay(SDL_Window* window) {
#ifdef SDL_VIDEO_DRIVER_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // In case a library put its own handler in ours' place meanwhile;
    // ours ends in the one line the loop writes when it ends.
    XSetIOErrorHandler(OnConnectionBroken);
    XSetIOErrorExitHandler(info.info.x11.display, OnDisplayGone, nullptr);
#else
    (void)window;
#endif
}

// SDL falls back to a window that nobody sees (offscreen) when no display
// is there; the user asked to see the home screen, so without a display
// `show` says so. SDL_VIDEODRIVER still picks any driver by name.
bool InitVideo(std::string* error) {
    if (std::getenv("SDL_VIDEODRIVER")) {
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        *error = SDL_GetError();
        return false;
    }
    std::string reasons;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        // libwayland writes its own complaint to stderr when it has nowhere
        // to look; without either variable there is no compositor to find.
        if (name == "wayland" && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("XDG_RUNTIME_DIR")) {
            reasons += (reasons.empty() ? "" : ", ") + name + " not available";
            continue;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        reasons += (reasons.empty() ? "" : ", ") + std::string(SDL_GetError());
        SDL_Quit();
    }
    *error = reasons.empty() ? "no video driver" : reasons;
    return false;
}

// Runs `call` armed (above); false when the connection broke inside it.
// The call keeps no object with a destructor alive across SDL's calls.
template <typename Call>
bool Guarded(Call call) {
    return GuardedDisplayCall(g_displayGone, call);
}

bool IsModifier(SDL_Scancode code) { return code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI; }

}  // namespace

ScreenWindow::~ScreenWindow() {
    if (m_queue) m_queue->SetWake(nullptr);
    if (m_staging) SDL_FreeSurface(m_staging);
    // On a connection that is gone, SDL's teardown waits in Xlib for the
    // server's answer for ever; the process ends next, which closes it all.
    SDL_Window* window = m_window;
    const bool started = m_wakeEvent != 0 || window;
    Guarded([window, started] {
        if (window) SDL_DestroyWindow(window);
        if (started) SDL_Quit();
    });
}

bool ScreenWindow::Open(const Options& options, HostEventQueue* queue, std::string* error) {
    m_options = options;
    // A write to a display that has gone away then fails, and the window
    // says so, instead of SIGPIPE ending the process without a word. The
    // programs the action key starts get the default back (the launcher's).
    std::signal(SIGPIPE, SIG_IGN);
    // The host takes SIGINT and SIGTERM itself (one thread, a clean stop).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A widget on a desktop must not keep the screen saver away; a kiosk may.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, options.fullscreen ? "0" : "1");
    // A click on the window acts at once, focused or not, as a tap would.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The window class (X11) and application id (Wayland) that window
    // managers' rules match.
    setenv("SDL_VIDEO_X11_WMCLASS", "homescreen", 1);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", "homescreen", 1);
    InstallErrorHandler();
    if (!InitVideo(error)) {
        SDL_Quit();
        return false;
    }
    m_wakeEvent = SDL_RegisterEvents(1);
    // Keys are keys here, not text: no input method to start or talk to.
    SDL_StopTextInput();
    // X11 takes the pixels as they are (shared memory images); going through
    // a GL renderer instead would start a software rasteriser's threads and
    // memory for nothing. The other drivers need their renderer.
    if (std::string(SDL_GetCurrentVideoDriver()) == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    SDL_DisplayMode mode;
    const bool known = SDL_GetDesktopDisplayMode(0, &mode) == 0;
    m_displayWidth = known ? std::clamp(mode.w, 1, kMaxWidth * kMaxScale) : options.width * options.scale;
    // Made as large as the screen: where no window manager takes the
    // full-screen request (a bare X server), it covers the screen all the same.
    const int fullHeight = known ? std::max(mode.h, 1) : 1;

    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    else flags |= SDL_WINDOW_RESIZABLE;
    if (options.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (options.onTop) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    const int x = options.position ? options.position->first : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    const int y = options.position ? options.position->second : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    const std::string title = "homescreen: " + options.layout;
    m_window = SDL_CreateWindow(title.c_str(), x, y, options.fullscreen ? m_displayWidth : options.width,
                                options.fullscreen ? fullHeight : 1, flags);
    if (!m_window) {
        *error = SDL_GetError();
        return false;
    }
    WatchDisplay(m_window);
    m_queue = queue;
    const Uint32 wake = m_wakeEvent;
    queue->SetWake([wake] {
        // Without a display the loop waits on the queue itself.
        if (g_displayGone) return;
        SDL_Event e{};
        e.type = wake;
        SDL_PushEvent(&e);
    });
    return true;
}

int ScreenWindow::FullscreenWidth(int scale) const {
    const int wanted = m_displayWidth / std::max(scale, 1);
    if (wanted > kMaxWidth && !m_toldWidthLimit) {
        // Laid out at the widest a screen may be; the rest is filled with
        // the background, as below the bands.
        std::fprintf(stderr,
                     "homescreen: the screen is %d pixels wide at --scale %d: the bands are laid out %d wide, the "
                     "most a screen is, and the rest is the layout's bgcolor\n",
                     wanted, std::max(scale, 1), kMaxWidth);
        m_toldWidthLimit = true;
    }
    return std::clamp(wanted, 1, kMaxWidth);
}

int ScreenWindow::DisplayScale() const {
    const int display = SDL_GetWindowDisplayIndex(m_window);
    float dpi = 0;
    if (display < 0 || SDL_GetDisplayDPI(display, nullptr, &dpi, nullptr) != 0 || !(dpi > 0)) return 1;
    return static_cast<int>(std::clamp(std::lround(dpi / 96.0f), 1L, static_cast<long>(kMaxScale)));
}

// The window moved to another display: without --scale the screen takes
// that display's scale (and, full screen, its width).
void ScreenWindow::FollowDisplay() {
    if (m_options.scaleGiven) return;
    const int scale = DisplayScale();
    int width = 0;
    if (m_options.fullscreen) {
        SDL_DisplayMode mode;
        const int display = SDL_GetWindowDisplayIndex(m_window);
        if (display >= 0 && SDL_GetDesktopDisplayMode(display, &mode) == 0)
            m_displayWidth = std::clamp(mode.w, 1, kMaxWidth * kMaxScale);
        width = FullscreenWidth(scale);
    }
    if (scale == m_scale && (width == 0 || width * m_scale == m_width)) return;
    HostEvent e;
    e.kind = HostEvent::kRescale;
    e.x = scale;
    e.y = width;
    m_input.push_back(e);
}

// `rect` in device pixels.
bool ScreenWindow::Copy(const HomeScreen& screen, const RECT& rect) {
    auto* pixels = static_cast<uint32_t*>(m_staging->pixels);
    const size_t stride = static_cast<size_t>(m_staging->pitch) / sizeof(uint32_t);
    return hs::CopyRgbPixels(screen.Surface().Bitmap(), rect,
                             pixels + static_cast<size_t>(rect.top) * stride + static_cast<size_t>(rect.left), stride);
}

bool ScreenWindow::ShowWhole(const HomeScreen& screen) {
    bool shown = false;
    Guarded([&] { shown = ShowWholeNow(screen); });
    CheckDisplay();
    return shown && !m_displayLost;
}

bool ScreenWindow::ShowWholeNow(const HomeScreen& screen) {
    if (m_displayLost) return false;
    const ScreenSurface& surface = screen.Surface();
    if (!m_staging || surface.DeviceWidth() != m_width || surface.DeviceHeight() != m_height) {
        if (m_staging) SDL_FreeSurface(m_staging);
        m_staging = SDL_CreateRGBSurfaceWithFormat(0, surface.DeviceWidth(), surface.DeviceHeight(), 32,
                                                   SDL_PIXELFORMAT_RGB888);
        if (!m_staging) {
            std::fprintf(stderr, "homescreen: window: %s\n", SDL_GetError());
            return false;
        }
        m_width = surface.DeviceWidth();
        m_height = surface.DeviceHeight();
        m_scale = surface.Scale();
        if (!m_options.fullscreen) {
            // The width is the user's to change; the height is the bands',
            // or more when the window is maximised (no maximum height, so
            // that a window manager may maximise it at all).
            SDL_SetWindowMaximumSize(m_window, kMaxWidth * m_scale, kMaxWindowHeight);
            SDL_SetWindowMinimumSize(m_window, m_scale, m_height);
        }
    }
    if (!m_options.fullscreen) {
        int w = 0, h = 0;
        SDL_GetWindowSize(m_window, &w, &h);
        // Maximised, the window keeps the size its manager gave it, and the
        // rest below the bands is filled below, as full screen is.
        const bool maximised = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MAXIMIZED) != 0;
        if (w != m_width || (h != m_height && !(maximised && h > m_height)))
            SDL_SetWindowSize(m_window, m_width, maximised ? std::max(h, m_height) : m_height);
    }
    if (!m_shown) {
        SDL_ShowWindow(m_window);
        m_shown = true;
    }
    SDL_Surface* target = SDL_GetWindowSurface(m_window);
    if (!target) {
        std::fprintf(stderr, "homescreen: window: %s\n", SDL_GetError());
        return false;
    }
    // Beyond the bands (full screen, or a window the desktop made larger)
    // is the screen's background.
    const COLORREF bg = screen.Background();
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, bg & 0xFF, (bg >> 8) & 0xFF, (bg >> 16) & 0xFF));
    const RECT whole{0, 0, m_width, m_height};
    if (Copy(screen, whole)) SDL_BlitSurface(m_staging, nullptr, target, nullptr);
    SDL_UpdateWindowSurface(m_window);
    return true;
}

bool ScreenWindow::ShowPainted(const HomeScreen& screen, const std::vector<RECT>& painted) {
    if (m_displayLost || !m_staging) return false;
    const ScreenSurface& surface = screen.Surface();
    if (surface.DeviceWidth() != m_width || surface.DeviceHeight() != m_height) return ShowWhole(screen);
    m_rects.clear();
    for (const RECT& band : painted) {
        // Layout pixels painted, device pixels shown.
        const RECT rc{band.left * m_scale, band.top * m_scale, band.right * m_scale, band.bottom * m_scale};
        if (!Copy(screen, rc)) continue;
        m_rects.push_back(SDL_Rect{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top});
    }
    Guarded([this] {
        SDL_Surface* target = SDL_GetWindowSurface(m_window);
        if (!target) return;
        for (SDL_Rect r : m_rects) {
            SDL_Rect to = r;
            SDL_BlitSurface(m_staging, &r, target, &to);
        }
        // Only the bands painted again go to the display.
        if (!m_rects.empty())
            SDL_UpdateWindowSurfaceRects(m_window, m_rects.data(), static_cast<int>(m_rects.size()));
    });
    CheckDisplay();
    return !m_displayLost;
}

void ScreenWindow::CheckDisplay() {
    if (m_displayLost || !g_displayGone) return;
    m_displayLost = true;
    SayXDisplayWentAway();
    HostEvent e;
    e.kind = HostEvent::kDisplayLost;
    m_input.push_back(e);
}

void ScreenWindow::Translate(const SDL_Event& event) {
    HostEvent e;
    auto push = [&](HostEvent::Kind kind) {
        e.kind = kind;
        m_input.push_back(e);
    };
    switch (event.type) {
        case SDL_QUIT: push(HostEvent::kQuit); break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE: push(HostEvent::kQuit); break;
                case SDL_WINDOWEVENT_EXPOSED: push(HostEvent::kExpose); break;
                case SDL_WINDOWEVENT_DISPLAY_CHANGED: FollowDisplay(); break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    // The screen is whole layout pixels wide.
                    const int w = std::clamp(event.window.data1 / m_scale, 1, kMaxWidth);
                    if (!m_options.fullscreen && m_width > 0 && w * m_scale != m_width) {
                        e.x = w;
                        push(HostEvent::kResize);
                    } else {
                        // Same width: the height goes back to the bands' (in
                        // ShowWhole) and the new window surface is filled.
                        push(HostEvent::kExpose);
                    }
                    break;
                }
                default: break;
            }
            break;
        case SDL_KEYDOWN: {
            const SDL_Keycode key = event.key.keysym.sym;
            const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
            if (key == SDLK_DOWN || (key == SDLK_TAB && !shift)) push(HostEvent::kNextBand);
            else if (key == SDLK_UP || key == SDLK_TAB) push(HostEvent::kPreviousBand);
            else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) push(HostEvent::kAction);
            else if (key == SDLK_ESCAPE) push(HostEvent::kQuit);
            // A modifier alone is no key press of the phone's.
            else if (!IsModifier(event.key.keysym.scancode)) push(HostEvent::kKeyDown);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                e.x = event.button.x / m_scale;
                e.y = event.button.y / m_scale;
                push(HostEvent::kClick);
            }
            break;
        default: break;  // the queue's wake-up among them: it only ends the wait
    }
}

bool ScreenWindow::NextEvent(HostEventQueue* queue, Clock::time_point deadline, HostEvent* event) {
    for (;;) {
        SDL_Event e;
        // Once the connection broke (in any SDL call, the wait below among
        // them) nothing more goes to SDL's display: on a broken connection
        // it reads state that is gone.
        for (;;) {
            int got = 0;
            if (m_displayLost || !Guarded([&] { got = SDL_PollEvent(&e); }) || !got) break;
            Translate(e);
        }
        CheckDisplay();
        if (!m_input.empty()) {
            *event = m_input.front();
            m_input.pop_front();
            return true;
        }
        if (queue->TryPop(event)) return true;
        // Without a display only the queue is left to wait on.
        if (m_displayLost) return queue->PopUntil(deadline, event);
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        const int ms = static_cast<int>(std::min<long long>(left, INT_MAX));
        int got = 0;
        if (Guarded([&] { got = SDL_WaitEventTimeout(&e, ms); }) && got) Translate(e);
    }
}

}  // namespace homescreen

// The module's one export (it is built with hidden visibility).
extern "C" __attribute__((visibility("default"))) homescreen::WindowOutput* MakeWindowOutput() {
    return new homescreen::ScreenWindow();
}
