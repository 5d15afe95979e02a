/*
 * Serves the tasks of the configured calendar files to COM clients as a read-only object model.
 * Logon resolves the store's paths and asks one process-wide cache for a Snapshot;
 * GetDefaultFolder, get_Items and Item pass that same snapshot down, so a client's view stays
 * consistent while files change. The cache gets its listing from StoreWatch, parses files whose
 * stamp or problem changed, and merges the tasks by UID. A changed store reaches a client at its
 * next Logon. The functions at the end set where the store is and hand out change events.
 */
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
#include "platform/taskstore/store_files.h"

namespace hs {
namespace {

// ---------------------------------------------------------------------------
// Where the store is.

PathSetting& TaskStorePaths() {
    // Allocated once and not freed, so the setting can still be read while the process exits.
    static PathSetting* paths = new PathSetting("HOMESCREEN_TASKS");
    return *paths;
}

void Warn(const std::string& file, const std::string& cause) { WarnStoreFile(file, cause); }

// ---------------------------------------------------------------------------
// The parsed store, shared by every application object of the process and
// re-read only where the files changed.

using FileTasks = std::shared_ptr<const std::vector<TaskRecord>>;

// Deriving from StoreEntry lets SameStoreEntries compare these with a plain listing, and lets
// Current copy the entry part back into one.
struct StoreFile : StoreEntry {
    FileTasks tasks;
};

// What one logon sees: the tasks of every file, merged, kept alive together.
struct Snapshot {
    // Shared ownership of the parsed vectors: a file read again gets a new vector, while older
    // snapshots keep the one their tasks point into.
    std::vector<FileTasks> files;
    std::vector<std::string> paths;  // of the files, in their order
    // Points into the vectors held by files, so a pointer is good for as long as the snapshot
    // lives and those vectors must not be altered.
    std::vector<const TaskRecord*> tasks;
    // Runs parallel to tasks: tasks[i] came from paths[fileOf[i]].
    std::vector<uint32_t> fileOf;  // per task: its file's place in paths
};

// A store file beyond this size is not read at all: a calendar of tasks is
// kilobytes to a few megabytes, and a runaway file must not exhaust memory.
constexpr off_t kMaxStoreFileSize = off_t(256) << 20;

// Reads one calendar file; a warning for what cannot be read or parsed.
// A file gone since the listing is no error: it has no tasks now.
FileTasks ReadStoreFile(const StoreFile& file) {
    // An empty vector rather than a null pointer, since Merge dereferences the tasks of each file
    // without a check.
    static const FileTasks kNone = std::make_shared<const std::vector<TaskRecord>>();
    std::string cause;
    const int fd = OpenStoreFile(file, kMaxStoreFileSize, &cause);
    if (fd < 0) {
        // An empty cause means the file vanished after the listing, which passes without a
        // warning.
        if (!cause.empty()) Warn(file.path, cause);
        return kNone;
    }
    ICalendarReport report;
    std::string error;
    auto tasks = std::make_shared<std::vector<TaskRecord>>();
    // The limit is given again because OpenStoreFile compared it with the size from the listing,
    // and the file may have grown since.
    const bool read = ReadTasksFromICalendarFile(fd, kMaxStoreFileSize, tasks.get(), &report, &error);
    close(fd);
    if (!read) {
        Warn(file.path, "cannot read: " + error);
    } else if (!report.calendar && report.bytes > 0) {
        // A file of zero bytes is let through silently: it has no tasks, but nothing in it is
        // wrong.
        Warn(file.path, "not an iCalendar file; skipped");
    } else if (report.unreadable > 0) {
        Warn(file.path, std::to_string(report.unreadable) + " of its components cannot be read; the rest counts");
    }
    // Outside the chain above, so that one file can give both warnings, for unreadable components
    // and for oversized ones.
    if (read && report.calendar && report.oversized > 0) {
        Warn(file.path, std::to_string(report.oversized) + " of its components hold a line longer than " +
                            std::to_string(kMaxICalendarLineBytes >> 10) + " KiB or more than " +
                            std::to_string(kMaxICalendarComponentLines) + " lines; skipped, the rest counts");
    }
    return tasks;
}

// m_lock guards the members below except m_watch, which has locks of its own. It is held through
// the reading of files, so a second thread logging on meanwhile waits and then shares the snapshot
// the first one built.
class StoreCache {
public:
    std::shared_ptr<const Snapshot> Current(const std::vector<std::string>& paths) {
        std::lock_guard<std::mutex> hold(m_lock);
        // Warnings go out while m_lock is held, here and in the reading below, so a warning
        // handler must not log on or ask for the read count: it would wait for its own thread.
        StoreWatch::Look look = m_watch.LookAt(paths, Warn);
        if (look.unchanged) {
            if (m_snapshot && paths == m_paths) return m_snapshot;
            // An unchanged look carries no files, which would otherwise pass for an empty store;
            // the entries known from before stand in, without their tasks.
            look.listing.files.assign(m_files.begin(), m_files.end());
        }
        StoreListing& listing = look.listing;
        // A full look, or a change that left the listed entries as they were, ends here: callers
        // get the same snapshot and m_reads stays as it is.
        if (m_snapshot && paths == m_paths && SameStoreEntries(listing.files, m_files)) return m_snapshot;
        std::vector<StoreFile> now;
        now.reserve(listing.files.size());
        // Moves the entries out, so listing.files holds nothing usable from here on.
        for (StoreEntry& e : listing.files) now.push_back({std::move(e), {}});
        // Keep what is unchanged, read what is new or changed.
        std::unordered_map<std::string_view, const StoreFile*> old;
        old.reserve(m_files.size());
        // The keys are views of the paths in m_files and the values point to its elements, so
        // m_files must stay untouched until the loop below is done.
        for (const StoreFile& f : m_files) old.emplace(f.path, &f);
        for (StoreFile& f : now) {
            auto it = old.find(f.path);
            // Both must match for the parsed tasks to be shared. With 500 files of which one was
            // edited, 499 keep their vectors and one is read.
            if (it != old.end() && it->second->stamp == f.stamp && it->second->problem == f.problem) {
                f.tasks = it->second->tasks;
                continue;
            }
            // Such an entry is not opened. It is kept with its problem, so the comparison above
            // holds the warning back until the stamp or the problem changes.
            if (!f.problem.empty()) {
                Warn(f.path, f.problem);
                f.tasks = std::make_shared<const std::vector<TaskRecord>>();
            } else {
                f.tasks = ReadStoreFile(f);
            }
        }
        // Ends the life of what old refers to; it must come after the loop.
        m_files = std::move(now);
        m_paths = paths;
        m_snapshot = Merge(m_files);
        // Counts rebuilt snapshots, not files: a first logon that reads 20 files adds 1, and so
        // does a later one that finds a file removed.
        ++m_reads;
        return m_snapshot;
    }

