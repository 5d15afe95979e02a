#include "platform/kernel/file_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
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

// Raised by LoseEventsForTest; each watch compares it with the last it saw.
std::atomic<unsigned> g_lostGeneration{0};

// A burst of changes larger than this is reported as lost: a full look is
// cheaper than the list, and memory stays bounded.
constexpr size_t kMaxChangedPaths = 65536;

std::string Join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

struct FileWatch::State {
    int inotifyFd = -1;
    int startError = 0;  // why there is no watcher
    int stopFd = -1;
    // Woken when TakeChanges read events the thread has not seen, so that
    // the handler still runs for them.
    int kickFd = -1;
    std::function<void()> onChange;
    std::thread thread;

    // Held while events are read and recorded: TakeChanges must not return
    // while the thread holds events it has read but not yet recorded.
    std::mutex drainLock;

    std::mutex lock;
    // Per watch: the folders it stands for (two paths of one folder share
    // it) when any entry counts, and the files named by their names.
    struct Watch {
        std::vector<std::string> folders;
        std::map<std::string, std::vector<std::string>> files;  // name: the targets' paths
    };
    std::map<int, Watch> watches;
    // What changed since TakeChanges last ran.
    std::set<std::string> changed;
    bool lost = false;
    bool watchGone = false;
    unsigned lostGeneration = 0;

    void Record(const std::string& path) {
        if (changed.size() >= kMaxChangedPaths) {
            lost = true;
            return;
        }
        changed.insert(path);
    }

    // True when the event is one the targets care about; records what it
    // changed.
    bool Counts(const inotify_event& e) {
        std::lock_guard<std::mutex> guard(lock);
        auto it = watches.find(e.wd);
        if (it == watches.end()) return false;
        const Watch& w = it->second;
        const std::string name = e.len > 0 ? std::string(e.name) : std::string();
        if (name.empty() || (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))) {
            // The folder itself: every target it holds may have changed.
            if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) watchGone = true;
            for (const std::string& folder : w.folders) Record(folder);
            for (const auto& [file, paths] : w.files)
                for (const std::string& path : paths) Record(path);
            return e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED);
        }
        bool counts = false;
        if (name[0] != '.') {
            for (const std::string& folder : w.folders) Record(Join(folder, name));
            counts = !w.folders.empty();
        }
        if (auto file = w.files.find(name); file != w.files.end()) {
            for (const std::string& path : file->second) Record(path);
            counts = true;
        }
        return counts;
    }

    // Reads what is there; true when any of it counts.
    bool Drain() {
        std::lock_guard<std::mutex> hold(drainLock);
        alignas(inotify_event) char buffer[16384];
        bool counts = false;
        for (;;) {
            const ssize_t got = read(inotifyFd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                const ssize_t size = static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (size > got - at) break;
                if (e->mask & IN_Q_OVERFLOW) {
                    // Events were lost: assume a change, of anything.
                    std::lock_guard<std::mutex> guard(lock);
                    lost = true;
                    counts = true;
                } else if (Counts(*e)) {
                    counts = true;
                }
                at += size;
            }
        }
        return counts;
    }

    FileChanges Take() {
        const bool counted = Drain();
        FileChanges out;
        {
            std::lock_guard<std::mutex> guard(lock);
            const unsigned generation = g_lostGeneration.load();
            out.lost = lost || generation != lostGeneration;
            out.watchGone = watchGone;
            out.paths.assign(changed.begin(), changed.end());
            changed.clear();
            lost = false;
            watchGone = false;
            lostGeneration = generation;
        }
        if (counted) {
            const uint64_t one = 1;
            if (write(kickFd, &one, sizeof one) < 0) {
                // Only on overflow of the counter, which a few writes cannot reach.
            }
        }
        return out;
    }

    // Waits up to ms for an event, the stop or a kick: 1 event, 2 kick, 0
    // timeout, -1 stop.
    int WaitMs(int ms) {
        pollfd fds[3] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}, {kickFd, POLLIN, 0}};
        const int rc = poll(fds, 3, ms);
        if (rc < 0) return errno == EINTR ? 0 : -1;
        if (fds[1].revents) return -1;
        if (fds[2].revents) {
            uint64_t count = 0;
            if (read(kickFd, &count, sizeof count) < 0) {
                // Another wake read it first: nothing lost, the kick was seen.
            }
            return 2;
        }
        return fds[0].revents ? 1 : 0;
    }

    void Run() {
        using Clock = std::chrono::steady_clock;
        for (;;) {
            const int first = WaitMs(-1);
            if (first < 0) return;
            if (first == 0) continue;
            if (first == 1 && !Drain()) continue;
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
    m_state->kickFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_state->kickFd < 0 && m_state->startError == 0) m_state->startError = errno;
    m_state->lostGeneration = g_lostGeneration.load();
    if (m_state->inotifyFd < 0 || m_state->stopFd < 0 || m_state->kickFd < 0) return;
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
    if (m_state->kickFd >= 0) close(m_state->kickFd);
}

bool FileWatch::Usable() const { return m_state->thread.joinable(); }

FileChanges FileWatch::TakeChanges() {
    if (!Usable()) return {true, false, {}};
    return m_state->Take();
}

void FileWatch::LoseEventsForTest() { ++g_lostGeneration; }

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
            wanted[t.path].folders.push_back(t.path);
        } else {
            wanted[ParentOf(t.path)].files[NameOf(t.path)].push_back(t.path);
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
        w.folders.insert(w.folders.end(), watch.folders.begin(), watch.folders.end());
        for (const auto& [name, paths] : watch.files) {
            std::vector<std::string>& all = w.files[name];
            all.insert(all.end(), paths.begin(), paths.end());
        }
    }
    std::lock_guard<std::mutex> guard(m_state->lock);
    for (const auto& [wd, watch] : m_state->watches)
        if (!watches.count(wd)) inotify_rm_watch(m_state->inotifyFd, wd);
    m_state->watches = std::move(watches);
    return ok;
}

}  // namespace hs
