#include "homescreen/render_command.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "homescreen/home_screen.h"
#include "platform/kernel.h"
#include "platform/shell.h"
#include "platform/task_store.h"

namespace homescreen {
namespace {

// The longest a one-shot render waits for the first count of the tasks.
constexpr int kFirstPassBoundMs = 10000;

void Report(const std::string& file, const std::string& cause) {
    std::fprintf(stderr, "homescreen: %s: %s\n", file.c_str(), cause.c_str());
}

void ReportAll(const std::vector<Problem>& problems) {
    for (const Problem& p : problems) Report(p.file, p.cause);
}

// The platform settings every command shares: the store and the clock.
bool ApplySettings(const Options& o, bool running) {
    if (!o.tasks.empty()) {
        struct stat st;
        if (stat(o.tasks.c_str(), &st) != 0) {
            Report(o.tasks, std::string("cannot use the task store: ") + std::strerror(errno));
            return false;
        }
        hs::SetTaskStorePath(o.tasks.c_str());
    }
    if (o.now && !hs::PinClockToLocalTime(*o.now, running)) {
        Report(o.layout, "--now names a time that does not exist in the local time zone");
        return false;
    }
    return true;
}

// The plug-ins' notifications arrive on their threads; the host answers on
// its own, so they only queue.
class Notifications {
public:
    explicit Notifications(HostEventQueue* queue) {
        hs::SetDataChangeHandler([queue](const CLSID& clsid) {
            HostEvent e;
            e.kind = HostEvent::kDataChange;
            e.clsid = clsid;
            queue->Push(e);
        });
    }
    ~Notifications() { hs::SetDataChangeHandler({}); }
};

// A file written whole or not at all: lines go to a temporary file beside
// the target, renamed over it when complete.
class AtomicFile {
public:
    bool Open(const std::string& path, std::string* error) {
        m_path = path;
        m_temp = path + ".tmp-" + std::to_string(getpid());
        m_file = std::fopen(m_temp.c_str(), "w");
        if (!m_file) {
            *error = std::string("cannot write: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    bool Commit(std::string* error) {
        if (!m_file) return true;
        const bool written = std::fflush(m_file) == 0 && !std::ferror(m_file);
        const int closed = std::fclose(m_file);
        m_file = nullptr;
        if (!written || closed != 0 || std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
            *error = std::string("cannot write: ") + std::strerror(errno);
            std::remove(m_temp.c_str());
            return false;
        }
        return true;
    }
    ~AtomicFile() {
        if (m_file) {
            std::fclose(m_file);
            std::remove(m_temp.c_str());
        }
    }
    std::FILE* Get() const { return m_file; }

private:
    std::string m_path, m_temp;
    std::FILE* m_file = nullptr;
};

struct SiteHolder {
    explicit SiteHolder(HostEventQueue* queue) : site(new HostSite(queue)) {}
    ~SiteHolder() { site->Release(); }
    HostSite* site;
};

// A layout file's identity and contents stamp, to see it change.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
    struct stat st;
    FileStamp s;
    if (stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

// SIGINT, SIGTERM and SIGUSR1 are blocked in every thread (plug-in threads
// inherit the mask) and taken by one thread of ours, which queues them: the
// stop, or the action key.
class HostSignals {
public:
    explicit HostSignals(HostEventQueue* queue) {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGINT);
        sigaddset(&m_set, SIGTERM);
        sigaddset(&m_set, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &m_set, nullptr);
        m_thread = std::thread([this, queue] {
            for (;;) {
                int sig = 0;
                if (sigwait(&m_set, &sig) != 0) continue;
                HostEvent e;
                e.kind = sig == SIGUSR1 ? HostEvent::kAction : HostEvent::kQuit;
                if (m_ending.load()) return;
                queue->Push(e);
                if (e.kind == HostEvent::kQuit) return;
            }
        });
    }
    ~HostSignals() {
        // Wakes the waiting thread if no stop came: it takes this one.
        m_ending = true;
        pthread_kill(m_thread.native_handle(), SIGTERM);
        m_thread.join();
    }

private:
    sigset_t m_set;
    std::atomic<bool> m_ending{false};
    std::thread m_thread;
};

}  // namespace

int RenderOnce(const Options& o) {
    if (!ApplySettings(o, false)) return 1;
    AtomicFile log;
    std::string error;
    if (!o.drawLog.empty() && !log.Open(o.drawLog, &error)) {
        Report(o.drawLog, error);
        return 1;
    }
    CoInitializeEx(nullptr, 0);
    HostEventQueue queue;
    int status = 0;
    {
        SiteHolder holder(&queue);
        Notifications notifications(&queue);
        HomeScreen screen(o, &queue, holder.site, 1);
        std::vector<Problem> problems;
        const bool built = screen.Build(&problems);
        ReportAll(problems);
        if (!built) {
            status = 1;
        } else {
            screen.AttachDrawLog(log.Get());
            bool quit = false;
            screen.WaitForFirstPass(kFirstPassBoundMs, &quit);
            HostEvent event;
            while (queue.TryPop(&event)) screen.Handle(event, &quit);
            screen.PaintAll();
            if (!screen.WritePng(o.output, &error)) {
                Report(o.output, error);
                status = 1;
            } else {
                status = problems.empty() ? 0 : 3;
            }
        }
        // The screen (and with it every plug-in and its threads) ends here,
        // before the notification handler and the site go.
    }
    CoUninitialize();
    if (status != 1 && !log.Commit(&error)) {
        Report(o.drawLog, error);
        status = 1;
    }
    return status;
}

int RunLive(const Options& o) {
    HostEventQueue queue;
    HostSignals signals(&queue);
    if (!ApplySettings(o, true)) return 1;
    std::FILE* log = nullptr;
    if (!o.drawLog.empty() && !(log = std::fopen(o.drawLog.c_str(), "w"))) {
        Report(o.drawLog, std::string("cannot write: ") + std::strerror(errno));
        return 1;
    }
    CoInitializeEx(nullptr, 0);
    int status = 0;
    {
        SiteHolder holder(&queue);
        Notifications notifications(&queue);
        unsigned generation = 1;
        auto screen = std::make_unique<HomeScreen>(o, &queue, holder.site, generation);
        std::vector<Problem> problems;
        FileStamp stamp = StampOf(o.layout);
        std::string error;
        if (!screen->Build(&problems)) {
            ReportAll(problems);
            status = 1;
        } else {
            ReportAll(problems);
            screen->AttachDrawLog(log);
            screen->PaintAll();
            if (!screen->WritePng(o.output, &error)) {
                Report(o.output, error);
                status = 1;
            }
        }
        const auto interval = std::chrono::milliseconds(o.intervalMs);
        auto nextTick = std::chrono::steady_clock::now() + interval;
        bool quit = status != 0;
        while (!quit) {
            HostEvent event;
            if (queue.PopUntil(nextTick, &event)) {
                screen->Handle(event, &quit);
                while (!quit && queue.TryPop(&event)) screen->Handle(event, &quit);
            } else {
                screen->SendToAll(PE_TIMER);
                const auto now = std::chrono::steady_clock::now();
                nextTick += interval;
                if (nextTick < now) nextTick = now + interval;  // fell behind: keep the rate, skip the backlog
                const FileStamp current = StampOf(o.layout);
                if (!(current == stamp)) {
                    stamp = current;
                    auto fresh = std::make_unique<HomeScreen>(o, &queue, holder.site, ++generation);
                    problems.clear();
                    const bool built = fresh->Build(&problems);
                    ReportAll(problems);
                    if (built) {
                        screen = std::move(fresh);
                        screen->AttachDrawLog(log);
                        screen->PaintAll();
                        if (!screen->WritePng(o.output, &error)) Report(o.output, error);
                    } else {
                        Report(o.layout, "keeping the previous layout");
                    }
                }
            }
            if (quit) break;
            if (screen->PaintRequested()) {
                if (log) std::fflush(log);
                if (!screen->WritePng(o.output, &error)) Report(o.output, error);
            }
        }
        screen.reset();
    }
    CoUninitialize();
    if (log) std::fclose(log);
    return status;
}

}  // namespace homescreen
