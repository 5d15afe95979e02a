#include "platform/taskstore/task_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/wide_string.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/file_stamp.h"
#include "platform/kernel/file_watch.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel_objects.h"
#include "platform/taskstore/ical_tasks.h"

namespace hs {
namespace {

// ---------------------------------------------------------------------------
// Where the store is.

std::mutex g_pathLock;
std::vector<std::string> g_paths;

std::mutex g_warnLock;
std::function<void(const std::string&, const std::string&)> g_warn;

// Off for a process that reads the stores once: no watcher thread, no watches.
std::atomic<bool> g_watching{true};

void Warn(const std::string& file, const std::string& cause) {
    std::lock_guard<std::mutex> hold(g_warnLock);
    if (g_warn) g_warn(file, cause);
    else std::fprintf(stderr, "%s: %s\n", file.c_str(), cause.c_str());
}

// ---------------------------------------------------------------------------
// The parsed store, shared by every application object of the process and
// re-read only where the files changed.

using FileTasks = std::shared_ptr<const std::vector<TaskRecord>>;

struct StoreFile {
    std::string path;
    FileStamp stamp;
    FileTasks tasks;
    // Why the entry gives no tasks (not a regular file, a folder that cannot
    // be read): warned about once, when it is new or changed.
    std::string problem;
};

// What one look at the stores finds: the files in the order their tasks
// count, and the folders and files to watch.
struct Listing {
    std::vector<StoreFile> files;
    std::vector<WatchTarget> watch;
};

// What one logon sees: the tasks of every file, merged, kept alive together.
struct Snapshot {
    std::vector<FileTasks> files;
    std::vector<std::string> paths;  // of the files, in their order
    std::vector<const TaskRecord*> tasks;
    std::vector<uint32_t> fileOf;  // per task: its file's place in paths
};

// A store file beyond this size is not read at all: a calendar of tasks is
// kilobytes to a few megabytes, and a runaway file must not exhaust memory.
constexpr off_t kMaxStoreFileSize = off_t(256) << 20;

// Collections nest a level or two; deeper than this is a mistake, not a store.
constexpr int kMaxFolderDepth = 32;

bool HasIcsExtension(const char* name) {
    std::string_view n(name);
    return n.size() > 4 && EndsWithIgnoreCase(n, ".ics");
}

bool IsSpecialFile(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode); }

class StoreLister {
public:
    explicit StoreLister(Listing* out) : m_out(out) {}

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
                  [](const StoreFile& a, const StoreFile& b) { return a.path < b.path; });
    }

private:
    void AddFile(const std::string& path, const struct stat& st, bool named) {
        if (S_ISREG(st.st_mode)) {
            // One file reached twice (a link, two stores) is read once.
            if (!m_files.insert({st.st_dev, st.st_ino}).second) return;
            m_out->files.push_back({path, StampOf(st), {}, {}});
        } else if (IsSpecialFile(st.st_mode) || named) {
            m_out->files.push_back({path, StampOf(st), {}, "not a regular file; skipped"});
        }
    }

    // The folder's calendars and its subfolders' (the collections of a
    // vdir), following symbolic links; a folder seen before is not entered
    // again, so a link back up does not loop.
    void AddFolder(const std::string& path, const struct stat& st, int depth) {
        if (depth > kMaxFolderDepth || !m_folders.insert({st.st_dev, st.st_ino}).second) return;
        DIR* dir = opendir(path.c_str());
        if (!dir) {
            m_out->files.push_back({path, StampOf(st), {}, std::string("cannot read the folder: ") + std::strerror(errno)});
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

    Listing* m_out;
    std::set<std::pair<dev_t, ino_t>> m_folders;
    std::set<std::pair<dev_t, ino_t>> m_files;
};

Listing ListStores(const std::vector<std::string>& paths) {
    Listing listing;
    StoreLister lister(&listing);
    for (const std::string& path : paths) lister.AddStore(path);
    return listing;
}

// Reads one calendar file; a warning for what cannot be read or parsed.
// A file gone since the listing is no error: it has no tasks now.
FileTasks ReadStoreFile(const StoreFile& file) {
    static const FileTasks kNone = std::make_shared<const std::vector<TaskRecord>>();
    if (file.stamp.size > kMaxStoreFileSize) {
        Warn(file.path, "larger than 256 MiB; skipped");
        return kNone;
    }
    // Not blocking: a FIFO put in place of the file since the listing must
    // not hold the thread.
    const int fd = open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) Warn(file.path, std::string("cannot read: ") + std::strerror(errno));
        return kNone;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        Warn(file.path, "not a regular file; skipped");
        return kNone;
    }
    ICalendarReport report;
    std::string error;
    auto tasks = std::make_shared<std::vector<TaskRecord>>();
    const bool read = ReadTasksFromICalendarFile(fd, kMaxStoreFileSize, tasks.get(), &report, &error);
    close(fd);
    if (!read) {
        Warn(file.path, "cannot read: " + error);
    } else if (!report.calendar && report.bytes > 0) {
        Warn(file.path, "not an iCalendar file; skipped");
    } else if (report.unreadable > 0) {
        Warn(file.path, std::to_string(report.unreadable) + " of its components cannot be read; the rest counts");
    }
    if (read && report.calendar && report.oversized > 0) {
        Warn(file.path, std::to_string(report.oversized) + " of its components hold a line longer than " +
                            std::to_string(kMaxICalendarLineBytes >> 10) + " KiB or more than " +
                            std::to_string(kMaxICalendarComponentLines) + " lines; skipped, the rest counts");
    }
    return tasks;
}

