#include "platform/taskstore/task_store.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "platform/base/wide_string.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/file_stamp.h"
#include "platform/taskstore/ical_tasks.h"

namespace hs {
namespace {

// ---------------------------------------------------------------------------
// Where the store is.

std::mutex g_pathLock;
std::string g_path;

// ---------------------------------------------------------------------------
// The parsed store, shared by every application object of the process and
// re-read only where the files changed.

using FileTasks = std::shared_ptr<const std::vector<TaskRecord>>;

struct StoreFile {
    std::string path;
    FileStamp stamp;
    FileTasks tasks;
};

// What one logon sees: the tasks of every file, merged, kept alive together.
struct Snapshot {
    std::vector<FileTasks> files;
    std::vector<const TaskRecord*> tasks;
};

// A store file beyond this size is not read at all: a calendar of tasks is
// kilobytes to a few megabytes, and a runaway file must not exhaust memory.
constexpr off_t kMaxStoreFileSize = off_t(256) << 20;

bool HasIcsExtension(const char* name) {
    std::string_view n(name);
    return n.size() > 4 && EndsWithIgnoreCase(n, ".ics");
}

// The files of the store as they are now, stamped; empty when the store is
// missing.
std::vector<StoreFile> ListStore(const std::string& path) {
    std::vector<StoreFile> files;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return files;
    if (S_ISREG(st.st_mode)) {
        files.push_back({path, StampOf(st), {}});
        return files;
    }
    if (!S_ISDIR(st.st_mode)) return files;
    DIR* dir = opendir(path.c_str());
    if (!dir) return files;
    while (struct dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || !HasIcsExtension(entry->d_name)) continue;
        std::string full = path + "/" + entry->d_name;
        struct stat fst {};
        if (stat(full.c_str(), &fst) != 0 || !S_ISREG(fst.st_mode)) continue;
        files.push_back({std::move(full), StampOf(fst), {}});
    }
    closedir(dir);
    // Directory order is arbitrary; name order keeps the item order stable.
    std::sort(files.begin(), files.end(), [](const StoreFile& a, const StoreFile& b) { return a.path < b.path; });
    return files;
}

FileTasks ReadStoreFile(const StoreFile& file) {
    static const FileTasks kNone = std::make_shared<const std::vector<TaskRecord>>();
    if (file.stamp.size > kMaxStoreFileSize) return kNone;
    FILE* f = std::fopen(file.path.c_str(), "rb");
    if (!f) return kNone;
    std::string text;
    text.resize(static_cast<size_t>(file.stamp.size));
    size_t got = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    text.resize(got);  // the file may have shrunk since it was stamped
    return std::make_shared<const std::vector<TaskRecord>>(ReadTasksFromICalendar(text));
}

class StoreCache {
public:
    std::shared_ptr<const Snapshot> Current(const std::string& path) {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<StoreFile> now = ListStore(path);
        if (m_snapshot && path == m_path && SameListing(now)) return m_snapshot;
        // Keep what is unchanged, read what is new or changed.
        for (StoreFile& f : now) {
            const StoreFile* old = path == m_path ? Find(f.path) : nullptr;
            if (old && old->stamp == f.stamp)
                f.tasks = old->tasks;
            else
                f.tasks = ReadStoreFile(f);
        }
        m_files = std::move(now);
        m_path = path;
        m_snapshot = Merge(m_files);
        ++m_reads;
        return m_snapshot;
    }

    unsigned Reads() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_reads;
    }

private:
    bool SameListing(const std::vector<StoreFile>& now) const {
        if (now.size() != m_files.size()) return false;
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i].path != m_files[i].path || !(now[i].stamp == m_files[i].stamp)) return false;
        return true;
    }

    const StoreFile* Find(const std::string& path) const {
        auto it = std::lower_bound(m_files.begin(), m_files.end(), path,
                                   [](const StoreFile& f, const std::string& p) { return f.path < p; });
        return it != m_files.end() && it->path == path ? &*it : nullptr;
    }

    // One task per UID across the whole store: a UID that two files carry
    // counts once, from the first file in name order.
    static std::shared_ptr<const Snapshot> Merge(const std::vector<StoreFile>& files) {
        auto snap = std::make_shared<Snapshot>();
        std::unordered_set<std::string> seen;
        for (const StoreFile& f : files) {
            snap->files.push_back(f.tasks);
            for (const TaskRecord& t : *f.tasks)
                if (t.uid.empty() || seen.insert(t.uid).second) snap->tasks.push_back(&t);
        }
        return snap;
    }

    std::mutex m_lock;
    std::string m_path;
    std::vector<StoreFile> m_files;
    std::shared_ptr<const Snapshot> m_snapshot;
    unsigned m_reads = 0;
};

StoreCache& Cache() {
    static StoreCache* cache = new StoreCache;  // never destroyed: threads may log on during exit
    return *cache;
}

// ---------------------------------------------------------------------------
// The objects.

