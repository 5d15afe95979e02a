#include "platform/taskstore/store_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/wide_string.h"
#include "platform/kernel/kernel_objects.h"
#include "platform/taskstore/task_store.h"

namespace hs {
namespace {

std::mutex g_warnLock;
std::function<void(const std::string&, const std::string&)> g_warn;

// Off for a process that reads the stores once: no watcher thread, no watches.
std::atomic<bool> g_watching{true};

// How often a watched store is read whole all the same: a change the watch
// cannot see (a file system that does not report, the target of a symbolic
// link to a folder changing) is found within this.
constexpr int64_t kFullLookIntervalMs = 10 * 60 * 1000;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Collections nest a level or two; deeper than this is a mistake, not a store.
constexpr int kMaxFolderDepth = 32;

bool HasIcsExtension(const char* name) {
    std::string_view n(name);
    return n.size() > 4 && EndsWithIgnoreCase(n, ".ics");
}

bool IsSpecialFile(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode); }

// An entry of a folder as last read: a calendar file or a folder, its
// state following symbolic links.
struct ScannedEntry {
    mode_t mode = 0;
    FileStamp stamp;
    bool link = false;  // reached through a symbolic link
};

// A folder as last read, its entries by name.
struct FolderScan {
    FileStamp stamp;  // of the folder itself, taken before its entries
    std::map<std::string, ScannedEntry> entries;
};

std::string ParentPath(const std::string& path, std::string* name) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    *name = path.substr(slash + 1);
    return path.substr(0, slash);
}

// What an entry of a folder is, or false when it is none the store holds
// (not a calendar, hidden, gone, a dangling link). The entry called name is
// reached as where from the folder at (its name, or its whole path);
// type is readdir's guess, DT_UNKNOWN when none.
bool ScanEntry(int at, const char* where, const char* name, unsigned char type, ScannedEntry* out) {
    // Hidden entries are the sync tools' and version control's own.
    if (name[0] == '.' || name[0] == 0) return false;
    const bool ics = HasIcsExtension(name);
    if (!ics && type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) return false;
    struct stat st {};
    if (fstatat(at, where, &st, 0) != 0) return false;  // gone since the listing, or a dangling link
    if (!S_ISDIR(st.st_mode) && !ics) return false;
    if (type == DT_UNKNOWN) {
        struct stat own {};
        out->link = fstatat(at, where, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
    } else {
        out->link = type == DT_LNK;
    }
    out->mode = st.st_mode;
    out->stamp = StampOf(st);
    return true;
}

}  // namespace

struct StoreTree::Folders {
    std::unordered_map<std::string, FolderScan> scans;
    // The files reached through symbolic links in the latest listing, as read.
    std::vector<StoreEntry> linked;

    // Reads a folder's entries; false (errno set) when it cannot be read.
    static bool Scan(const std::string& path, FolderScan* out) {
        DIR* dir = opendir(path.c_str());
        if (!dir) return false;
        // Before the entries: a change after it shows in the folder's times.
        struct stat st {};
        if (fstat(dirfd(dir), &st) == 0) out->stamp = StampOf(st);
        while (struct dirent* entry = readdir(dir)) {
            ScannedEntry e;
            if (ScanEntry(dirfd(dir), entry->d_name, entry->d_name, entry->d_type, &e))
                out->entries.emplace(entry->d_name, std::move(e));
        }
        closedir(dir);
        return true;
    }

    // Drops what was read of a folder and of everything under it.
    void ForgetFolder(const std::string& path) {
        if (scans.erase(path) == 0) return;
        const std::string under = path + "/";
        for (auto it = scans.begin(); it != scans.end();)
            it = it->first.compare(0, under.size(), under) == 0 ? scans.erase(it) : std::next(it);
    }

    // A path that changed: read again as an entry of its folder, and as a
    // folder when it is one.
    void Forget(const std::string& path) {
        ForgetFolder(path);
        std::string name;
        const std::string parent = ParentPath(path, &name);
        auto folder = scans.find(parent);
        if (name.empty() || folder == scans.end()) return;  // a store itself: looked at anew each time
        ScannedEntry e;
        // The parent's path reaches the entry as the reading did.
        if (ScanEntry(AT_FDCWD, path.c_str(), name.c_str(), DT_UNKNOWN, &e))
            folder->second.entries[name] = e;
        else
            folder->second.entries.erase(name);
    }
};

