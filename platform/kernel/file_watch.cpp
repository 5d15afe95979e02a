#include "platform/kernel/file_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace hs {

namespace {

// What a watch on a folder reports: entries created, written, moved and
// deleted, and the folder itself going away or being moved.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The system's own texts for these ("No space left on device") would send
// the user looking in the wrong place.
std::string WatchCause(int error) {
    switch (error) {
        case ENOSPC:
            return "the system's limit of inotify watches, fs.inotify.max_user_watches, is reached";
        case EMFILE:
            return "the limit of inotify instances or of open files is reached";
        default:
            return std::strerror(error);
    }
}

}  // namespace

struct FileWatch::State {
    int inotifyFd = -1;
    int startError = 0;  // why there is no watcher
    int stopFd = -1;
    std::function<void()> onChange;
    std::thread thread;

    std::mutex lock;
    // Per watch: whether any entry counts, or only the files named.
    struct Watch {
        bool anyEntry = false;
        std::set<std::string> names;
    };
    std::map<int, Watch> watches;

    // True when the event is one the targets care about.
    bool Counts(const inotify_event& e) {
        std::lock_guard<std::mutex> guard(lock);
        auto it = watches.find(e.wd);
        if (it == watches.end()) return false;
        if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) return true;
        const std::string name = e.len > 0 ? std::string(e.name) : std::string();
        if (it->second.anyEntry && !name.empty() && name[0] != '.') return true;
        return it->second.names.count(name) > 0;
    }

    // Reads what is there; true when any of it counts.
    bool Drain() {
        alignas(inotify_event) char buffer[16384];
        bool counts = false;
        for (;;) {
            const ssize_t got = read(inotifyFd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                const ssize_t size = static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (size > got - at) break;
                if (e->mask & IN_Q_OVERFLOW)
                    counts = true;  // events were lost: assume a change
                else if (Counts(*e))
                    counts = true;
                at += size;
            }
        }
        return counts;
    }

    // Waits up to ms for an event or the stop: 1 event, 0 timeout, -1 stop.
    int WaitMs(int ms) {
        pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int rc = poll(fds, 2, ms);
        if (rc < 0) return errno == EINTR ? 0 : -1;
        if (fds[1].revents) return -1;
        return fds[0].revents ? 1 : 0;
    }

    void Run() {
        using Clock = std::chrono::steady_clock;
        for (;;) {
            const int first = WaitMs(-1);
            if (first < 0) return;
            if (first == 0 || !Drain()) continue;
            // Gather the rest of the burst: until quiet, or the longest delay.
            const auto latest = Clock::now() + std::chrono::milliseconds(kLongestDelayMs);
            for (;;) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(latest - Clock::now()).count();
                if (left <= 0) break;
                const int next = WaitMs(static_cast<int>(std::min<long long>(left, kQuietMs)));
                if (next < 0) return;
                if (next == 0) break;
                Drain();
            }
            onChange();
        }
    }
};

FileWatch::FileWatch(std::function<void()> onChange) : m_state(std::make_shared<State>()) {
    m_state->onChange = std::move(onChange);
    m_state->inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_state->inotifyFd < 0) m_state->startError = errno;
    m_state->stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_state->stopFd < 0 && m_state->startError == 0) m_state->startError = errno;
    if (m_state->inotifyFd < 0 || m_state->stopFd < 0) return;
    m_state->thread = std::thread([state = m_state.get()] { state->Run(); });
}

FileWatch::~FileWatch() {
    if (m_state->thread.joinable()) {
        const uint64_t one = 1;
        if (write(m_state->stopFd, &one, sizeof one) < 0) {
            // An eventfd write fails only on overflow, which one write cannot reach.
        }
        m_state->thread.join();
    }
    if (m_state->inotifyFd >= 0) close(m_state->inotifyFd);
    if (m_state->stopFd >= 0) close(m_state->stopFd);
}

bool FileWatch::Usable() const { return m_state->thread.joinable(); }

bool FileWatch::SetTargets(const std::vector<WatchTarget>& targets, WatchFailure* failure) {
    if (!Usable()) {
        if (failure)
            *failure = {targets.empty() ? std::string() : targets.front().path, WatchCause(m_state->startError)};
        return false;
    }
    // What each folder to watch needs: a file is watched through its folder
    // (a rename over it replaces the inode a watch of the file would hold).
    std::map<std::string, State::Watch> wanted;
    for (const WatchTarget& t : targets) {
        if (t.folder) {
            wanted[t.path].anyEntry = true;
        } else {
            wanted[ParentOf(t.path)].names.insert(NameOf(t.path));
        }
    }
    std::map<int, State::Watch> watches;
    bool ok = true;
    for (const auto& [folder, watch] : wanted) {
        const int wd = inotify_add_watch(m_state->inotifyFd, folder.c_str(), kFolderEvents);
        if (wd < 0) {
            const int error = errno;
            // A folder that is not there is no failure of the watch: it has
            // nothing to report, and the caller's next look finds it gone.
            if (error == ENOENT || error == ENOTDIR) continue;
            if (ok && failure) *failure = {folder, WatchCause(error)};
            ok = false;
            continue;
        }
        // Two paths of one folder (a symbolic link) share one watch.
        State::Watch& w = watches[wd];
        w.anyEntry = w.anyEntry || watch.anyEntry;
        w.names.insert(watch.names.begin(), watch.names.end());
    }
    std::lock_guard<std::mutex> guard(m_state->lock);
    for (const auto& [wd, watch] : m_state->watches)
        if (!watches.count(wd)) inotify_rm_watch(m_state->inotifyFd, wd);
    m_state->watches = std::move(watches);
    return ok;
}

}  // namespace hs
