/*
 * Starts Xvfb as a child process, learns its display number through a pipe and publishes it in
 * DISPLAY, which the host and the X tools started afterwards inherit. The window helpers therefore
 * need a running XServer first; they name a window by the decimal id that FindHostWindow gets from
 * xdotool. Most of them go through RunCommand and parse what the tool prints, while CloseWindow
 * opens an Xlib connection of its own. DISPLAY belongs to the whole process, so a second XServer
 * alive at the same time would redirect these helpers to itself.
 */
#include "tests/homescreen/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names above.
#include <X11/Xlib.h>

extern char** environ;

namespace hs_test {

// The shell applies the added redirect, and reports the exit status, for the last command of a
// pipeline only. `out` is set even when the command fails, but left as it was when popen does.
bool RunCommand(const std::string& command, std::string* out) {
    std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return false;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
    const int status = pclose(pipe);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (out) *out = text;
    return status == 0;
}

bool XServer::Start(int dpi, const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's end of the pipe becomes descriptor 3, the number that -displayfd names in the
    // arguments below.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string resolution = std::to_string(dpi);
    // -noreset: without it the server resets whenever its last client leaves
    // (each X tool the test runs is one), and a client that connects during a
    // reset is refused: the host would find no display.
    std::vector<const char*> argv = {"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                                     "-noreset"};
    if (dpi > 0) argv.insert(argv.end(), {"-dpi", resolution.c_str()});
    argv.push_back(nullptr);
    // A failed spawn sets m_pid to -1, so the wait loop below is skipped and Stop has nothing to
    // kill.
    if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv.data()), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go: while it is open, a server that dies early
    // would not show as end of file on fds[0], and the loop would wait out its 20 seconds.
    close(fds[1]);
    // The server writes its display number when it is ready for clients.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // A timeout or an interrupted poll only leads back to the deadline check.
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        // End of file: the server ended before it finished its line.
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        // Reaps a server that started but gave no number, so the next attempt begins with m_pid at
        // -1.
        Stop();
        return false;
    }
    // The server writes "99\n" for display 99, which becomes ":99". Ready() tests this string, so
    // it is set only once the server takes clients.
    m_display = ":" + number;
    setenv("DISPLAY", m_display.c_str(), 1);
    // Nothing of the session's desktop: only this server is to be found.
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    return true;
}

// After three failed attempts m_display is still empty and Ready() is false; nothing is thrown.
XServer::XServer(int dpi, const std::string& screen) {
    // Servers started at the same moment may pick the same display number,
    // and the one that loses the race gives up instead of taking the next.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (Start(dpi, screen)) return;
}

XServer::~XServer() {
    Stop();
    unsetenv("DISPLAY");
}

// May be called more than once, since m_pid is -1 after the first time. It returns only when the
// server has been reaped. m_display is kept, so Display() still answers and Ready() stays true
// after a stop.
void XServer::Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

std::string FindHostWindow(int boundMs) {
    std::string id;
    // --onlyvisible: SDL makes the window hidden and shows it with its first frame.
    Eventually(boundMs, [&] {
        return RunCommand("xdotool search --onlyvisible --class '^homescreen$'", &id) && !id.empty();
    });
    // With several matches the first id is taken. With one, RunCommand has already cut the
    // newline, find gives npos and substr keeps the whole string.
    return id.substr(0, id.find('\n'));
}

std::string WindowName(const std::string& window) {
    std::string name;
    RunCommand("xdotool getwindowname " + window, &name);
    return name;
}

std::string WindowSize(const std::string& window) {
    std::string text;
    RunCommand("xdotool getwindowgeometry " + window, &text);
    const size_t at = text.find("Geometry: ");
    // The geometry is the last thing xdotool prints, so after the 10 characters of the label the
    // rest is the size, such as "640x480".
    return at == std::string::npos ? std::string() : text.substr(at + 10);
}

std::string WindowPosition(const std::string& window) {
    std::string text;
    RunCommand("xdotool getwindowgeometry " + window, &text);
    const size_t at = text.find("Position: ");
    if (at == std::string::npos) return std::string();
    // The line reads "Position: 5,7 (screen: 0)"; cutting at the next blank leaves "5,7".
    return text.substr(at + 10, text.find(' ', at + 10) - (at + 10));
}

bool PressKeys(const std::string& window, const std::string& keys) {
    // --sync waits for the focus to arrive before the keys are sent. `keys` is not quoted, so
    // several names separated by blanks become several key presses.
    return RunCommand("xdotool windowfocus --sync " + window + " key --delay 30 " + keys);
}

bool Click(const std::string& window, int x, int y) {
    return RunCommand("xdotool mousemove --sync --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                   " click 1");
}

bool Resize(const std::string& window, int width, int height) {
    // Without --sync this returns once the request is made; the window may still have its old size
    // for a moment.
    return RunCommand("xdotool windowsize " + window + " " + std::to_string(width) + " " + std::to_string(height));
}

bool CloseWindow(const std::string& window) {
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    // stoul reads the id as decimal and throws on an empty string, so FindHostWindow's result
    // needs checking first.
    e.xclient.window = static_cast<Window>(std::stoul(window));
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // With format 32 Xlib takes the data as longs, also where a long has 64 bits.
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. True means
    // that it was sent, not that the window has closed.
    const bool sent = XSendEvent(display, e.xclient.window, False, NoEventMask, &e) != 0;
    XCloseDisplay(display);  // flushes the request
    return sent;
}

bool Capture(const std::string& window, Picture* picture) {
    const std::string path = MakeTempDir("capture") + "/window.png";
    // The pipeline's status is convert's, so a failed xwd shows through convert having no picture
    // to read. The file is read only after the command succeeded.
    return RunCommand("xwd -silent -id " + window + " | convert xwd:- png:'" + path + "'") && ReadPng(path, picture);
}

// `why` is written only when the answer is false, and must not be null then. Sizes are compared
// first, so the loop can read both pictures at the same coordinates.
bool SamePixels(const Picture& a, const Picture& b, std::string* why) {
    if (a.width != b.width || a.height != b.height) {
        *why = std::to_string(a.width) + "x" + std::to_string(a.height) + " against " + std::to_string(b.width) + "x" +
               std::to_string(b.height);
        return false;
    }
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.At(x, y) != b.At(x, y)) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "at %d,%d: #%06lX against #%06lX", x, y, a.At(x, y), b.At(x, y));
                *why = buf;
                return false;
            }
    return true;
}

}  // namespace hs_test
