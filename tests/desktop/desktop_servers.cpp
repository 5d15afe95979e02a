#include "tests/desktop/desktop_servers.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

extern char** environ;

namespace hs_test {
namespace {

// Compositors come up in well under a second here; the bound is for a
// loaded machine.
constexpr int kStartBoundMs = 20000;

bool OnPath(const std::string& program) {
    const char* path = getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// The environment of a compositor run as nobody: nothing of the test's
// session (no display to nest in, no folders of root's).
std::vector<std::string> CompositorEnvironment(const RuntimeDir& dir) {
    return {"PATH=/usr/local/bin:/usr/bin:/bin",
            "XDG_RUNTIME_DIR=" + dir.Path(),
            "HOME=" + dir.Path(),
            "LANG=C.UTF-8",
            "WLR_BACKENDS=headless",
            "WLR_RENDERER=pixman",
            "WLR_LIBINPUT_NO_DEVICES=1"};
}

// A server that outlives the test (one that crashed, or was killed at its
// time limit) would stay on the machine: it goes when the test does.
std::vector<std::string> EndingWithTheTest(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"setpriv", "--pdeathsig", "TERM"});
    return argv;
}

std::vector<std::string> AsNobody(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    return EndingWithTheTest(argv);
}

// The last words of a compositor that did not come up, for the failure.
std::string Why(const char* what, Child& child) {
    return std::string(what) + (child.Running() ? "" : " (it ended)") + ":\n" + child.Output();
}

}  // namespace

std::string MissingProgram(const std::vector<std::string>& programs) {
    for (const std::string& p : programs)
        if (!OnPath(p)) return p;
    return {};
}