// Who wants to hear of changes: the events that WatchTaskStore handed out.
class ChangeListeners {
public:
    void Add(const std::shared_ptr<EventObject>& event) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.push_back(event);
    }
    // How many are left.
    size_t Remove(const std::shared_ptr<EventObject>& event) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.erase(std::remove_if(m_events.begin(), m_events.end(),
                                      [&](const std::weak_ptr<EventObject>& e) {
                                          auto held = e.lock();
                                          return !held || held == event;
                                      }),
                       m_events.end());
        return m_events.size();
    }
    void SignalAll() {
        std::lock_guard<std::mutex> hold(m_lock);
        // A closed handle's event is gone: forgotten here.
        m_events.erase(std::remove_if(m_events.begin(), m_events.end(),
                                      [](const std::weak_ptr<EventObject>& e) { return e.expired(); }),
                       m_events.end());
        for (const auto& e : m_events)
            if (auto event = e.lock()) event->Signal();
    }

private:
    std::mutex m_lock;
    std::vector<std::weak_ptr<EventObject>> m_events;
};

class StoreCache {
public:
    std::shared_ptr<const Snapshot> Current(const std::vector<std::string>& paths) {
        std::lock_guard<std::mutex> hold(m_lock);
        Listing now = ListStores(paths);
        UpdateWatch(paths, now.watch);
        if (m_snapshot && paths == m_paths && SameListing(now.files)) return m_snapshot;
        // Keep what is unchanged, read what is new or changed.
        std::unordered_map<std::string, const StoreFile*> old;
        for (const StoreFile& f : m_files) old.emplace(f.path, &f);
        for (StoreFile& f : now.files) {
            auto it = old.find(f.path);
            if (it != old.end() && it->second->stamp == f.stamp && it->second->problem == f.problem) {
                f.tasks = it->second->tasks;
                continue;
            }
            if (!f.problem.empty()) {
                Warn(f.path, f.problem);
                f.tasks = std::make_shared<const std::vector<TaskRecord>>();
            } else {
                f.tasks = ReadStoreFile(f);
            }
        }
        m_files = std::move(now.files);
        m_paths = paths;
        m_snapshot = Merge(m_files);
        ++m_reads;
        return m_snapshot;
    }

    unsigned Reads() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_reads;
    }

    // Starts watching on the first call; the stores' folders are watched
    // from the next look at them on.
    void Listen(const std::shared_ptr<EventObject>& event) {
        m_listeners.Add(event);
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_watch || !g_watching) return;
        m_watch = std::make_unique<FileWatch>([this] { m_listeners.SignalAll(); });
        m_watched.clear();
    }

    // The last listener gone, the watcher's thread ends too.
    void Unlisten(const std::shared_ptr<EventObject>& event) {
        if (m_listeners.Remove(event) > 0) return;
        std::lock_guard<std::mutex> hold(m_lock);
        m_watch.reset();
        m_watched.clear();
    }