namespace {

class StoreLister {
public:
    StoreLister(StoreListing* out, StoreTree::Folders* tree) : m_out(out), m_tree(tree) { m_tree->linked.clear(); }

    void AddStore(const std::string& path) {
        const size_t first = m_out->files.size();
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            // Missing: watched through its folder, so that it is seen once it comes.
            m_out->watch.push_back({path, false});
            // Its folder missing too, nothing watches for it.
            const size_t slash = path.find_last_of('/');
            const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
            struct stat fst {};
            if (stat(folder.c_str(), &fst) != 0) m_out->unwatched = true;
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            AddFolder(path, StampOf(st), 0);
        } else {
            struct stat own {};
            AddFile(path, StampOf(st), st.st_mode, true, lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode));
            m_out->watch.push_back({path, false});
        }
        // Name order within each folder is not always name order of the
        // whole paths; in a vdir of one collection it is.
        const auto begin = m_out->files.begin() + static_cast<std::ptrdiff_t>(first);
        const auto byPath = [](const StoreEntry& a, const StoreEntry& b) { return a.path < b.path; };
        if (!std::is_sorted(begin, m_out->files.end(), byPath)) std::sort(begin, m_out->files.end(), byPath);
    }

private:
    void AddFile(const std::string& path, const FileStamp& stamp, mode_t mode, bool named, bool link) {
        if (S_ISREG(mode)) {
            // One file reached twice (a link, two stores) is read once.
            if (!m_files.insert({stamp.device, stamp.inode}).second) return;
            m_out->files.push_back({path, stamp, {}});
            if (link) m_tree->linked.push_back(m_out->files.back());
        } else if (IsSpecialFile(mode) || named) {
            m_out->files.push_back({path, stamp, "not a regular file; skipped"});
        }
    }

    // The folder's calendars and its subfolders' (the collections of a
    // vdir), following symbolic links; a folder seen before is not entered
    // again, so a link back up does not loop.
    void AddFolder(const std::string& path, const FileStamp& stamp, int depth) {
        if (depth > kMaxFolderDepth || !m_folders.insert({stamp.device, stamp.inode}).second) return;
        auto scan = m_tree->scans.find(path);
        if (scan == m_tree->scans.end()) {
            FolderScan fresh;
            if (!StoreTree::Folders::Scan(path, &fresh)) {
                // Not kept: read again at the next look, as nothing watches it.
                m_out->files.push_back({path, stamp, std::string("cannot read the folder: ") + std::strerror(errno)});
                m_out->unwatched = true;
                return;
            }
            scan = m_tree->scans.emplace(path, std::move(fresh)).first;
        }
        m_out->watch.push_back({path, true});
        std::vector<std::pair<std::string, FileStamp>> folders;
        for (const auto& [name, entry] : scan->second.entries) {
            std::string full = path + "/" + name;
            if (S_ISDIR(entry.mode)) folders.emplace_back(std::move(full), entry.stamp);
            else AddFile(full, entry.stamp, entry.mode, false, entry.link);
        }
        for (const auto& [folder, folderStamp] : folders) AddFolder(folder, folderStamp, depth + 1);
    }

    StoreListing* m_out;
    StoreTree::Folders* m_tree;
    struct FileIdHash {
        size_t operator()(const std::pair<dev_t, ino_t>& id) const {
            return std::hash<uint64_t>()(uint64_t(id.second) * 0x9E3779B97F4A7C15ull ^ uint64_t(id.first));
        }
    };
    std::set<std::pair<dev_t, ino_t>> m_folders;
    std::unordered_set<std::pair<dev_t, ino_t>, FileIdHash> m_files;
};

bool SameTargets(const std::vector<WatchTarget>& a, const std::vector<WatchTarget>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].path != b[i].path || a[i].folder != b[i].folder) return false;
    return true;
}

}  // namespace

StoreListing ListStoreFiles(const std::vector<std::string>& paths) {
    StoreTree tree;
    return tree.ListAll(paths);
}

StoreTree::StoreTree() : m_folders(std::make_unique<Folders>()) {}
StoreTree::~StoreTree() = default;

StoreListing StoreTree::ListAll(const std::vector<std::string>& paths) {
    m_folders->scans.clear();
    return ListChanged(paths, {});
}

