#include "homescreen/desktop_screens.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace homescreen {
namespace {

using Clock = std::chrono::steady_clock;

// How long the supervisor handles the display's events before it looks at
// its widgets and its signals again: a widget's failure or a stop waits
// this long at most, and an idle supervisor wakes a few times a second.
constexpr std::chrono::milliseconds kRound(250);
constexpr std::chrono::milliseconds kQuickestRound(20);
// A widget asked to stop is given this long to end before it is killed.
constexpr auto kStopBound = std::chrono::seconds(5);

bool SameScreen(const DesktopScreen& a, const DesktopScreen& b) {
    return a.name == b.name && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           a.scale == b.scale;
}

// How a process ended, for the line that says so; empty for a clean exit.
std::string Failure(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? std::string() : "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// True when the process has ended (and is collected) within the bound.
bool EndsWithin(pid_t pid, Clock::duration bound) {
    const auto deadline = Clock::now() + bound;
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid || (got < 0 && errno != EINTR)) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void EndProcess(pid_t pid) {
    if (EndsWithin(pid, kStopBound)) return;
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// posix_spawn's attributes for a widget: the signals the supervisor blocks
// or ignores are the widget's to take again.
class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&m_attributes);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGPIPE, SIGCHLD}) sigaddset(&defaults, s);
        posix_spawnattr_setsigmask(&m_attributes, &none);
        posix_spawnattr_setsigdefault(&m_attributes, &defaults);
        posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_init(&m_actions);
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
        // The supervisor's connection to the display is its own.
        posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
#endif
    }
    ~SpawnAttributes() {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attributes);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* Attributes() const { return &m_attributes; }
    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }

private:
    posix_spawnattr_t m_attributes;
    posix_spawn_file_actions_t m_actions;
};

}  // namespace

ScreenWidgets::ScreenWidgets(DesktopOutput* desktop, WidgetCommand command)
    : m_desktop(desktop), m_command(std::move(command)) {}

ScreenWidgets::~ScreenWidgets() { Stop(SIGTERM); }

void ScreenWidgets::Follow() {
    CollectEnded();
    const std::vector<DesktopScreen> screens = m_desktop->Screens();
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        bool there = false;
        for (const DesktopScreen& s : screens) there = there || s.name == it->first;
        if (there) {
            ++it;
            continue;
        }
        if (it->second.pid > 0) {
            kill(it->second.pid, SIGTERM);
            m_stopping.push_back(it->second.pid);
        }
        it = m_widgets.erase(it);
    }
    for (const DesktopScreen& screen : screens) {
        auto [it, fresh] = m_widgets.try_emplace(screen.name);
        Widget& widget = it->second;
        if (fresh || (widget.pid < 0 && !SameScreen(widget.screen, screen)))
            Start(screen, &widget);
        else if (widget.pid > 0)
            widget.screen = screen;
    }
}

void ScreenWidgets::CollectEnded() {
    for (auto& [name, widget] : m_widgets) {
        if (widget.pid < 0) continue;
        int status = 0;
        const pid_t got = waitpid(widget.pid, &status, WNOHANG);
        if (got == 0 || (got < 0 && errno != ECHILD)) continue;
        widget.pid = -1;
        // A widget whose screen went ends cleanly, having said so itself.
        const std::string failure = got > 0 ? Failure(status) : std::string();
        if (!failure.empty())
            std::fprintf(stderr, "homescreen: the widget on %s failed (%s): it starts again when the screen changes\n",
                         name.c_str(), failure.c_str());
    }
    for (auto it = m_stopping.begin(); it != m_stopping.end();) {
        int status = 0;
        const pid_t got = waitpid(*it, &status, WNOHANG);
        it = got == *it || (got < 0 && errno == ECHILD) ? m_stopping.erase(it) : it + 1;
    }
}

void ScreenWidgets::Start(const DesktopScreen& screen, Widget* widget) {
    widget->screen = screen;
    widget->pid = -1;
    std::vector<std::string> words{m_command.program};
    words.insert(words.end(), m_command.arguments.begin(), m_command.arguments.end());
    words.push_back("--output");
    words.push_back(screen.name);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    static const SpawnAttributes kSpawn;
    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, m_command.program.c_str(), kSpawn.Actions(), kSpawn.Attributes(), argv.data(), environ);
    if (rc != 0) {
        std::fprintf(stderr, "homescreen: cannot start the widget on %s: %s: %s\n", screen.name.c_str(),
                     m_command.program.c_str(), std::strerror(rc));
        return;
    }
    widget->pid = pid;
}

void ScreenWidgets::Stop(int signal) {
    std::vector<pid_t> ending = std::move(m_stopping);
    m_stopping.clear();
    for (auto& [name, widget] : m_widgets)
        if (widget.pid > 0) ending.push_back(widget.pid);
    m_widgets.clear();
    for (pid_t pid : ending) kill(pid, signal);
    for (pid_t pid : ending) EndProcess(pid);
}

std::vector<std::string> ScreenWidgets::Running() const {
    std::vector<std::string> running;
    for (const auto& [name, widget] : m_widgets)
        if (widget.pid > 0) running.push_back(name);
    return running;
}

int FollowScreens(DesktopOutput* desktop, const WidgetCommand& command, const sigset_t& stopSignals) {
    ScreenWidgets widgets(desktop, command);
    const timespec noWait{};
    for (;;) {
        widgets.Follow();
        const auto start = Clock::now();
        const bool changed = desktop->WaitForScreenChange(start + kRound);
        // A display that went may answer at once, again and again: the
        // round is kept whole unless a screen changed, and even then not
        // shorter than a few milliseconds.
        std::this_thread::sleep_until(start + (changed ? kQuickestRound : kRound));
        const int signal = sigtimedwait(&stopSignals, nullptr, &noWait);
        if (signal > 0) {
            widgets.Stop(signal);
            return 0;
        }
    }
}

}  // namespace homescreen
