// The desktops the widget is tested on, each started by the test for itself
// and stopped (with everything it started) when the test ends, pass or fail:
// sway headless run as an unprivileged user with two screens, weston
// headless (a compositor without the layer shell), and Xvfb with openbox.
// Clients (the host, grim, swaymsg, foot) run as the test's own user
// against the compositor's socket. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/desktop/json_value.h"
#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/x_server.h"

namespace hs_test {

// The first of the programs that is not on PATH; empty when all are.
std::string MissingProgram(const std::vector<std::string>& programs);

// A program of the test's own (a compositor, a window over the widget),
// ended with SIGTERM (SIGKILL after a bound) when the object goes.
class Child {
public:
    // `env`: the child's whole environment; empty: the test's own.
    explicit Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_pid > 0; }
    bool Running();
    pid_t Pid() const { return m_pid; }
    std::string Output() const;  // its stdout and stderr so far
    void Stop();

private:
    pid_t m_pid = -1;
    std::string m_logPath;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};
std::string ToString(const Rect& r);  // "WxH+X+Y"

// A screen as the compositor reports it (logical pixels, and its scale).
struct Screen {
    std::string name;
    Rect rect;
    int scale = 1;
};

// A folder that a compositor run as nobody owns (mode 0700), outside the
// test's own temporary folder, which nobody cannot enter; removed at the end.
class RuntimeDir {
public:
    RuntimeDir();
    ~RuntimeDir();
    RuntimeDir(const RuntimeDir&) = delete;
    RuntimeDir& operator=(const RuntimeDir&) = delete;
    const std::string& Path() const { return m_path; }
    // Writes a file the compositor can read.
    std::string Write(const std::string& name, const std::string& text) const;
    // The first entry whose name starts with `prefix` and does not end with
    // `.lock`: a socket the compositor made; empty when none is there yet.
    std::string Find(const std::string& prefix) const;

private:
    std::string m_path;
};

// Points the test's clients at one Wayland display (and at no X server)
// until it goes; what it changed is put back.
class WaylandEnvironment {
public:
    WaylandEnvironment(const std::string& runtimeDir, const std::string& socket, const std::string& swaySocket = "");
    ~WaylandEnvironment();
    WaylandEnvironment(const WaylandEnvironment&) = delete;
    WaylandEnvironment& operator=(const WaylandEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::unique_ptr<std::string>>> m_saved;
};

// sway on its headless backend with the screens HEADLESS-1 (800x600, scale
// 1, at 0,0) and HEADLESS-2 (1280x960 device pixels at scale 2: 640x480,
// at 800,0); a screen created later is HEADLESS-3 (640x480 at 1440,0).
class Sway {
public:
    Sway();
    ~Sway();
    Sway(const Sway&) = delete;
    Sway& operator=(const Sway&) = delete;

    // Empty when it is up with both screens; otherwise what went wrong.
    const std::string& Error() const { return m_error; }

    // One swaymsg command (its words as swaymsg takes them); false when it
    // does not succeed.
    bool Command(const std::string& command);
    // `swaymsg -t TYPE`, read.
    JsonValue Query(const std::string& type);
    std::vector<Screen> Screens();
    // The screen's pixels (grim -o NAME), in device pixels.
    bool Screenshot(const std::string& screen, Picture* picture);
    // The rectangles of the windows in the tree whose process is `pid`.
    std::vector<Rect> WindowsOf(pid_t pid);
    // The process of the window that has the focus; 0 for none.
    pid_t FocusedWindowPid();
    // Creates a headless screen; its name, or empty.
    std::string CreateScreen();

private:
    std::unique_ptr<RuntimeDir> m_dir;
    std::unique_ptr<Child> m_sway;
    std::unique_ptr<WaylandEnvironment> m_environment;
    std::string m_error;
};

// weston on its headless backend (640x480): it has no layer shell. Started
// with --debug and the pixman renderer for its screenshooter.
class Weston {
public:
    Weston();
    ~Weston();
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    const std::string& Error() const { return m_error; }
    // The whole screen (weston-screenshooter).
    bool Screenshot(Picture* picture);

private:
    std::unique_ptr<RuntimeDir> m_dir;
    std::unique_ptr<Child> m_weston;
    std::unique_ptr<WaylandEnvironment> m_environment;
    std::string m_error;
};

// Xvfb (1024x768) with openbox managing it.
class XDesktop {
public:
    XDesktop();
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    const std::string& Error() const { return m_error; }
    // xprop's answer for one property of a window ("root" for the root
    // window), after its '=' or ':'; empty when the window lacks it.
    std::string Property(const std::string& window, const std::string& name);
    // The managed windows from the bottom up (_NET_CLIENT_LIST_STACKING),
    // as decimal ids the way xdotool writes them.
    std::vector<std::string> Stacking();
    // The window the window manager made active (_NET_ACTIVE_WINDOW); empty
    // for none.
    std::string ActiveWindow();

private:
    XServer m_server;
    std::unique_ptr<Child> m_openbox;
    std::string m_error;
};


// Where `part` lies in `whole` (its top-left corner), or {-1,-1,0,0}; the
// width and height are the part's.
Rect FindPicture(const Picture& whole, const Picture& part);

}  // namespace hs_test