StoreListing StoreTree::ListChanged(const std::vector<std::string>& paths, const std::vector<std::string>& changed) {
    for (const std::string& path : changed) m_folders->Forget(path);
    StoreListing listing;
    StoreLister lister(&listing, m_folders.get());
    for (const std::string& path : paths) lister.AddStore(path);
    return listing;
}

std::vector<std::string> StoreTree::ChangedLinks() const {
    std::vector<std::string> changed;
    for (const StoreEntry& e : m_folders->linked) {
        struct stat st {};
        if (stat(e.path.c_str(), &st) != 0 || !(StampOf(st) == e.stamp)) changed.push_back(e.path);
    }
    return changed;
}

std::vector<std::string> StoreTree::ChangedSinceRead(const std::vector<WatchTarget>& folders) const {
    std::vector<std::string> changed;
    for (const WatchTarget& t : folders) {
        auto scan = m_folders->scans.find(t.path);
        if (!t.folder || scan == m_folders->scans.end()) continue;
        struct stat st {};
        if (stat(t.path.c_str(), &st) != 0 || !(StampOf(st) == scan->second.stamp)) changed.push_back(t.path);
    }
    return changed;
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
    m_vouched = false;  // the new watch has seen nothing yet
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
    m_vouched = false;
}

StoreWatch::Look StoreWatch::LookAt(const std::vector<std::string>& paths, const Warning& warn) {
    std::lock_guard<std::mutex> hold(m_lock);
    const int64_t now = NowMs();
    Look look;
    if (m_watch && m_vouched && paths == m_paths && now < m_nextFullLookMs) {
        FileChanges changes = m_watch->TakeChanges();
        if (!changes.lost) {
            std::vector<std::string> links = m_tree.ChangedLinks();
            changes.paths.insert(changes.paths.end(), links.begin(), links.end());
            if (changes.paths.empty()) {
                look.unchanged = true;
                return look;
            }
            const std::vector<WatchTarget> before = m_watched;
            look.listing = m_tree.ListChanged(paths, changes.paths);
            m_vouched = SetWatched(look.listing.watch, changes.watchGone, warn) && !look.listing.unwatched;
            CatchUp(paths, before, &look.listing, warn);
            return look;
        }
    }
    // What happened before this look, it sees; what happens during it, the
    // next one does.
    if (m_watch) m_watch->TakeChanges();
    look.listing = m_tree.ListAll(paths);
    m_paths = paths;
    m_nextFullLookMs = now + kFullLookIntervalMs;
    m_vouched = m_watch && SetWatched(look.listing.watch, true, warn) && !look.listing.unwatched;
    CatchUp(paths, {}, &look.listing, warn);
    return look;
}

void StoreWatch::Follow(const std::vector<WatchTarget>& targets, const Warning& warn) {
    std::lock_guard<std::mutex> hold(m_lock);
    SetWatched(targets, false, warn);
}

bool StoreWatch::SetWatched(const std::vector<WatchTarget>& targets, bool always, const Warning& warn) {
    if (!m_watch) return false;
    if (!always && SameTargets(targets, m_watched)) return m_vouched;
    WatchFailure failure;
    const bool ok = m_watch->SetTargets(targets, &failure);
    if (!ok && !m_warned) {
        // Once: the pass every few seconds still finds every change, only later.
        warn(failure.path, "cannot watch for changes (" + failure.cause + "); " + m_what +
                               " is read every 5 seconds instead");
        m_warned = true;
    }
    m_watched = targets;
    return ok;
}

void StoreWatch::CatchUp(const std::vector<std::string>& paths, const std::vector<WatchTarget>& before,
                         StoreListing* listing, const Warning& warn) {
    if (!m_vouched) return;
    // Each round reads again the folders whose watch is new; a folder found
    // there is watched in the next. Collections nest a level or two.
    for (int round = 0; round < 4; ++round) {
        std::vector<WatchTarget> added;
        for (const WatchTarget& t : listing->watch)
            if (t.folder && std::find_if(before.begin(), before.end(), [&](const WatchTarget& b) {
                                return b.folder && b.path == t.path;
                            }) == before.end())
                added.push_back(t);
        const std::vector<std::string> changed = m_tree.ChangedSinceRead(added);
        if (changed.empty()) return;
        *listing = m_tree.ListChanged(paths, changed);
        m_vouched = SetWatched(listing->watch, false, warn) && !listing->unwatched;
        if (!m_vouched) return;
    }
    m_vouched = false;  // still changing: the next look reads everything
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
