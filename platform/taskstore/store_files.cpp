#include "platform/taskstore/store_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/base/wide_string.h"
#include "platform/kernel/kernel_objects.h"
#include "platform/taskstore/task_store.h"

namespace hs {
namespace {

std::mutex g_warnLock;
std::function<void(const std::string&, const std::string&)> g_warn;

// Off for a process that reads the stores once: no watcher thread, no watches.
std::atomic<bool> g_watching{true};

// Collections nest a level or two; deeper than this is a mistake, not a store.
constexpr int kMaxFolderDepth = 32;

bool HasIcsExtension(const char* name) {
    std::string_view n(name);
    return n.size() > 4 && EndsWithIgnoreCase(n, ".ics");
}

bool IsSpecialFile(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode); }

class StoreLister {
public:
    explicit StoreLister(StoreListing* out) : m_out(out) {}

    void AddStore(const std::string& path) {
        const size_t first = m_out->files.size();
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            // Missing: watched through its folder, so that it is seen once it comes.
            m_out->watch.push_back({path, false});
            return;
        }
        if (S_ISDIR(st.st_mode)) AddFolder(path, st, 0);
        else AddFile(path, st, true);
        if (!S_ISDIR(st.st_mode)) m_out->watch.push_back({path, false});
        // Directory order is arbitrary; name order keeps the item order stable.
        std::sort(m_out->files.begin() + static_cast<std::ptrdiff_t>(first), m_out->files.end(),
                  [](const StoreEntry& a, const StoreEntry& b) { return a.path < b.path; });
    }

private:
    void AddFile(const std::string& path, const struct stat& st, bool named) {
        if (S_ISREG(st.st_mode)) {
            // One file reached twice (a link, two stores) is read once.
            if (!m_files.insert({st.st_dev, st.st_ino}).second) return;
            m_out->files.push_back({path, StampOf(st), {}});
        } else if (IsSpecialFile(st.st_mode) || named) {
            m_out->files.push_back({path, StampOf(st), "not a regular file; skipped"});
        }
    }

    // The folder's calendars and its subfolders' (the collections of a
    // vdir), following symbolic links; a folder seen before is not entered
    // again, so a link back up does not loop.
    void AddFolder(const std::string& path, const struct stat& st, int depth) {
        if (depth > kMaxFolderDepth || !m_folders.insert({st.st_dev, st.st_ino}).second) return;
        DIR* dir = opendir(path.c_str());
        if (!dir) {
            m_out->files.push_back({path, StampOf(st), std::string("cannot read the folder: ") + std::strerror(errno)});
            return;
        }
        m_out->watch.push_back({path, true});
        std::vector<std::string> folders;
        while (struct dirent* entry = readdir(dir)) {
            // Hidden entries are the sync tools' and version control's own.
            if (entry->d_name[0] == '.') continue;
            const bool ics = HasIcsExtension(entry->d_name);
            if (!ics && entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
            std::string full = path + "/" + entry->d_name;
            struct stat fst {};
            if (stat(full.c_str(), &fst) != 0) continue;  // gone since the listing, or a dangling link
            if (S_ISDIR(fst.st_mode)) folders.push_back(std::move(full));
            else if (ics) AddFile(full, fst, false);
        }
        closedir(dir);
        for (const std::string& folder : folders) {
            struct stat fst {};
            if (stat(folder.c_str(), &fst) == 0) AddFolder(folder, fst, depth + 1);
        }
    }

    StoreListing* m_out;
    std::set<std::pair<dev_t, ino_t>> m_folders;
    std::set<std::pair<dev_t, ino_t>> m_files;
};

bool SameTargets(const std::vector<WatchTarget>& a, const std::vector<WatchTarget>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].path != b[i].path || a[i].folder != b[i].folder) return false;
    return true;
}

}  // namespace

StoreListing ListStoreFiles(const std::vector<std::string>& paths) {
    StoreListing listing;
    StoreLister lister(&listing);
    for (const std::string& path : paths) lister.AddStore(path);
    return listing;
}

