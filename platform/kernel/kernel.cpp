#include "platform/kernel/kernel.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <unordered_map>

#include "platform/kernel/kernel_objects.h"

namespace hs {

void Waitable::Signal() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_signaled = true;
    // Every waiter re-checks; an auto-reset object lets only the first through.
    m_changed.notify_all();
    for (const auto& group : m_groups) group->Raise();
}

void Waitable::AddGroup(const std::shared_ptr<WaitGroup>& group) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_groups.push_back(group);
}

void Waitable::RemoveGroup(const std::shared_ptr<WaitGroup>& group) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_groups.erase(std::remove(m_groups.begin(), m_groups.end(), group), m_groups.end());
}

void Waitable::Reset() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_signaled = false;
}

bool Waitable::Wait(DWORD milliseconds) {
    std::unique_lock<std::mutex> guard(m_lock);
    auto ready = [this] { return m_signaled; };
    if (milliseconds == INFINITE) {
        m_changed.wait(guard, ready);
    } else if (!m_changed.wait_for(guard, std::chrono::milliseconds(milliseconds), ready)) {
        return false;
    }
    if (m_autoReset) m_signaled = false;
    return true;
}

ThreadObject::~ThreadObject() {
    if (m_joinable) pthread_detach(m_system);
}

void ThreadObject::Started(pthread_t id) {
    std::lock_guard<std::mutex> guard(m_joinLock);
    m_system = id;
    m_joinable = true;
}

bool ThreadObject::Wait(DWORD milliseconds) {
    if (!TaskObject::Wait(milliseconds)) return false;
    std::lock_guard<std::mutex> guard(m_joinLock);
    if (m_joinable && !pthread_equal(m_system, pthread_self())) {
        pthread_join(m_system, nullptr);
        m_joinable = false;
    }
    return true;
}

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

std::shared_ptr<Waitable> LookupWaitable(HANDLE h) {
    return std::dynamic_pointer_cast<Waitable>(LookupHandle(h, HandleKind::Any));
}

// The niceness a thread runs at, per priority level, as an offset from the
// process's own niceness at load (clamped to the system's -20 to 19):
//   TIME_CRITICAL -10, HIGHEST -5, ABOVE_NORMAL -2, NORMAL 0,
//   BELOW_NORMAL +5, LOWEST +10, ABOVE_IDLE +15, IDLE +19.
// Below normal is far enough down that a long pass over the task store
// yields to painting; levels above normal need CAP_SYS_NICE.
constexpr int kNiceOfPriority[] = {-10, -5, -2, 0, 5, 10, 15, 19};

const int kProcessNice = [] {
    errno = 0;
    int n = getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? n : 0;
}();

// Linux keeps a niceness per thread, addressed by its thread id.
bool ApplyPriority(DWORD tid, int priority) {
    const int nice = std::clamp(kProcessNice + kNiceOfPriority[priority], -20, 19);
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}

struct ThreadStart {
    std::shared_ptr<ThreadObject> thread;
    LPTHREAD_START_ROUTINE routine;
    LPVOID parameter;
};

void* RunThread(void* raw) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
    std::shared_ptr<ThreadObject> self = start->thread;
    // Recorded by the thread itself, before it can end, so that the creator
    // need not hold a lock the new thread would wait on while it starts.
    self->Started(pthread_self());
    {
        std::unique_lock<std::mutex> guard(self->startLock);
        self->threadId.store(DWORD(syscall(SYS_gettid)));
        // A priority set while the thread was not yet running applies now.
        if (self->priority.load() != THREAD_PRIORITY_NORMAL) ApplyPriority(self->threadId.load(), self->priority.load());
        self->started.wait(guard, [&] { return !self->suspended; });
    }
    DWORD code = start->routine(start->parameter);
    start.reset();
    self->Finish(code);
    self.reset();  // may be the last reference: the object then detaches this thread
    return nullptr;
}

