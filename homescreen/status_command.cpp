#include "homescreen/status_command.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "homescreen/frame_output.h"
#include "homescreen/home_screen.h"
#include "homescreen/host_session.h"
#include "homescreen/live_loop.h"
#include "homescreen/status_fields.h"

namespace homescreen {
namespace {

constexpr char kStandardOutput[] = "standard output";

// A style that names a field no band gives would print an empty place for
// ever: said before the first line instead.
bool NamesAreGiven(const Options& o, const std::vector<StatusField>& fields) {
    const std::vector<std::string> unknown = UnknownNames(o.status, fields);
    if (unknown.empty()) return true;
    std::string given;
    for (const StatusField& f : fields) given += (given.empty() ? "" : ", ") + f.name;
    Report(o.layout, "no band gives a field named '" + unknown.front() + "' (" +
                         (given.empty() ? std::string("no band gives any field") : "the bands give " + given) + ")");
    return false;
}

bool WriteLine(const std::string& line) {
    const std::string whole = line + "\n";
    return std::fwrite(whole.data(), 1, whole.size(), stdout) == whole.size() && std::fflush(stdout) == 0;
}

// Whether standard output is a pipe or a socket, whose reader may go.
bool OutputHasReader() {
    struct stat st;
    return fstat(STDOUT_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// A bar that closes its pipe while nothing changes is heard of at once, not
// at the next change: a thread sleeps in poll() on standard output, which
// wakes only when the reader goes (or when the watch ends).
class ReaderWatch {
public:
    explicit ReaderWatch(std::function<void()> gone) {
        if (!OutputHasReader() || pipe2(m_wake, O_CLOEXEC) != 0) return;
        m_thread = std::thread([this, gone = std::move(gone)] {
            pollfd fds[2] = {{STDOUT_FILENO, 0, 0}, {m_wake[0], POLLIN, 0}};
            while (poll(fds, 2, -1) < 0 && errno == EINTR) {
            }
            if (fds[0].revents & (POLLERR | POLLHUP)) gone();
        });
    }
    ~ReaderWatch() {
        if (m_thread.joinable()) {
            const char end = 0;
            if (write(m_wake[1], &end, 1) != 1) {
                // A pipe of our own with room for one byte: cannot fail.
            }
            m_thread.join();
        }
        for (const int fd : m_wake)
            if (fd >= 0) close(fd);
    }
    ReaderWatch(const ReaderWatch&) = delete;
    ReaderWatch& operator=(const ReaderWatch&) = delete;

private:
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

// --follow's lines: one when the fields differ from those printed last. A
// reader that goes ends the loop, once, as a closed terminal would.
class StatusLines final : public FrameOutput {
public:
    StatusLines(const Options& o, HostEventQueue* queue)
        : m_options(o), m_queue(queue), m_watch([this] { ReaderGone(); }) {}

    bool ShowWhole(const HomeScreen& screen) override { return Print(screen); }
    bool ShowPainted(const HomeScreen&, const std::vector<RECT>&) override { return true; }
    void Repainted(const HomeScreen& screen) override { Print(screen); }
    bool NextEvent(HostEventQueue* queue, std::chrono::steady_clock::time_point deadline, HostEvent* event) override {
        return queue->PopUntil(deadline, event);
    }

private:
    // Called from the reader's watch too.
    void ReaderGone() {
        if (m_readerGone.exchange(true)) return;
        std::fprintf(stderr, "homescreen: standard output: its reader has gone away; status ends\n");
        m_queue->Push(HostEvent{HostEvent::kQuit});
    }

    bool Print(const HomeScreen& screen) {
        if (m_readerGone) return false;
        std::vector<StatusField> fields = CollectFields(screen);
        if (m_printed && fields == m_last) return true;
        if (!m_printed && !NamesAreGiven(m_options, fields)) return false;
        if (!WriteLine(FormatStatus(m_options.status, fields))) {
            if (errno == EPIPE) {
                ReaderGone();
                return false;
            }
            // A full disk may have room again: said once, tried at the next change.
            if (!m_failing) Report(kStandardOutput, std::string("cannot write: ") + std::strerror(errno));
            m_failing = true;
            return m_printed;
        }
        m_failing = false;
        m_printed = true;
        m_last = std::move(fields);
        return true;
    }

    const Options& m_options;
    HostEventQueue* m_queue;
    std::vector<StatusField> m_last;
    bool m_printed = false;
    bool m_failing = false;
    std::atomic<bool> m_readerGone{false};
    ReaderWatch m_watch;  // last: it ends before what it tells goes
};

int PrintOnce(const Options& o, HostEventQueue* queue, IHomeScreenSite* site) {
    HomeScreen screen(o, queue, site, 1);
    std::vector<Problem> problems;
    if (!ReadyOnce(&screen, queue, nullptr, &problems)) return 1;
    const std::vector<StatusField> fields = CollectFields(screen);
    if (!NamesAreGiven(o, fields)) return 1;
    if (!WriteLine(FormatStatus(o.status, fields))) {
        Report(kStandardOutput, std::string("cannot write: ") + std::strerror(errno));
        return 1;
    }
    return problems.empty() ? 0 : 3;
}

}  // namespace

int StatusCommand(const Options& o) {
    if (o.follow) {
        return RunLiveInto(o, [&o](HostEventQueue* queue) { return std::make_unique<StatusLines>(o, queue); });
    }
    if (!ApplySettings(o, false)) return 1;
    // A reader gone is a failed write, not SIGPIPE's silent end.
    std::signal(SIGPIPE, SIG_IGN);
    CoInitializeEx(nullptr, 0);
    HostEventQueue queue;
    int status = 0;
    {
        SiteHolder site(&queue);
        DataChangeRoute route(&queue);
        status = PrintOnce(o, &queue, site.Get());
    }
    CoUninitialize();
    return status;
}

}  // namespace homescreen