private:
    void UpdateWatch(const std::vector<std::string>& paths, const std::vector<WatchTarget>& targets) {
        if (!m_watch) return;
        if (paths == m_paths && SameTargets(targets)) return;
        WatchFailure failure;
        if (!m_watch->SetTargets(targets, &failure) && !m_watchWarned) {
            // Once: the 5-second pass still finds every change, only later.
            Warn(failure.path,
                 "cannot watch for changes (" + failure.cause + "); the task store is read every 5 seconds instead");
            m_watchWarned = true;
        }
        m_watched = targets;
    }

    bool SameTargets(const std::vector<WatchTarget>& targets) const {
        if (targets.size() != m_watched.size()) return false;
        for (size_t i = 0; i < targets.size(); ++i)
            if (targets[i].path != m_watched[i].path || targets[i].folder != m_watched[i].folder) return false;
        return true;
    }

    bool SameListing(const std::vector<StoreFile>& now) const {
        if (now.size() != m_files.size()) return false;
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i].path != m_files[i].path || !(now[i].stamp == m_files[i].stamp) ||
                now[i].problem != m_files[i].problem)
                return false;
        return true;
    }

    // One task per UID across all the stores: a UID that two files carry
    // counts once, from the first file (stores in the order given, each in
    // name order).
    static std::shared_ptr<const Snapshot> Merge(const std::vector<StoreFile>& files) {
        auto snap = std::make_shared<Snapshot>();
        size_t total = 0, withTasks = 0;
        for (const StoreFile& f : files) {
            total += f.tasks->size();
            withTasks += f.tasks->empty() ? 0 : 1;
        }
        snap->tasks.reserve(total);
        snap->fileOf.reserve(total);
        // Within one file each UID is one task already: a store of one file
        // (the large case) needs no set of them.
        const bool oneFile = withTasks <= 1;
        std::unordered_set<std::string_view> seen;
        for (const StoreFile& f : files) {
            const auto file = static_cast<uint32_t>(snap->paths.size());
            snap->files.push_back(f.tasks);
            snap->paths.push_back(f.path);
            for (const TaskRecord& t : *f.tasks)
                if (oneFile || t.texts.Uid().empty() || seen.insert(t.texts.Uid()).second) {
                    snap->tasks.push_back(&t);
                    snap->fileOf.push_back(file);
                }
        }
        return snap;
    }

    std::mutex m_lock;
    std::vector<std::string> m_paths;
    std::vector<StoreFile> m_files;
    std::shared_ptr<const Snapshot> m_snapshot;
    unsigned m_reads = 0;
    ChangeListeners m_listeners;
    std::unique_ptr<FileWatch> m_watch;
    std::vector<WatchTarget> m_watched;
    bool m_watchWarned = false;
};

StoreCache& Cache() {
    static StoreCache* cache = new StoreCache;  // never destroyed: threads may log on during exit
    return *cache;
}

// ---------------------------------------------------------------------------
// The objects.

HRESULT CopyText(std::string_view text, LPWSTR buffer, UINT capacity) {
    if (!buffer || capacity == 0) return E_POINTER;
    CopyWide(buffer, capacity, ToUtf16(text).c_str());
    return S_OK;
}