// A private heap: its blocks are tracked so that destroying the heap frees
// them all, and a block of another heap is refused rather than freed.
class HeapObject : public HandleObject {
public:
    explicit HeapObject(SIZE_T maximum) : m_maximum(maximum) {}
    ~HeapObject() override {
        for (auto& block : m_blocks) std::free(block.first);
    }
    void* Allocate(SIZE_T bytes, bool zero) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!Fits(0, bytes)) return nullptr;
        void* p = zero ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
        if (!p) return nullptr;
        m_blocks.emplace(p, bytes);
        m_used += bytes;
        return p;
    }
    void* Reallocate(void* block, SIZE_T bytes, bool zero) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_blocks.find(block);
        if (it == m_blocks.end()) return nullptr;
        SIZE_T old = it->second;
        if (!Fits(old, bytes)) return nullptr;
        void* p = std::realloc(block, bytes ? bytes : 1);
        if (!p) return nullptr;
        if (zero && bytes > old) std::memset(static_cast<char*>(p) + old, 0, bytes - old);
        m_blocks.erase(it);
        m_blocks.emplace(p, bytes);
        m_used = m_used - old + bytes;
        return p;
    }
    bool Free(void* block) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_blocks.find(block);
        if (it == m_blocks.end()) return false;
        m_used -= it->second;
        std::free(it->first);
        m_blocks.erase(it);
        return true;
    }
    SIZE_T SizeOf(const void* block) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_blocks.find(const_cast<void*>(block));
        return it == m_blocks.end() ? SIZE_T(-1) : it->second;
    }

private:
    bool Fits(SIZE_T released, SIZE_T wanted) const {
        if (m_maximum == 0) return true;
        SIZE_T remaining = m_maximum - (m_used - released);
        return wanted <= remaining;
    }
    std::mutex m_lock;
    std::unordered_map<void*, SIZE_T> m_blocks;
    SIZE_T m_used = 0;
    const SIZE_T m_maximum;
};

HANDLE ProcessHeapHandle() {
    static const HANDLE heap = AddHandle(std::make_shared<HeapObject>(0), HandleKind::Heap);
    return heap;
}

std::shared_ptr<HeapObject> LookupHeap(HANDLE h) { return LookupHandleAs<HeapObject>(h, HandleKind::Heap); }

// --- the clock ---

struct Clock {
    std::mutex lock;
    // Read without the lock on every call: the clock is read once per task
    // of a pass, and is pinned only by --now and the tests.
    std::atomic<bool> pinned{false};
    bool running = false;
    int64_t pinnedMs = 0;
    std::chrono::steady_clock::time_point anchor;
};

Clock& TheClock() {
    static Clock* clock = new Clock;
    return *clock;
}

constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
constexpr int64_t kTicksPerSecond = 10000000LL;  // FILETIME units

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(int64_t y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

bool ValidFields(const SYSTEMTIME& t) {
    return t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 && t.wDay <= DaysInMonth(t.wYear, t.wMonth) &&
           t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000 && t.wYear >= 1601 &&
           t.wYear <= 30827;
}

// Milliseconds since 1970 UTC to the fields of that instant read as UTC.
void FieldsFromUnixMs(int64_t ms, SYSTEMTIME* out) {
    int64_t days = FloorDiv(ms, 86400000LL);
    int64_t inDay = ms - days * 86400000LL;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, &y, &m, &d);
    out->wYear = WORD(y);
    out->wMonth = WORD(m);
    out->wDay = WORD(d);
    out->wDayOfWeek = WORD(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    out->wHour = WORD(inDay / 3600000);
    out->wMinute = WORD(inDay / 60000 % 60);
    out->wSecond = WORD(inDay / 1000 % 60);
    out->wMilliseconds = WORD(inDay % 1000);
}

int64_t UnixMsFromFields(const SYSTEMTIME& t) {
    int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay);
    return ((days * 24 + t.wHour) * 60 + t.wMinute) * 60000LL + t.wSecond * 1000LL + t.wMilliseconds;
}

// Seconds east of UTC of the local time zone at the given UTC instant.
int64_t LocalOffsetSeconds(int64_t unixSeconds) {
    time_t t = time_t(unixSeconds);
    struct tm local;
    if (!localtime_r(&t, &local)) return 0;
    return local.tm_gmtoff;
}