HRESULT CopyText(const std::u16string& text, LPWSTR buffer, UINT capacity) {
    if (!buffer || capacity == 0) return E_POINTER;
    CopyWide(buffer, capacity, text.c_str());
    return S_OK;
}

template <class T>
HRESULT Give(T value, T* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

class TaskItem final : public ComObject<TaskItem, ITask> {
public:
    TaskItem(std::shared_ptr<const Snapshot> snap, size_t index)
        : m_snap(std::move(snap)), m_task(m_snap->tasks[index]) {}

    // Another task of the same snapshot; only while nobody else holds the item.
    void Retarget(size_t index) { m_task = m_snap->tasks[index]; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return FindInterface(riid, ppv, {{IID_IUnknown, this}, {IID_ITask, this}});
    }
    HRESULT get_Uid(LPWSTR buffer, UINT capacity) override { return CopyText(ToUtf16(m_task->uid), buffer, capacity); }
    HRESULT get_Subject(LPWSTR buffer, UINT capacity) override { return CopyText(m_task->subject, buffer, capacity); }
    HRESULT get_Categories(LPWSTR buffer, UINT capacity) override {
        return CopyText(m_task->categories, buffer, capacity);
    }
    HRESULT get_Body(LPWSTR buffer, UINT capacity) override { return CopyText(m_task->body, buffer, capacity); }
    HRESULT get_Importance(LONG* v) override { return Give(m_task->priority, v); }
    HRESULT get_PercentComplete(LONG* v) override { return Give(m_task->completed ? LONG(100) : m_task->percent, v); }
    HRESULT get_StartDate(DATE* v) override { return Give(m_task->start, v); }
    HRESULT get_DateCompleted(DATE* v) override { return Give(m_task->dateCompleted, v); }
    HRESULT get_IsRecurring(VARIANT_BOOL* v) override { return Give(Bool(m_task->recurring), v); }
    HRESULT get_ReminderSet(VARIANT_BOOL* v) override { return Give(Bool(m_task->reminder), v); }
    HRESULT get_DueDate(DATE* v) override { return Give(m_task->due, v); }
    HRESULT get_Occurrences(LONG* v) override { return Give(m_task->components, v); }
    HRESULT get_Sensitivity(LONG* v) override { return Give(m_task->sensitivity, v); }
    HRESULT get_Complete(VARIANT_BOOL* v) override { return Give(Bool(m_task->completed), v); }

private:
    static VARIANT_BOOL Bool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }
    std::shared_ptr<const Snapshot> m_snap;  // keeps m_task alive
    const TaskRecord* m_task;
};

class TaskCollection final : public ComObject<TaskCollection, IPOutlookItemCollection> {
public:
    explicit TaskCollection(std::shared_ptr<const Snapshot> snap) : m_snap(std::move(snap)) {}
    ~TaskCollection() {
        if (m_spare) m_spare->Release();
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
        if (index < 1 || static_cast<size_t>(index) > m_snap->tasks.size()) return E_INVALIDARG;
        const size_t at = static_cast<size_t>(index) - 1;
        // The item handed out last is taken again once its caller has given it
        // back (this collection's is then the only reference left), so a pass
        // over every task makes one object instead of one per task.
        if (m_spare && m_spare->References() == 1) {
            // Whatever the caller's thread did with the item happens before this.
            std::atomic_thread_fence(std::memory_order_acquire);
            m_spare->Retarget(at);
        } else {
            TaskItem* fresh = new (std::nothrow) TaskItem(m_snap, at);
            if (!fresh) return E_OUTOFMEMORY;
            if (m_spare) m_spare->Release();
            m_spare = fresh;
        }
        m_spare->AddRef();
        *item = m_spare;
        return S_OK;
    }

private:
    std::shared_ptr<const Snapshot> m_snap;
    TaskItem* m_spare = nullptr;  // this collection's own reference
};

class TaskFolder final : public ComObject<TaskFolder, IFolder> {
public:
    explicit TaskFolder(std::shared_ptr<const Snapshot> snap) : m_snap(std::move(snap)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return FindInterface(riid, ppv, {{IID_IUnknown, this}, {IID_IFolder, this}});
    }
    HRESULT get_Items(IPOutlookItemCollection** items) override {
        if (!items) return E_POINTER;
        *items = new (std::nothrow) TaskCollection(m_snap);
        return *items ? S_OK : E_OUTOFMEMORY;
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
        m_snap = Cache().Current(TaskStorePath());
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

void SetTaskStorePath(const char* path) {
    std::lock_guard<std::mutex> hold(g_pathLock);
    g_path = path ? path : "";
}

std::string TaskStorePath() {
    {
        std::lock_guard<std::mutex> hold(g_pathLock);
        if (!g_path.empty()) return g_path;
    }
    if (const char* env = std::getenv("HOMESCREEN_TASKS"); env && *env) return env;
    if (const char* data = std::getenv("HOMESCREEN_DATA"); data && *data) return std::string(data) + "/tasks";
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/homescreen/tasks";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/homescreen/tasks";
    return "tasks";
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
