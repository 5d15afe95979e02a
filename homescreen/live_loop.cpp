#include "homescreen/live_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "homescreen/frame_output.h"
#include "homescreen/home_screen.h"
#include "homescreen/host_session.h"
#include "homescreen/layout.h"
#include "homescreen/output_modules.h"
#include "homescreen/panel_output.h"
#include "platform/gdi/gdi_host.h"
#include "platform/kernel/file_watch.h"
#include "platform/kernel/files.h"
#include "platform/registry/registry.h"
#include "platform/taskstore/task_store.h"

namespace homescreen {
namespace {

using Clock = std::chrono::steady_clock;

// The longest a layout's first frame waits for the bands' first data.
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

// The drawing log of a live run: each repaint's lines wait here and reach
// the log only when the repaint changed the picture.
class PendingLog {
public:
    explicit PendingLog(std::FILE* log) : m_log(log), m_buffer(log ? std::tmpfile() : nullptr) {
        // Nothing of the host's reaches a program it starts.
        if (m_buffer) fcntl(fileno(m_buffer.Get()), F_SETFD, FD_CLOEXEC);
    }

    // Where the painting writes; null when there is no log (or no buffer,
    // in which case the lines go to the log directly).
    std::FILE* Buffer() const { return m_buffer ? m_buffer.Get() : m_log; }