// The local time of the current second, kept per thread: a pass over many
// tasks reads the local time once per task, and the C library's zone rules,
// under its lock, cost more than the rest of the task. The library changes
// tzname and timezone when the zone is set anew (tzset after a change of
// TZ), so a new zone is never answered with the old one's fields.
void CurrentLocalFields(int64_t unixMs, SYSTEMTIME* out) {
    struct Kept {
        int64_t second = INT64_MIN;
        const char* names[2] = {nullptr, nullptr};
        long zone = 0;
        SYSTEMTIME fields{};
    };
    thread_local Kept kept;
    const int64_t second = FloorDiv(unixMs, 1000);
    if (kept.second != second || kept.names[0] != tzname[0] || kept.names[1] != tzname[1] || kept.zone != timezone) {
        // Zone offsets are whole seconds: the milliseconds are the UTC ones.
        FieldsFromUnixMs((second + LocalOffsetSeconds(second)) * 1000, &kept.fields);
        kept.second = second;
        kept.names[0] = tzname[0];
        kept.names[1] = tzname[1];
        kept.zone = timezone;
    }
    *out = kept.fields;
    out->wMilliseconds = WORD(unixMs - second * 1000);
}

// The UTC instant of a local wall-clock time (DST resolved by the C library).
bool UnixSecondsFromLocal(const SYSTEMTIME& t, int64_t* out) {
    struct tm local = {};
    local.tm_year = t.wYear - 1900;
    local.tm_mon = t.wMonth - 1;
    local.tm_mday = t.wDay;
    local.tm_hour = t.wHour;
    local.tm_min = t.wMinute;
    local.tm_sec = t.wSecond;
    local.tm_isdst = -1;
    time_t r = mktime(&local);
    if (r == time_t(-1) && !(local.tm_year == 69 && local.tm_mon == 11 && local.tm_mday == 31)) return false;
    *out = int64_t(r);
    return true;
}

}  // namespace

void PinClock(int64_t unixMilliseconds, bool running) {
    Clock& c = TheClock();
    std::lock_guard<std::mutex> guard(c.lock);
    c.pinned = true;
    c.running = running;
    c.pinnedMs = unixMilliseconds;
    c.anchor = std::chrono::steady_clock::now();
}

bool PinClockToLocalTime(const SYSTEMTIME& local, bool running) {
    if (!ValidFields(local)) return false;
    int64_t seconds;
    if (!UnixSecondsFromLocal(local, &seconds)) return false;
    PinClock(seconds * 1000 + local.wMilliseconds, running);
    return true;
}

void UnpinClock() {
    Clock& c = TheClock();
    std::lock_guard<std::mutex> guard(c.lock);
    c.pinned = false;
}

int64_t ClockNowUnixMilliseconds() {
    Clock& c = TheClock();
    if (c.pinned.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> guard(c.lock);
        if (c.pinned.load(std::memory_order_relaxed)) {
            int64_t ms = c.pinnedMs;
            if (c.running) {
                ms += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - c.anchor)
                          .count();
            }
            return ms;
        }
    }
    // The system timer's resolution (a few milliseconds), which is all the
    // platform's clock promises: the fine clock costs several times as much,
    // and a pass over the tasks reads the clock once per task.
    struct timespec now {};
    if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