std::string ToString(const Rect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    m_logPath = MakeTempDir("child") + "/output";
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Its own process group: what it starts (weston's shell, foot's shell)
    // is stopped with it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    if (posix_spawnp(&m_pid, args[0], &actions, &attr, args.data(), env.empty() ? environ : envp.data()) != 0)
        m_pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() { Stop(); }

bool Child::Running() { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }

std::string Child::Output() const { return ReadFile(m_logPath); }

void Child::Stop() {
    if (m_pid <= 0) return;
    kill(-m_pid, SIGTERM);
    const bool ended = Eventually(10000, [&] { return waitpid(m_pid, nullptr, WNOHANG) != 0; });
    if (!ended) {
        kill(-m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    // Whatever of its group outlived it.
    kill(-m_pid, SIGKILL);
    m_pid = -1;
}

RuntimeDir::RuntimeDir() {
    std::string pattern = "/tmp/hs-desktop.XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || chown(pattern.c_str(), nobody->pw_uid, nobody->pw_gid) != 0 || chmod(pattern.c_str(), 0700) != 0) {
        rmdir(pattern.c_str());
        return;
    }
    m_path = pattern;
}

RuntimeDir::~RuntimeDir() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

std::string RuntimeDir::Write(const std::string& name, const std::string& text) const {
    const std::string path = WriteFile(m_path + "/" + name, text);
    chmod(path.c_str(), 0644);
    return path;
}

std::string RuntimeDir::Find(const std::string& prefix) const {
    std::string found;
    if (DIR* dir = opendir(m_path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            const bool lock = name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0;
            if (name.rfind(prefix, 0) == 0 && !lock) found = name;
        }
        closedir(dir);
    }
    return found;
}

WaylandEnvironment::WaylandEnvironment(const std::string& runtimeDir, const std::string& socket,
                                       const std::string& swaySocket) {
    const std::vector<std::pair<std::string, std::string>> values = {
        {"XDG_RUNTIME_DIR", runtimeDir},
        {"WAYLAND_DISPLAY", socket},
        {"SWAYSOCK", swaySocket},
        {"DISPLAY", ""},
        {"GDK_BACKEND", ""},
        // GTK's settings and accessibility bus would look for the session's
        // services and say so on stderr, which the tests read.
        {"GSETTINGS_BACKEND", "memory"},
        {"NO_AT_BRIDGE", "1"},
        // The test's own data folders, and the system's: GTK reads its
        // pictures' types from the MIME database there (a window that GTK
        // decorates itself aborts without it), as in any session.
        {"XDG_DATA_DIRS", std::string(getenv("XDG_DATA_DIRS") ? getenv("XDG_DATA_DIRS") : "") + ":/usr/share"},
    };
    for (const auto& [name, value] : values) {
        const char* old = getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::make_unique<std::string>(old) : nullptr);
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
}

WaylandEnvironment::~WaylandEnvironment() {
    for (const auto& [name, old] : m_saved)
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
}

Sway::Sway() {
    m_dir = std::make_unique<RuntimeDir>();
    if (m_dir->Path().empty()) {
        m_error = "no runtime folder for nobody";
        return;
    }
    // No borders or title bars: a tiled window's rectangle is its content's.
    // No wallpaper: sway 1.7 stacks a newer surface of the background layer
    // under the older ones, so a wallpaper would hide a widget there.
    const std::string config = m_dir->Write("config",
                                            "output HEADLESS-1 resolution 800x600 position 0 0 scale 1\n"
                                            "output HEADLESS-2 resolution 1280x960 position 800 0 scale 2\n"
                                            "output HEADLESS-3 resolution 640x480 position 1440 0 scale 1\n"
                                            "default_border none\n"
                                            "focus_follows_mouse no\n");
    m_sway = std::make_unique<Child>(AsNobody({"sway", "--config", config}), CompositorEnvironment(*m_dir));
    std::string socket, ipc;
    const bool up = Eventually(kStartBoundMs, [&] {
        socket = m_dir->Find("wayland-");
        ipc = m_dir->Find("sway-ipc.");
        return (!socket.empty() && !ipc.empty()) || !m_sway->Running();
    });
    if (!up || socket.empty() || ipc.empty()) {
        m_error = Why("sway did not come up", *m_sway);
        return;
    }
    m_environment = std::make_unique<WaylandEnvironment>(m_dir->Path(), socket, m_dir->Path() + "/" + ipc);
    // The socket is there a moment before the screen is.
    if (!Eventually(kStartBoundMs, [&] { return Screens().size() == 1; })) {
        m_error = Why("sway's first screen did not come", *m_sway);
        return;
    }
    if (CreateScreen() != "HEADLESS-2") m_error = Why("sway's second screen did not come", *m_sway);
}

Sway::~Sway() {
    m_sway.reset();
    m_environment.reset();
}

bool Sway::Command(const std::string& command) {
    std::string out;
    return RunCommand("swaymsg -- " + command, &out) && out.find("\"success\": false") == std::string::npos;
}

JsonValue Sway::Query(const std::string& type) {
    std::string out;
    if (!RunCommand("swaymsg -r -t " + type, &out)) return JsonValue();
    return JsonValue::Parse(out);
}

namespace {

Rect RectOf(const JsonValue& r) { return Rect{r["x"].Int(), r["y"].Int(), r["width"].Int(), r["height"].Int()}; }

void CollectWindows(const JsonValue& node, pid_t pid, std::vector<Rect>* out) {
    if (node["pid"].GetKind() == JsonValue::Kind::kNumber && node["pid"].Int() == pid)
        out->push_back(RectOf(node["rect"]));
    for (const char* list : {"nodes", "floating_nodes"})
        for (const JsonValue& child : node[list].Items()) CollectWindows(child, pid, out);
}

pid_t FocusedPid(const JsonValue& node) {
    if (node["focused"].Bool() && node["pid"].GetKind() == JsonValue::Kind::kNumber) return node["pid"].Int();
    for (const char* list : {"nodes", "floating_nodes"})
        for (const JsonValue& child : node[list].Items())
            if (const pid_t pid = FocusedPid(child)) return pid;
    return 0;
}

}  // namespace

std::vector<Screen> Sway::Screens() {
    std::vector<Screen> screens;
    const JsonValue outputs = Query("get_outputs");
    for (const JsonValue& o : outputs.Items())
        if (o["active"].Bool()) screens.push_back(Screen{o["name"].String(), RectOf(o["rect"]), o["scale"].Int()});
    return screens;
}

bool Sway::Screenshot(const std::string& screen, Picture* picture) {
    const std::string path = MakeTempDir("grim") + "/screen.png";
    return RunCommand("grim -o " + screen + " " + path) && ReadPng(path, picture);
}

std::vector<Rect> Sway::WindowsOf(pid_t pid) {
    std::vector<Rect> windows;
    CollectWindows(Query("get_tree"), pid, &windows);
    return windows;
}

pid_t Sway::FocusedWindowPid() { return FocusedPid(Query("get_tree")); }

std::string Sway::CreateScreen() {
    const size_t before = Screens().size();
    if (!Command("create_output")) return {};
    std::vector<Screen> screens;
    if (!Eventually(kStartBoundMs, [&] { return (screens = Screens()).size() > before; })) return {};
    return screens.back().name;
}

Weston::Weston() {
    m_dir = std::make_unique<RuntimeDir>();
    if (m_dir->Path().empty()) {
        m_error = "no runtime folder for nobody";
        return;
    }
    m_weston = std::make_unique<Child>(
        AsNobody({"weston", "--backend=headless-backend.so", "--use-pixman", "--socket=wayland-hs", "--width=640",
                  "--height=480", "--idle-time=0", "--debug"}),
        CompositorEnvironment(*m_dir));
    // Its desktop shell is the last to come; a client that comes before it
    // is shown all the same.
    if (!Eventually(kStartBoundMs, [&] { return !m_dir->Find("wayland-hs").empty() || !m_weston->Running(); }) ||
        m_dir->Find("wayland-hs").empty()) {
        m_error = Why("weston did not come up", *m_weston);
        return;
    }
    m_environment = std::make_unique<WaylandEnvironment>(m_dir->Path(), "wayland-hs");
}

Weston::~Weston() {
    m_weston.reset();
    m_environment.reset();
}

bool Weston::Screenshot(Picture* picture) {
    // The screenshooter writes wayland-screenshot-<time>.png where it runs.
    const std::string dir = MakeTempDir("weston-shot");
    if (!RunCommand("cd " + dir + " && weston-screenshooter")) return false;
    std::string path;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) path = entry.path().string();
    return !path.empty() && ReadPng(path, picture);
}

XDesktop::XDesktop() {
    if (!m_server.Ready()) {
        m_error = "Xvfb did not start";
        return;
    }
    // The test's own environment, but with the system's data folders: its
    // theme is there, and without one it ends at once.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("XDG_DATA_DIRS=", 0) != 0) env.push_back(*e);
    env.push_back("XDG_DATA_DIRS=/usr/local/share:/usr/share");
    m_openbox = std::make_unique<Child>(EndingWithTheTest({"openbox", "--sm-disable"}), env);
    // A window manager that has taken the screen names itself on the root.
    if (!Eventually(kStartBoundMs, [&] { return !Property("root", "_NET_SUPPORTING_WM_CHECK").empty(); }) ||
        !m_openbox->Running())
        m_error = Why("openbox did not take the screen", *m_openbox);
}

XDesktop::~XDesktop() { m_openbox.reset(); }

std::string XDesktop::Property(const std::string& window, const std::string& name) {
    std::string out;
    const std::string which = window == "root" ? "-root" : "-id " + window;
    if (!RunCommand("xprop " + which + " " + name, &out)) return {};
    // "NAME(TYPE) = value" or "NAME(TYPE):\n\t..."; "NAME:  not found."
    const size_t at = out.find_first_of("=:");
    if (at == std::string::npos || out.find("not found") != std::string::npos ||
        out.find("no such atom") != std::string::npos)
        return {};
    std::string value = out.substr(at + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\n' || value.front() == '\t'))
        value.erase(value.begin());
    return value;
}

namespace {

// The ids of a property of windows ("window id # 0x400001, 0x600007"), as
// decimal ids the way xdotool writes them.
std::vector<std::string> WindowIds(const std::string& property) {
    std::vector<std::string> ids;
    std::istringstream list(property);
    for (std::string word; list >> word;) {
        if (word.rfind("0x", 0) != 0) continue;
        if (word.back() == ',') word.pop_back();
        const unsigned long id = std::stoul(word, nullptr, 16);
        if (id != 0) ids.push_back(std::to_string(id));
    }
    return ids;
}

}  // namespace

std::vector<std::string> XDesktop::Stacking() { return WindowIds(Property("root", "_NET_CLIENT_LIST_STACKING")); }

std::string XDesktop::ActiveWindow() {
    const std::vector<std::string> ids = WindowIds(Property("root", "_NET_ACTIVE_WINDOW"));
    return ids.empty() ? std::string() : ids.front();
}

Rect FindPicture(const Picture& whole, const Picture& part) {
    const Rect none{-1, -1, part.width, part.height};
    if (part.width <= 0 || part.height <= 0) return none;
    for (int y = 0; y + part.height <= whole.height; ++y)
        for (int x = 0; x + part.width <= whole.width; ++x) {
            bool same = true;
            for (int py = 0; same && py < part.height; ++py)
                for (int px = 0; same && px < part.width; ++px) same = whole.At(x + px, y + py) == part.At(px, py);
            if (same) return Rect{x, y, part.width, part.height};
        }
    return none;
}

}  // namespace hs_test
