#include "homescreen/live_loop.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "homescreen/home_screen.h"
#include "homescreen/host_session.h"
#include "platform/kernel/files.h"
#include "platform/registry/registry.h"
#include "platform/taskstore/task_store.h"
#include "server/owned_handle.h"

namespace homescreen {
namespace {

using Clock = std::chrono::steady_clock;

// The longest a layout's first frame waits for the first count of the tasks.
constexpr int kFirstPassBoundMs = 10000;

// SIGINT, SIGTERM, SIGHUP (the terminal closed) and SIGUSR1 are blocked in
// every thread (plug-in threads inherit the mask, so it is set before any of
// them starts) and taken by one thread of ours, which queues them: the stop,
// or the action key. A stop so taken ends the loop cleanly, between two
// writes, so no temporary file is left behind.
class HostSignals {
public:
    explicit HostSignals(HostEventQueue* queue) {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGINT);
        sigaddset(&m_set, SIGTERM);
        sigaddset(&m_set, SIGHUP);
        sigaddset(&m_set, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &m_set, nullptr);
        m_thread = std::thread([this, queue] {
            for (;;) {
                int sig = 0;
                if (sigwait(&m_set, &sig) != 0) continue;
                if (m_ending.load()) return;
                HostEvent e;
                e.kind = sig == SIGUSR1 ? HostEvent::kAction : HostEvent::kQuit;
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
    HostSignals(const HostSignals&) = delete;
    HostSignals& operator=(const HostSignals&) = delete;

private:
    sigset_t m_set;
    std::atomic<bool> m_ending{false};
    std::thread m_thread;
};

// A file's identity and contents stamp, to see the layout change.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    std::string path;
    bool operator==(const FileStamp&) const = default;
};

// The colour scheme file that the registry names, if any: its colours are
// read at load, so a change of it (or of the name) calls for a reload too.
std::string SchemeFilePath() {
    hs::RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Home", 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return {};
    WCHAR value[MAX_PATH + 1] = {};
    DWORD bytes = MAX_PATH * sizeof(WCHAR);
    DWORD type = 0;
    const LONG rc = RegQueryValueExW(key.Get(), u"ColorScheme", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    return rc == ERROR_SUCCESS ? hs::HostPath(value) : std::string();
}

FileStamp StampOf(const std::string& path) {
    struct stat st;
    FileStamp s;
    s.path = path;
    if (path.empty() || stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

class LiveHost {
public:
    LiveHost(const Options& o, HostEventQueue* queue, IHomeScreenSite* site, hs::LiveOutput* log)
        : m_options(o), m_queue(queue), m_site(site), m_log(log) {}

    // The first layout: false (reported) when it cannot be shown at all.
    bool Start() {
        m_stamp = Stamps();
        const std::string store = hs::TaskStorePath();
        struct stat st;
        m_storeThere = !store.empty() && stat(store.c_str(), &st) == 0;
        std::unique_ptr<HomeScreen> screen = Build();
        if (!screen) return false;
        m_screen = std::move(screen);
        std::string error;
        if (!m_screen->WritePng(m_options.output, &error)) {
            Report(m_options.output, error);
            return false;
        }
        return true;
    }

    // Until the stop: events as they come, a timer event at each tick.
    void Loop() {
        const auto interval = std::chrono::milliseconds(m_options.intervalMs);
        auto nextTick = Clock::now() + interval;
        bool quit = false;
        while (!quit) {
            HostEvent event;
            if (m_queue->PopUntil(nextTick, &event)) {
                m_screen->Handle(event, &quit);
                while (!quit && m_queue->TryPop(&event)) m_screen->Handle(event, &quit);
            } else {
                Tick();
                nextTick += interval;
                // Fallen behind (a slow paint, a stopped process): keep the
                // rate, skip the backlog.
                if (nextTick < Clock::now()) nextTick = Clock::now() + interval;
            }
            if (!quit && m_screen->PaintRequested()) Publish();
        }
    }

    void Stop() { m_screen.reset(); }

private:
    std::unique_ptr<HomeScreen> Build() {
        auto screen = std::make_unique<HomeScreen>(m_options, m_queue, m_site, ++m_generation);
        std::vector<Problem> problems;
        const bool built = screen->Build(&problems);
        ReportAll(problems);
        if (!built) return nullptr;
        screen->AttachDrawLog(m_log ? m_log->Stream() : nullptr);
        // The first frame shows whole first counts, as a one-shot render
        // does; the events of the wait are handled on the way.
        bool quit = false;
        screen->WaitForFirstPass(kFirstPassBoundMs, &quit);
        if (quit) m_queue->Push(HostEvent{HostEvent::kQuit});
        screen->PaintAll();
        return screen;
    }

    // Said once when the task store goes (its counters then stay as last
    // counted or fall to zero) and once when it is back.
    void WatchStore() {
        const std::string store = hs::TaskStorePath();
        struct stat st;
        const bool there = !store.empty() && stat(store.c_str(), &st) == 0;
        const int why = errno;
        if (there == m_storeThere) return;
        m_storeThere = there;
        if (!there) Report(store, std::string("the task store is gone: ") + std::strerror(why));
        else Report(store, "the task store is back");
    }

    void Tick() {
        WatchStore();
        m_screen->SendToAll(PE_TIMER);
        const std::pair<FileStamp, FileStamp> current = Stamps();
        if (current == m_stamp) return;
        // Once per change: a layout that does not read is reported once and
        // tried again when it changes again.
        m_stamp = current;
        std::unique_ptr<HomeScreen> fresh = Build();
        if (!fresh) {
            Report(m_options.layout, "keeping the previous layout");
            return;
        }
        m_screen = std::move(fresh);
        Publish();
    }

    // The layout's, and the colour scheme file's.
    std::pair<FileStamp, FileStamp> Stamps() const { return {StampOf(m_options.layout), StampOf(SchemeFilePath())}; }

    // A failure that repeats on every repaint (a full disk) is reported
    // once, and its end once.
    void Publish() {
        if (m_log) {
            std::string why;
            const bool logged = m_log->Flush(&why);
            NoteWrite(m_options.drawLog, logged, why, &m_logError);
        }
        std::string error;
        const bool written = m_screen->WritePng(m_options.output, &error);
        NoteWrite(m_options.output, written, error, &m_writeError);
    }

    static void NoteWrite(const std::string& path, bool ok, const std::string& error, std::string* reported) {
        if (!ok) {
            if (error != *reported) Report(path, "cannot write: " + error);
            *reported = error;
        } else if (!reported->empty()) {
            std::fprintf(stderr, "homescreen: writing %s works again\n", path.c_str());
            reported->clear();
        }
    }

    const Options& m_options;
    HostEventQueue* m_queue;
    IHomeScreenSite* m_site;
    hs::LiveOutput* m_log;  // null: no drawing log
    unsigned m_generation = 0;
    std::pair<FileStamp, FileStamp> m_stamp;
    std::unique_ptr<HomeScreen> m_screen;
    std::string m_writeError, m_logError;  // the last write's failure, already reported
    bool m_storeThere = false;
};

}  // namespace

int RunLive(const Options& o) {
    HostEventQueue queue;
    HostSignals signals(&queue);
    if (!ApplySettings(o, true)) return 1;
    hs::LiveOutput log;
    std::string why;
    if (!o.drawLog.empty() && !log.Open(o.drawLog, &why)) {
        Report(o.drawLog, "cannot write: " + why);
        return 1;
    }
    CoInitializeEx(nullptr, 0);
    int status = 0;
    {
        SiteHolder site(&queue);
        DataChangeRoute route(&queue);
        LiveHost host(o, &queue, site.Get(), log.Stream() ? &log : nullptr);
        if (host.Start()) host.Loop();
        else status = 1;
        // Every plug-in released and its threads ended before the route
        // and the site go.
        host.Stop();
    }
    CoUninitialize();
    return status;
}

}  // namespace homescreen