namespace {
// Signals or resets the event behind a handle.
BOOL ChangeEvent(HANDLE event, void (Waitable::*change)()) {
    auto e = LookupHandleAs<EventObject>(event, HandleKind::Event);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ((*e).*change)();
    return TRUE;
}

// The exit code of a thread or process handle (STILL_ACTIVE while it runs).
template <class Task>
BOOL ExitCodeOf(HANDLE handle, HandleKind kind, LPDWORD exitCode) {
    auto task = LookupHandleAs<Task>(handle, kind);
    if (!task || !exitCode) {
        SetLastError(task ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = task->exitCode.load();
    return TRUE;
}
}  // namespace

}  // namespace hs

using namespace hs;

extern "C" {

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR) {
    HANDLE h = AddHandle(std::make_shared<EventObject>(!manualReset, initialState != FALSE), HandleKind::Event);
    if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

BOOL SetEvent(HANDLE event) { return ChangeEvent(event, &EventObject::Signal); }

BOOL ResetEvent(HANDLE event) { return ChangeEvent(event, &EventObject::Reset); }

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    auto w = LookupWaitable(object);
    if (!w) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return w->Wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !objects || waitAll) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<Waitable>> waitables;
    for (DWORD i = 0; i < count; ++i) {
        waitables.push_back(LookupWaitable(objects[i]));
        if (!waitables.back()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    auto group = std::make_shared<WaitGroup>();
    for (const auto& w : waitables) w->AddGroup(group);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        // The flag goes down before the objects are tested: a signal that
        // comes after a test raises it again, so none is missed.
        {
            std::lock_guard<std::mutex> guard(group->lock);
            group->flag = false;
        }
        bool found = false;
        for (DWORD i = 0; i < count && !found; ++i)
            if (waitables[i]->Wait(0)) {
                result = WAIT_OBJECT_0 + i;
                found = true;
            }
        if (found) break;
        std::unique_lock<std::mutex> guard(group->lock);
        auto raised = [&] { return group->flag; };
        if (milliseconds == INFINITE) {
            group->raised.wait(guard, raised);
        } else if (!group->raised.wait_until(guard, deadline, raised)) {
            break;
        }
    }
    for (const auto& w : waitables) w->RemoveGroup(group);
    return result;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto thread = std::make_shared<ThreadObject>();
    thread->suspended = (creationFlags & CREATE_SUSPENDED) != 0;
    HANDLE h = AddHandle(thread, HandleKind::Thread);
    std::unique_ptr<ThreadStart> startInfo(new (std::nothrow) ThreadStart{thread, start, parameter});
    pthread_t tid;
    int rc = ENOMEM;
    if (startInfo) {
        rc = pthread_create(&tid, nullptr, RunThread, startInfo.get());
        if (rc == 0) startInfo.release();  // the thread owns it now
    }
    if (rc != 0) {
        RemoveHandle(h, HandleKind::Thread);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (threadId) {
        // The id is known once the thread runs; a suspended thread reports its
        // handle value instead, which is unique as well.
        *threadId = h;
    }
    return h;
}

DWORD ResumeThread(HANDLE thread) {
    auto t = LookupHandleAs<ThreadObject>(thread, HandleKind::Thread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return DWORD(-1);
    }
    std::lock_guard<std::mutex> guard(t->startLock);
    DWORD previous = t->suspended ? 1 : 0;
    t->suspended = false;
    t->started.notify_all();
    return previous;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    auto t = LookupHandleAs<ThreadObject>(thread, HandleKind::Thread);
    if (!t || priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
        SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(t->startLock);
    // A thread that has not run yet takes it when it starts.
    const DWORD tid = t->threadId.load();
    if (tid != 0 && t->exitCode.load() == STILL_ACTIVE && !ApplyPriority(tid, priority)) {
        // Raising the niceness back needs privileges the process may lack.
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    t->priority.store(priority);
    return TRUE;
}

int GetThreadPriority(HANDLE thread) {
    auto t = LookupHandleAs<ThreadObject>(thread, HandleKind::Thread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    return t->priority.load();
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    return ExitCodeOf<ThreadObject>(thread, HandleKind::Thread, exitCode);
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    return ExitCodeOf<ProcessObject>(process, HandleKind::Process, exitCode);
}

DWORD GetCurrentThreadId() { return DWORD(syscall(SYS_gettid)); }

BOOL CloseHandle(HANDLE object) {
    switch (KindOfHandle(object)) {
        case HandleKind::Event:
        case HandleKind::Thread:
        case HandleKind::Process:
        case HandleKind::File:
            if (RemoveHandle(object, HandleKind::Any)) return TRUE;
            break;
        default:
            break;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

LONG InterlockedIncrement(LONG volatile* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
    LONG expected = comparand;
    __atomic_compare_exchange_n(target, &expected, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}

HANDLE HeapCreate(DWORD, SIZE_T, SIZE_T maximumSize) {
    HANDLE h = AddHandle(std::make_shared<HeapObject>(maximumSize), HandleKind::Heap);
    if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    auto h = LookupHeap(heap);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* p = h->Allocate(bytes, (flags & HEAP_ZERO_MEMORY) != 0);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes) {
    auto h = LookupHeap(heap);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* p = h->Reallocate(block, bytes, (flags & HEAP_ZERO_MEMORY) != 0);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
    if (!block) return TRUE;
    auto h = LookupHeap(heap);
    if (!h || !h->Free(block)) {
        SetLastError(h ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

SIZE_T HeapSize(HANDLE heap, DWORD, LPCVOID block) {
    auto h = LookupHeap(heap);
    return h ? h->SizeOf(block) : SIZE_T(-1);
}

BOOL HeapDestroy(HANDLE heap) {
    if (heap == ProcessHeapHandle() || !RemoveHandle(heap, HandleKind::Heap)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HANDLE GetProcessHeap() { return ProcessHeapHandle(); }

void Sleep(DWORD milliseconds) {
    if (milliseconds == INFINITE) {
        for (;;) pause();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetTickCount() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return DWORD(uint64_t(ms.count()));
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

void GetSystemTime(LPSYSTEMTIME time) {
    if (time) FieldsFromUnixMs(ClockNowUnixMilliseconds(), time);
}

void GetLocalTime(LPSYSTEMTIME time) {
    if (!time) return;
    CurrentLocalFields(ClockNowUnixMilliseconds(), time);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
    if (!fileTime || !systemTime) return FALSE;
    uint64_t ticks = (uint64_t(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
    if (ticks >= 0x8000000000000000ull) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t ms = int64_t(ticks / 10000) - kSecondsFrom1601To1970 * 1000;
    FieldsFromUnixMs(ms, systemTime);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) {
    if (!systemTime || !fileTime || !ValidFields(*systemTime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t ms = UnixMsFromFields(*systemTime) + kSecondsFrom1601To1970 * 1000;
    uint64_t ticks = uint64_t(ms) * 10000;
    fileTime->dwLowDateTime = DWORD(ticks);
    fileTime->dwHighDateTime = DWORD(ticks >> 32);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
    if (!fileTime || !localFileTime) return FALSE;
    int64_t ticks = int64_t((uint64_t(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime);
    int64_t unixSeconds = FloorDiv(ticks, kTicksPerSecond) - kSecondsFrom1601To1970;
    int64_t local = ticks + LocalOffsetSeconds(unixSeconds) * kTicksPerSecond;
    if (local < 0) return FALSE;
    localFileTime->dwLowDateTime = DWORD(uint64_t(local));
    localFileTime->dwHighDateTime = DWORD(uint64_t(local) >> 32);
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) {
    SYSTEMTIME fields;
    if (!localFileTime || !fileTime || !FileTimeToSystemTime(localFileTime, &fields)) return FALSE;
    int64_t seconds;
    if (!UnixSecondsFromLocal(fields, &seconds)) return FALSE;
    int64_t ticks = (seconds + kSecondsFrom1601To1970) * kTicksPerSecond + fields.wMilliseconds * 10000LL;
    if (ticks < 0) return FALSE;
    fileTime->dwLowDateTime = DWORD(uint64_t(ticks));
    fileTime->dwHighDateTime = DWORD(uint64_t(ticks) >> 32);
    return TRUE;
}

}  // extern "C"

namespace hs {

HANDLE AddProcessHandle(pid_t pid) {
    auto process = std::make_shared<ProcessObject>();
    process->pid = pid;
    HANDLE h = AddHandle(process, HandleKind::Process);
    std::thread([process] {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(process->pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        DWORD code = 1;
        if (r == process->pid && WIFEXITED(status)) code = DWORD(WEXITSTATUS(status));
        process->Finish(code);
    }).detach();
    return h;
}

}  // namespace hs