template <class T>
HRESULT Give(T value, T* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

// An item is a part of its collection: its references are the collection's
// (which keeps the snapshot it reads alive), so a pass over many tasks makes
// no object per task.
class TaskItem final : public ITask, public ITaskSource {
public:
    TaskItem(IUnknown* owner, const TaskRecord* task, const std::string* file)
        : m_owner(owner), m_task(*task), m_file(*file) {}

    ULONG AddRef() override { return m_owner->AddRef(); }
    ULONG Release() override { return m_owner->Release(); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        ITask* task = this;
        ITaskSource* source = this;
        return FindInterface(riid, ppv, {{IID_IUnknown, task}, {IID_ITask, task}, {IID_ITaskSource, source}});
    }
    // In the platform's spelling, so that the path comes back as this file.
    HRESULT get_FileName(LPWSTR buffer, UINT capacity) override {
        if (!buffer || capacity == 0) return E_POINTER;
        CopyWide(buffer, capacity, PlatformPath(m_file).c_str());
        return S_OK;
    }
    HRESULT get_Uid(LPWSTR buffer, UINT capacity) override { return CopyText(m_task.texts.Uid(), buffer, capacity); }
    HRESULT get_Subject(LPWSTR buffer, UINT capacity) override {
        return CopyText(m_task.texts.Subject(), buffer, capacity);
    }
    HRESULT get_Categories(LPWSTR buffer, UINT capacity) override {
        return CopyText(m_task.texts.Categories(), buffer, capacity);
    }
    HRESULT get_Body(LPWSTR buffer, UINT capacity) override { return CopyText(m_task.texts.Body(), buffer, capacity); }
    HRESULT get_Importance(LONG* v) override { return Give(m_task.priority, v); }
    HRESULT get_PercentComplete(LONG* v) override { return Give(m_task.completed ? LONG(100) : m_task.percent, v); }
    HRESULT get_StartDate(DATE* v) override { return Give(m_task.start, v); }
    HRESULT get_DateCompleted(DATE* v) override { return Give(m_task.dateCompleted, v); }
    HRESULT get_IsRecurring(VARIANT_BOOL* v) override { return Give(Bool(m_task.recurring), v); }
    HRESULT get_ReminderSet(VARIANT_BOOL* v) override { return Give(Bool(m_task.reminder), v); }
    HRESULT get_DueDate(DATE* v) override { return Give(m_task.due, v); }
    HRESULT get_Occurrences(LONG* v) override { return Give(m_task.components, v); }
    HRESULT get_Sensitivity(LONG* v) override { return Give(m_task.sensitivity, v); }
    HRESULT get_Complete(VARIANT_BOOL* v) override { return Give(Bool(m_task.completed), v); }

private:
    static VARIANT_BOOL Bool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }
    IUnknown* m_owner;
    const TaskRecord& m_task;
    const std::string& m_file;
};

class TaskCollection final : public ComObject<TaskCollection, IPOutlookItemCollection> {
public:
    explicit TaskCollection(std::shared_ptr<const Snapshot> snap) : m_snap(std::move(snap)) {}
    // False when memory runs out.
    bool MakeItems() noexcept {
        try {
            m_items.reserve(m_snap->tasks.size());
            for (size_t i = 0; i < m_snap->tasks.size(); ++i)
                m_items.emplace_back(static_cast<IPOutlookItemCollection*>(this), m_snap->tasks[i],
                                     &m_snap->paths[m_snap->fileOf[i]]);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return FindInterface(riid, ppv, {{IID_IUnknown, this}, {IID_IPOutlookItemCollection, this}});
    }
    HRESULT get_Count(INT* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<INT>(std::min<size_t>(m_snap->tasks.size(), 0x7FFFFFFF));
        return S_OK;
    }
    HRESULT Item(INT index, ITask** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (index < 1 || static_cast<size_t>(index) > m_items.size()) return E_INVALIDARG;
        *item = &m_items[static_cast<size_t>(index) - 1];
        (*item)->AddRef();
        return S_OK;
    }

private:
    std::shared_ptr<const Snapshot> m_snap;
    std::vector<TaskItem> m_items;
};

class TaskFolder final : public ComObject<TaskFolder, IFolder> {
public:
    explicit TaskFolder(std::shared_ptr<const Snapshot> snap) : m_snap(std::move(snap)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return FindInterface(riid, ppv, {{IID_IUnknown, this}, {IID_IFolder, this}});
    }
    HRESULT get_Items(IPOutlookItemCollection** items) override {
        if (!items) return E_POINTER;
        *items = nullptr;
        ComPtr<TaskCollection> collection(new (std::nothrow) TaskCollection(m_snap));
        if (!collection || !collection->MakeItems()) return E_OUTOFMEMORY;
        *items = collection.Detach();
        return S_OK;
    }

private:
    std::shared_ptr<const Snapshot> m_snap;
};

// One object per thread that counts: it is not meant to be shared between
// threads while logged on.
class Application final : public ComObject<Application, IPOutlookApp> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return FindInterface(riid, ppv, {{IID_IUnknown, this}, {IID_IPOutlookApp, this}});
    }
    HRESULT Logon(LONG window) override {
        m_snap = Cache().Current(TaskStoreLocation().paths);
        return S_OK;
    }
    HRESULT Logoff() override {
        m_snap.reset();
        return S_OK;
    }
    HRESULT GetDefaultFolder(INT folder, IFolder** result) override {
        if (!result) return E_POINTER;
        *result = nullptr;
        if (folder != olFolderTasks) return E_INVALIDARG;
        if (!m_snap) return E_UNEXPECTED;  // not logged on
        *result = new (std::nothrow) TaskFolder(m_snap);
        return *result ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::shared_ptr<const Snapshot> m_snap;
};