bool SameStoreEntries(const std::vector<StoreEntry>& a, const std::vector<StoreEntry>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].path != b[i].path || !(a[i].stamp == b[i].stamp) || a[i].problem != b[i].problem) return false;
    return true;
}

int OpenStoreFile(const StoreEntry& file, off_t maxSize, std::string* cause) {
    cause->clear();
    if (file.stamp.size > maxSize) {
        *cause = "larger than " + std::to_string(maxSize >> 20) + " MiB; skipped";
        return -1;
    }
    // Not blocking: a FIFO put in place of the file since the listing must
    // not hold the thread.
    const int fd = open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) *cause = std::string("cannot read: ") + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *cause = "not a regular file; skipped";
        return -1;
    }
    return fd;
}

void PathSetting::Set(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_paths.clear();
    for (const std::string& p : paths)
        if (!p.empty()) m_paths.push_back(p);
}

std::vector<std::string> PathSetting::Get() const {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_paths.empty()) return m_paths;
    }
    const char* env = std::getenv(m_variable);
    return env ? SplitTaskStoreList(env) : std::vector<std::string>{};
}

void WarnStoreFile(const std::string& file, const std::string& cause) {
    std::lock_guard<std::mutex> hold(g_warnLock);
    if (g_warn) g_warn(file, cause);
    else std::fprintf(stderr, "%s: %s\n", file.c_str(), cause.c_str());
}

void SetStoreWarningHandler(std::function<void(const std::string&, const std::string&)> handler) {
    std::lock_guard<std::mutex> hold(g_warnLock);
    g_warn = std::move(handler);
}

void SetStoreWatching(bool watch) { g_watching = watch; }
bool StoreWatching() { return g_watching; }

void StoreWatch::Listen(const std::shared_ptr<EventObject>& event) {
    {
        std::lock_guard<std::mutex> hold(m_listenLock);
        m_events.push_back(event);
    }
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_watch || !g_watching) return;
    m_watch = std::make_unique<FileWatch>([this] { SignalAll(); });
    m_watched.clear();
}

void StoreWatch::Unlisten(const std::shared_ptr<EventObject>& event) {
    {
        std::lock_guard<std::mutex> hold(m_listenLock);
        m_events.erase(std::remove_if(m_events.begin(), m_events.end(),
                                      [&](const std::weak_ptr<EventObject>& e) {
                                          auto held = e.lock();
                                          return !held || held == event;
                                      }),
                       m_events.end());
        if (!m_events.empty()) return;
    }
    // The last listener gone, the watcher's thread ends too.
    std::lock_guard<std::mutex> hold(m_lock);
    m_watch.reset();
    m_watched.clear();
}

void StoreWatch::Follow(const std::vector<WatchTarget>& targets,
                        const std::function<void(const std::string&, const std::string&)>& warn) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_watch || SameTargets(targets, m_watched)) return;
    WatchFailure failure;
    if (!m_watch->SetTargets(targets, &failure) && !m_warned) {
        // Once: the pass every few seconds still finds every change, only later.
        warn(failure.path, "cannot watch for changes (" + failure.cause + "); " + m_what +
                               " is read every 5 seconds instead");
        m_warned = true;
    }
    m_watched = targets;
}

void StoreWatch::SignalAll() {
    std::lock_guard<std::mutex> hold(m_listenLock);
    // A closed handle's event is gone: forgotten here.
    m_events.erase(std::remove_if(m_events.begin(), m_events.end(),
                                  [](const std::weak_ptr<EventObject>& e) { return e.expired(); }),
                   m_events.end());
    for (const auto& e : m_events)
        if (auto event = e.lock()) event->Signal();
}

HANDLE StoreWatch::MakeListener() {
    HANDLE h = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!h) return 0;
    if (auto event = LookupHandleAs<EventObject>(h, HandleKind::Event)) Listen(event);
    return h;
}

void StoreWatch::CloseListener(HANDLE change) {
    if (!change) return;
    if (auto event = LookupHandleAs<EventObject>(change, HandleKind::Event)) Unlisten(event);
    CloseHandle(change);
}

}  // namespace hs