    // The lines since the last call go to the log, or are dropped.
    void Settle(bool keep) {
        if (!m_log) return;
        if (!m_buffer) {
            std::fflush(m_log);
            return;
        }
        std::fflush(m_buffer.Get());
        if (keep) {
            std::rewind(m_buffer.Get());
            char block[8192];
            size_t got;
            while ((got = std::fread(block, 1, sizeof block, m_buffer.Get())) > 0) std::fwrite(block, 1, got, m_log);
            std::fflush(m_log);
        }
        std::rewind(m_buffer.Get());
        if (ftruncate(fileno(m_buffer.Get()), 0) != 0) {
            // Truncating a temporary file does not fail in practice; were it
            // to, old lines would be copied again, never lost.
        }
    }

private:
    std::FILE* m_log;
    hs::OwnedStream m_buffer;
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

// Whether nothing will ever read standard output again: a pipe or socket
// whose reading end is closed (a write there fails with EPIPE, SIGPIPE being
// ignored), unlike a full disk, which may have room again later.
bool StandardOutputReaderGone() {
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

// `run`'s frames: the picture file, rewritten whole after every paint.
class PngOutput final : public FrameOutput {
public:
    PngOutput(const std::string& path, HostEventQueue* queue) : m_path(path), m_queue(queue) {}

    bool ShowWhole(const HomeScreen& screen) override {
        if (m_readerGone) return false;
        std::string error;
        const bool written = screen.WritePng(m_path, &error);
        if (!written && m_path == "-" && StandardOutputReaderGone()) {
            // Like a closed terminal: the run ends, once, cleanly.
            std::fprintf(stderr, "homescreen: standard output: its reader has gone away; run ends\n");
            m_readerGone = true;
            m_queue->Push(HostEvent{HostEvent::kQuit});
            return false;
        }
        NoteWrite(m_path, written, error, &m_reported);
        return written;
    }
    bool ShowPainted(const HomeScreen& screen, const std::vector<RECT>&) override { return ShowWhole(screen); }
    bool NextEvent(HostEventQueue* queue, Clock::time_point deadline, HostEvent* event) override {
        return queue->PopUntil(deadline, event);
    }

private:
    std::string m_path;
    HostEventQueue* m_queue;
    std::string m_reported;  // the last write's failure, already said
    bool m_readerGone = false;
};

class LiveHost {
public:
    LiveHost(const Options& o, HostEventQueue* queue, IHomeScreenSite* site, PendingLog* log, hs::LiveOutput* logFile,
             FrameOutput* output)
        : m_options(o),
          m_queue(queue),
          m_site(site),
          m_pending(log),
          m_log(log->Buffer()),
          m_logFile(logFile),
          m_output(output) {}

    // The first layout: false (reported) when it cannot be shown at all.
    bool Start() {
        m_stamp = Stamps();
        m_storesThere = StoresThere();
        std::unique_ptr<HomeScreen> screen = Build(false);
        if (!screen) return false;
        m_screen = std::move(screen);
        m_screen->TakePainted();
        const bool shown = m_output->ShowWhole(*m_screen);
        Settle(true);
        if (!shown) return false;
        m_shown.assign(m_screen->Surface().Pixels());
        // The layout and the scheme are watched; where that fails, they are
        // looked at on every timer event.
        m_watch = std::make_unique<hs::FileWatch>([queue = m_queue] {
            HostEvent e;
            e.kind = HostEvent::kFilesChanged;
            queue->Push(e);
        });
        WatchFiles();
        // A change made while the first screen was built and shown, before
        // the watch was there, would otherwise wait for the next one.
        HostEvent lookAgain;
        lookAgain.kind = HostEvent::kFilesChanged;
        m_queue->Push(lookAgain);
        return true;
    }

    // Until the stop: events as they come, a timer event at each tick. The
    // exit status: 0 for a stop, 1 when the window's display went away.
    int Loop() {
        const auto interval = std::chrono::milliseconds(m_options.intervalMs);
        auto nextTick = Clock::now() + interval;
        m_quit = false;
        while (!m_quit) {
            HostEvent event;
            if (m_output->NextEvent(m_queue, nextTick, &event)) {
                Dispatch(event);
                // Everything already there before painting once for all of it.
                while (!m_quit && m_output->NextEvent(m_queue, Clock::time_point(), &event)) Dispatch(event);
            } else {
                Tick();
                nextTick += interval;
                // Fallen behind (a slow paint, a stopped process): keep the
                // rate, skip the backlog.
                if (nextTick < Clock::now()) nextTick = Clock::now() + interval;
            }
            if (!m_quit && m_screen->PaintRequested()) Publish();
        }
        return m_status;
    }

    void Stop() { m_screen.reset(); }

private:
    void Dispatch(const HostEvent& event) {
        switch (event.kind) {
            case HostEvent::kResize: {
                std::string error;
                if (!m_screen->Relayout(event.x, &error)) {
                    Report(m_options.layout, error);
                    break;
                }
                m_options.width = event.x;
                ShowWhole();
                break;
            }
            // The window lost its picture: shown again, changed or not.
            case HostEvent::kExpose: m_output->ShowWhole(*m_screen); break;
            case HostEvent::kFilesChanged: ReloadIfChanged(); break;
            case HostEvent::kRescale: Rescale(event.x, event.y); break;
            case HostEvent::kDisplayLost:
                m_quit = true;
                m_status = 1;
                break;
            default: m_screen->Handle(event, &m_quit); break;
        }
    }

    // `schemeChanged`: the plug-ins hear of the new colours as a phone's
    // would tell them, before their first paint.
    std::unique_ptr<HomeScreen> Build(bool schemeChanged) {
        auto screen = std::make_unique<HomeScreen>(m_options, m_queue, m_site, ++m_generation);
        std::vector<Problem> problems;
        const bool built = screen->Build(&problems);
        ReportAll(problems);
        if (!built) return nullptr;
        // The user's selection outlives a reload.
        if (m_screen) screen->Select(m_screen->Selected());
        screen->AttachDrawLog(m_log);
        if (schemeChanged) screen->SendToAll(PE_SYSCOLORCHANGE);
        // The first frame shows the bands' first data, as a one-shot render
        // does; the events of the wait are handled on the way.
        bool quit = false;
        screen->WaitForFirstData(kFirstPassBoundMs, &quit);
        if (quit) m_queue->Push(HostEvent{HostEvent::kQuit});
        screen->PaintAll();
        return screen;
    }

    // The window's display has another scale (full screen: another width).
    // Icons are taken from their files for the screen's scale, so the
    // plug-ins start anew on the new screen, as for a new layout.
    void Rescale(int scale, int width) {
        if (scale == m_options.scale && (width <= 0 || width == m_options.width)) return;
        const Options previous = m_options;
        m_options.scale = scale;
        if (width > 0) m_options.width = width;
        WriteDrawLogHeader(m_log, scale);
        std::unique_ptr<HomeScreen> fresh = Build(false);
        if (!fresh) {
            m_options = previous;
            hs::SetScreenScale(previous.scale);
            WriteDrawLogHeader(m_log, previous.scale);
            Report(m_options.layout, "keeping scale " + std::to_string(previous.scale));
            return;
        }
        m_screen = std::move(fresh);
        ShowWhole();
    }

    // Which of the task stores are there now.
    static std::vector<std::pair<std::string, int>> StoresThere() {
        std::vector<std::pair<std::string, int>> there;
        for (const std::string& path : hs::TaskStoreLocation().paths) {
            struct stat st;
            there.emplace_back(path, stat(path.c_str(), &st) == 0 ? 0 : errno);
        }
        return there;
    }

    // Said once when a task store goes (its counters then fall to what the
    // others hold) and once when it is back.
    void WatchStores() {
        std::vector<std::pair<std::string, int>> now = StoresThere();
        for (size_t i = 0; i < now.size() && i < m_storesThere.size(); ++i) {
            const bool was = m_storesThere[i].second == 0, is = now[i].second == 0;
            if (was && !is) Report(now[i].first, std::string("the task store is gone: ") + std::strerror(now[i].second));
            if (!was && is) Report(now[i].first, "the task store is back");
        }
        m_storesThere = std::move(now);
    }

    void Tick() {
        WatchStores();
        m_screen->SendToAll(PE_TIMER);
        if (!m_watched) ReloadIfChanged();
    }

    // The layout file, the scheme file and the registry that names it.
    void WatchFiles() {
        std::vector<hs::WatchTarget> targets{{m_options.layout, false}, {hs::RegistryFilePath(), false}};
        if (!m_stamp.second.path.empty()) targets.push_back({m_stamp.second.path, false});
        hs::WatchFailure failure;
        m_watched = m_watch->SetTargets(targets, &failure);
        if (!m_watched && !m_watchWarned) {
            Report(failure.path.empty() ? m_options.layout : failure.path,
                   "cannot watch for changes (" + failure.cause +
                       "); the layout and the scheme are looked at on every timer event instead");
            m_watchWarned = true;
        }
    }

    void ReloadIfChanged() {
        const std::pair<FileStamp, FileStamp> current = Stamps();
        if (current == m_stamp) return;
        // Once per change: a layout that does not read is reported once and
        // tried again when it changes again.
        const bool schemeChanged = current.second != m_stamp.second;
        m_stamp = current;
        WatchFiles();
        std::unique_ptr<HomeScreen> fresh = Build(schemeChanged);
        if (!fresh) {
            Report(m_options.layout, "keeping the previous layout");
            return;
        }
        m_screen = std::move(fresh);
        ShowWhole();
    }

    // The layout's, and the colour scheme file's.
    std::pair<FileStamp, FileStamp> Stamps() const { return {StampOf(m_options.layout), StampOf(SchemeFilePath())}; }

    // A frame is shown only when its pixels differ from the frame shown
    // last: whatever watches the picture file sees a change only when there
    // is one, and the drawing log keeps only the repaints that changed it
    // (their lines reach it once the frame is out).
    bool Changed() const { return m_screen->Surface().Pixels() != std::string_view(m_shown); }

    // The drawing log's lines of the frame go out, or are dropped; a log
    // that cannot be written is said once, and its end once.
    void Settle(bool keep) {
        m_pending->Settle(keep);
        if (!m_logFile) return;
        std::string why;
        bool wrote = false;
        const bool logged = m_logFile->Flush(&why, &wrote);
        if (!logged || wrote) NoteWrite(m_options.drawLog, logged, why, &m_logError);
    }

    void ShowWhole() {
        m_screen->TakePainted();
        const bool changed = Changed();
        if (changed && m_output->ShowWhole(*m_screen)) m_shown.assign(m_screen->Surface().Pixels());
        Settle(changed);
        m_output->Repainted(*m_screen);
    }

    void Publish() {
        const std::vector<RECT> painted = m_screen->TakePainted();
        const bool changed = Changed();
        if (changed && m_output->ShowPainted(*m_screen, painted)) m_shown.assign(m_screen->Surface().Pixels());
        Settle(changed);
        m_output->Repainted(*m_screen);
    }

    Options m_options;
    HostEventQueue* m_queue;
    IHomeScreenSite* m_site;
    PendingLog* m_pending;
    std::FILE* m_log;
    hs::LiveOutput* m_logFile;  // null: no drawing log
    FrameOutput* m_output;
    std::string m_shown;  // the pixels of the frame shown last
    std::unique_ptr<hs::FileWatch> m_watch;
    bool m_watched = false;
    bool m_watchWarned = false;
    unsigned m_generation = 0;
    std::pair<FileStamp, FileStamp> m_stamp;
    std::unique_ptr<HomeScreen> m_screen;
    bool m_quit = false;
    int m_status = 0;
    std::string m_logError;  // the drawing log's last failure, already said
    std::vector<std::pair<std::string, int>> m_storesThere;  // each store, and why it is not there (0: it is)
};

}  // namespace

namespace {

// The run itself, its window (when there is one) open: everything but the
// window has ended on return. Without a window the frames go to `given`, or
// when there is none to the picture file.
int RunWith(Options o, HostEventQueue* queue, WindowOutput* window, FrameOutput* given) {
    if (!ApplySettings(o, true)) return 1;
    hs::LiveOutput logFile;
    std::string why;
    if (!o.drawLog.empty() && !logFile.Open(o.drawLog, &why)) {
        Report(o.drawLog, "cannot write: " + why);
        return 1;
    }
    std::FILE* log = logFile.Stream();
    WriteDrawLogHeader(log, o.scale);
    // A picture or log written to a pipe whose reader has gone fails with
    // EPIPE and is said, instead of SIGPIPE ending the run without a word.
    // What the action key starts gets the default back (the launcher's).
    if (!window) std::signal(SIGPIPE, SIG_IGN);
    PngOutput file(o.output, queue);
    // A panel's frames: made for it, paced, handed to its driver.
    std::unique_ptr<PanelOutput> panel;
    if (!window && !given && o.panel.given) {
        panel = std::make_unique<PanelOutput>(o, queue);
        if (!panel->Open(&why)) {
            Report(o.panel.damageLog, "cannot write: " + why);
            return 1;
        }
    }
    FrameOutput* output = window  ? static_cast<FrameOutput*>(window)
                          : given ? given
                          : panel ? static_cast<FrameOutput*>(panel.get())
                                  : &file;
    CoInitializeEx(nullptr, 0);
    int status = 0;
    {
        SiteHolder site(queue);
        DataChangeRoute route(queue);
        PendingLog pending(log);
        LiveHost host(o, queue, site.Get(), &pending, log ? &logFile : nullptr, output);
        status = host.Start() ? host.Loop() : 1;
        // Every plug-in released and its threads ended before the route,
        // the site and the window go.
        host.Stop();
    }
    CoUninitialize();
    return status;
}

}  // namespace

int RunLive(const Options& given) {
    HostEventQueue queue;
    HostSignals signals(&queue);
    // The window opens before any plug-in starts a thread: without a display
    // there is nothing to start them for.
    std::unique_ptr<WindowOutput> window;
    Options o = given;
    if (o.command == Command::kShow) {
        std::string error;
        // The widget's window is made see-through from the start when its
        // layout asks for it.
        if (o.desktop && !o.transparent && o.depth == 32) o.transparent = LayoutIsTransparent(o.layout);
        window = o.desktop ? std::unique_ptr<WindowOutput>(LoadDesktop(&error)) : LoadWindow(&error);
        if (!window || !window->Open(o, &queue, &error)) {
            std::fprintf(stderr, "homescreen: cannot open a window: %s\n", error.c_str());
            return 1;
        }
        if (!o.scaleGiven) o.scale = window->DisplayScale();
        if (o.fullscreen) o.width = window->FullscreenWidth(o.scale);
    }
    // The window goes last, once all else has ended.
    return RunWith(o, &queue, window.get(), nullptr);
}

int RunLiveInto(const Options& options, const MakeFrameOutput& make) {
    HostEventQueue queue;
    HostSignals signals(&queue);
    const std::unique_ptr<FrameOutput> output = make(&queue);
    return RunWith(options, &queue, nullptr, output.get());
}

}  // namespace homescreen
