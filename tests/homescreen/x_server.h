// A real X server of the test's own (Xvfb on a free display number, found
// with -displayfd), and what the window tests do on it with the X tools:
// find the host's window, press keys, click, resize, capture its pixels.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/homescreen/host_fixture.h"

namespace hs_test {

class XServer {
public:
    // Starts the server and points DISPLAY at it (the session's display is
    // never used); Ready() says whether it came up. `dpi`: the screen's
    // resolution, when not the server's own; `screen`: its WIDTHxHEIGHTxDEPTH.
    explicit XServer(int dpi = 0, const std::string& screen = "1024x768x24");
    ~XServer();  // stops the server and unsets DISPLAY
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Ready() const { return !m_display.empty(); }
    const std::string& Display() const { return m_display; }
    void Stop();

private:
    bool Start(int dpi, const std::string& screen);
    pid_t m_pid = -1;
    std::string m_display;
};

// Runs a command line of fixed programs and arguments of the test's own;
// its stdout, trailing blanks cut. False when it does not exit 0.
bool RunCommand(const std::string& command, std::string* out = nullptr);

// The window whose class is "homescreen", waited for; empty when none came.
std::string FindHostWindow(int boundMs = 20000);
std::string WindowName(const std::string& window);
// The window's size as the X server has it: "WxH".
std::string WindowSize(const std::string& window);
// Its top-left corner on the screen: "X,Y".
std::string WindowPosition(const std::string& window);
// xdotool: keys by their X names (Down, Return, shift+Tab, Escape), a left
// click at a point of the window, a new size.
bool PressKeys(const std::string& window, const std::string& keys);
bool Click(const std::string& window, int x, int y);
bool Resize(const std::string& window, int width, int height);
// Asks the window to close as a window manager's close button does
// (WM_DELETE_WINDOW); xdotool can only destroy it.
bool CloseWindow(const std::string& window);
// The window's pixels as the X server holds them (xwd, through ImageMagick).
bool Capture(const std::string& window, Picture* picture);
// Equal sizes and pixels; otherwise `why` says where they first differ.
bool SamePixels(const Picture& a, const Picture& b, std::string* why);

}  // namespace hs_test