// The COM runtime's table of built-in classes is built on first use, so
// registering from a static initialiser of this library is safe.
const bool kApplicationRegistered = RegisterBuiltinClass(CLSID_Application, CreateTaskStoreApplication);

}  // namespace

void SetTaskStorePaths(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> hold(g_pathLock);
    g_paths.clear();
    for (const std::string& p : paths)
        if (!p.empty()) g_paths.push_back(p);
}

void SetTaskStorePath(const char* path) {
    SetTaskStorePaths(path && *path ? std::vector<std::string>{path} : std::vector<std::string>{});
}

std::vector<std::string> SplitTaskStoreList(const std::string& list) {
    std::vector<std::string> paths;
    size_t at = 0;
    while (at <= list.size()) {
        size_t colon = list.find(':', at);
        if (colon == std::string::npos) colon = list.size();
        if (colon > at) paths.push_back(list.substr(at, colon - at));
        at = colon + 1;
    }
    return paths;
}

TaskStoreLocationInfo TaskStoreLocation() {
    {
        std::lock_guard<std::mutex> hold(g_pathLock);
        if (!g_paths.empty()) return {g_paths, false};
    }
    if (const char* env = std::getenv("HOMESCREEN_TASKS"); env && *env) {
        std::vector<std::string> paths = SplitTaskStoreList(env);
        if (!paths.empty()) return {paths, false};
    }
    if (const char* data = std::getenv("HOMESCREEN_DATA"); data && *data) return {{std::string(data) + "/tasks"}, true};
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return {{std::string(xdg) + "/homescreen/tasks"}, true};
    if (const char* home = std::getenv("HOME"); home && *home)
        return {{std::string(home) + "/.local/share/homescreen/tasks"}, true};
    return {{"tasks"}, true};
}

bool CheckTaskStorePath(const std::string& path, std::string* cause) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        *cause = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        DIR* dir = opendir(path.c_str());
        if (!dir) {
            *cause = std::strerror(errno);
            return false;
        }
        closedir(dir);
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        *cause = "not a file or a folder";
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *cause = std::strerror(errno);
        return false;
    }
    close(fd);
    return true;
}

void SetTaskStoreWarningHandler(std::function<void(const std::string& file, const std::string& cause)> handler) {
    std::lock_guard<std::mutex> hold(g_warnLock);
    g_warn = std::move(handler);
}

void SetTaskStoreWatching(bool watch) { g_watching = watch; }

HANDLE WatchTaskStore() {
    HANDLE h = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!h) return 0;
    if (auto event = LookupHandleAs<EventObject>(h, HandleKind::Event)) Cache().Listen(event);
    return h;
}

void UnwatchTaskStore(HANDLE change) {
    if (!change) return;
    if (auto event = LookupHandleAs<EventObject>(change, HandleKind::Event)) Cache().Unlisten(event);
    CloseHandle(change);
}

unsigned TaskStoreReadCount() { return Cache().Reads(); }

HRESULT CreateTaskStoreApplication(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<Application> app(new (std::nothrow) Application);
    if (!app) return E_OUTOFMEMORY;
    return app->QueryInterface(riid, ppv);
}

}  // namespace hs