    unsigned Reads() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_reads;
    }

    // Taken without m_lock, as StoreWatch does its own locking; listeners can come and go while a
    // logon is reading.
    StoreWatch& Watch() { return m_watch; }

private:
    // One task per UID across all the stores: a UID that two files carry
    // counts once, from the first file (stores in the order given, each in
    // name order).
    static std::shared_ptr<const Snapshot> Merge(const std::vector<StoreFile>& files) {
        auto snap = std::make_shared<Snapshot>();
        size_t total = 0, withTasks = 0;
        for (const StoreFile& f : files) {
            // An upper bound, as duplicates are still counted. Reserving it spares the pointer
            // lists from growing during the merge.
            total += f.tasks->size();
            withTasks += f.tasks->empty() ? 0 : 1;
        }
        snap->tasks.reserve(total);
        snap->fileOf.reserve(total);
        // Within one file each UID is one task already: a store of one file
        // (the large case) needs no set of them.
        const bool oneFile = withTasks <= 1;
        // Holds views into the records' texts, which the files keep alive throughout.
        std::unordered_set<std::string_view> seen;
        for (const StoreFile& f : files) {
            // Files without tasks take a place too, which keeps files and paths in step and the
            // index right.
            const auto file = static_cast<uint32_t>(snap->paths.size());
            snap->files.push_back(f.tasks);
            snap->paths.push_back(f.path);
            // A task without a UID cannot be matched with another, so it is kept. Example: a.ics
            // holds u1 and u2, b.ics holds u2 and u3; the result is u1, u2, u3 with fileOf 0, 0,
            // 1, and the second u2 is dropped.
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
    StoreWatch m_watch{"the task store"};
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

// T is deduced from both arguments, so the value must have exactly the type of the out parameter;
// hence LONG(100) and Bool() in the getters below.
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
    // The owner is kept without a reference of its own: the item lives inside it, and a counted
    // one would keep the collection from ever being freed. The task and the path are held by
    // reference and must belong to the owner's snapshot.
    TaskItem(IUnknown* owner, const TaskRecord* task, const std::string* file)
        : m_owner(owner), m_task(*task), m_file(*file) {}

    ULONG AddRef() override { return m_owner->AddRef(); }
    ULONG Release() override { return m_owner->Release(); }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // Each interface has its own base subobject, so the conversions are spelled out. IUnknown
        // is answered with the ITask side, which gives the item one constant COM identity.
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
    // Completion outranks the stored figure: a completed task whose file says 40 percent reports
    // 100.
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
    // VARIANT_TRUE is -1, not 1, so a plain bool must not be passed through as a number.
    static VARIANT_BOOL Bool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }
    IUnknown* m_owner;
    const TaskRecord& m_task;
    const std::string& m_file;
};

// Made in two steps: MakeItems must succeed before the collection is handed out, since get_Count
// answers from the snapshot but Item from m_items.
class TaskCollection final : public ComObject<TaskCollection, IPOutlookItemCollection> {
public:
    explicit TaskCollection(std::shared_ptr<const Snapshot> snap) : m_snap(std::move(snap)) {}
    // False when memory runs out.
    bool MakeItems() noexcept {
        try {
            // Item hands out pointers into this vector, so it is filled once, beforehand, and must
            // not grow afterwards.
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
    // INT cannot express a size above 0x7FFFFFFF, so the count is capped there instead of turning
    // negative.
    HRESULT get_Count(INT* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<INT>(std::min<size_t>(m_snap->tasks.size(), 0x7FFFFFFF));
        return S_OK;
    }
    // Counts from 1: with three items, 1 gives m_items[0], 3 the last, and 0 or 4 E_INVALIDARG.
    // The AddRef lands on the collection, so one item still held keeps the collection and its
    // snapshot alive.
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
    // Each call builds a new collection over the folder's snapshot, so repeated calls show the
    // same tasks whatever happened to the files.
    HRESULT get_Items(IPOutlookItemCollection** items) override {
        if (!items) return E_POINTER;
        *items = nullptr;
        // The ComPtr releases the collection if MakeItems fails; Detach passes the reference on to
        // the caller.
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
    // The one place where an application looks at the store. Logging on again swaps in the current
    // snapshot, while folders and collections obtained earlier keep theirs. A store without files
    // still logs on, with no tasks.
    HRESULT Logon(LONG window) override {
        m_snap = Cache().Current(TaskStoreLocation().paths);
        return S_OK;
    }
    // Drops this object's share only; folders, collections and items already handed out stay
    // usable.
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

void SetTaskStorePaths(const std::vector<std::string>& paths) { TaskStorePaths().Set(paths); }

// Null or an empty string clears the setting, so that TaskStoreLocation falls back to the
// environment.
void SetTaskStorePath(const char* path) {
    SetTaskStorePaths(path && *path ? std::vector<std::string>{path} : std::vector<std::string>{});
}

// Empty parts are dropped: "a::b" gives "a" at 0, nothing at 2 and "b" at 3, then at becomes 5 and
// the loop ends. A path that itself contains ':' cannot be written in such a list.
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

// The first place found wins, and a variable set to an empty string counts as unset. The flag is
// false for paths that were configured and true for the default places; HOME=/home/user gives
// /home/user/.local/share/homescreen/tasks.
TaskStoreLocationInfo TaskStoreLocation() {
    if (std::vector<std::string> paths = TaskStorePaths().Get(); !paths.empty()) return {paths, false};
    if (const char* data = std::getenv("HOMESCREEN_DATA"); data && *data) return {{std::string(data) + "/tasks"}, true};
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return {{std::string(xdg) + "/homescreen/tasks"}, true};
    if (const char* home = std::getenv("HOME"); home && *home)
        return {{std::string(home) + "/.local/share/homescreen/tasks"}, true};
    // With no variable to go by, a folder relative to the working directory.
    return {{"tasks"}, true};
}

// Tests access by really opening the path, following symbolic links. On success *cause is left as
// it was.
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
    // Nothing is read, so a regular file that is not a calendar passes here and is reported when
    // the store is read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *cause = std::strerror(errno);
        return false;
    }
    close(fd);
    return true;
}

void SetTaskStoreWarningHandler(std::function<void(const std::string& file, const std::string& cause)> handler) {
    SetStoreWarningHandler(std::move(handler));
}

// Consulted when a listener is added; a watch already running goes on until its last listener
// leaves.
void SetTaskStoreWatching(bool watch) { SetStoreWatching(watch); }

// A new watch has no targets until the next look at the store, so a client should log on after
// taking the handle, or changes may go unsignalled. The handle is 0 on failure and goes back
// through UnwatchTaskStore, which accepts 0.
HANDLE WatchTaskStore() { return Cache().Watch().MakeListener(); }

void UnwatchTaskStore(HANDLE change) { Cache().Watch().CloseListener(change); }

unsigned TaskStoreReadCount() { return Cache().Reads(); }

HRESULT CreateTaskStoreApplication(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<Application> app(new (std::nothrow) Application);
    if (!app) return E_OUTOFMEMORY;
    // The caller's reference comes from QueryInterface; the ComPtr then gives up its own, which
    // frees the object if the interface was refused.
    return app->QueryInterface(riid, ppv);
}

}  // namespace hs
