// Kernel services the plug-ins and the host use: events and waits, threads
// and their priority, interlocked counters, private heaps, ticks, the
// per-thread last error, and local and system time from a clock that the
// host can pin.
#pragma once

#include <cstdint>

#include "platform/base/owned.h"
#include "platform/base/types.h"

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define STILL_ACTIVE 259u
#define CREATE_SUSPENDED 0x00000004u

// Thread priorities of the phone OS: smaller is more urgent.
#define THREAD_PRIORITY_TIME_CRITICAL 0
#define THREAD_PRIORITY_HIGHEST 1
#define THREAD_PRIORITY_ABOVE_NORMAL 2
#define THREAD_PRIORITY_NORMAL 3
#define THREAD_PRIORITY_BELOW_NORMAL 4
#define THREAD_PRIORITY_LOWEST 5
#define THREAD_PRIORITY_ABOVE_IDLE 6
#define THREAD_PRIORITY_IDLE 7
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#define HEAP_NO_SERIALIZE 0x00000001u
#define HEAP_GENERATE_EXCEPTIONS 0x00000004u
#define HEAP_ZERO_MEMORY 0x00000008u

extern "C" {
// Events. A manual-reset event stays signalled until ResetEvent; an
// auto-reset event releases one waiter and resets itself. Names are not
// supported: a named event is an unnamed one.
HS_EXPORT HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HS_EXPORT BOOL SetEvent(HANDLE event);
HS_EXPORT BOOL ResetEvent(HANDLE event);

// Waits on an event, a thread (signalled when it has ended) or a process
// (signalled when it has exited). Gives WAIT_OBJECT_0, WAIT_TIMEOUT or
// WAIT_FAILED (unknown handle).
HS_EXPORT DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
// Waits until any one of the objects is signalled: WAIT_OBJECT_0 + the index
// of the first signalled one (the others keep their signal), WAIT_TIMEOUT or
// WAIT_FAILED. waitAll is not supported (WAIT_FAILED).
#define MAXIMUM_WAIT_OBJECTS 64
HS_EXPORT DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);

HS_EXPORT HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                              LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
HS_EXPORT DWORD ResumeThread(HANDLE thread);
// Applied to the thread's niceness (the levels' values are beside the
// implementation): below normal runs at +5, idle at +19. FALSE with
// ERROR_ACCESS_DENIED when the system refuses the niceness (raising it again
// without privileges); the level is then unchanged.
HS_EXPORT BOOL SetThreadPriority(HANDLE thread, int priority);
HS_EXPORT int GetThreadPriority(HANDLE thread);  // THREAD_PRIORITY_ERROR_RETURN for a bad handle
HS_EXPORT BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);  // STILL_ACTIVE while it runs
HS_EXPORT BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
HS_EXPORT DWORD GetCurrentThreadId();

// Closes events, threads, processes and files. The object lives on while a
// thread still runs or a waiter still waits on it.
HS_EXPORT BOOL CloseHandle(HANDLE object);

HS_EXPORT LONG InterlockedIncrement(LONG volatile* value);
HS_EXPORT LONG InterlockedDecrement(LONG volatile* value);
HS_EXPORT LONG InterlockedExchange(LONG volatile* target, LONG value);
HS_EXPORT LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);

// Private heaps: every block belongs to its heap and HeapDestroy frees them
// all at once. A nonzero maximum size caps the bytes the heap hands out.
HS_EXPORT HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize);
HS_EXPORT LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
HS_EXPORT LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes);
HS_EXPORT BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);
HS_EXPORT SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID block);  // (SIZE_T)-1 for a foreign block
HS_EXPORT BOOL HeapDestroy(HANDLE heap);
HS_EXPORT HANDLE GetProcessHeap();

HS_EXPORT void Sleep(DWORD milliseconds);
HS_EXPORT DWORD GetTickCount();  // milliseconds of a monotonic clock

HS_EXPORT DWORD GetLastError();
HS_EXPORT void SetLastError(DWORD error);

// Local time in the process's time zone (TZ) and UTC, from the pinnable clock.
HS_EXPORT void GetLocalTime(LPSYSTEMTIME time);
HS_EXPORT void GetSystemTime(LPSYSTEMTIME time);
// FILETIME counts 100 ns intervals since 1601-01-01 00:00 UTC.
HS_EXPORT BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
HS_EXPORT BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
HS_EXPORT BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
HS_EXPORT BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime);
}

namespace hs {
// The clock behind GetLocalTime and GetSystemTime. Pinned, it shows the given
// instant (milliseconds since 1970-01-01 UTC); with running set it advances
// from there in real time. Unpinned it follows the system clock.
HS_EXPORT void PinClock(int64_t unixMilliseconds, bool running = false);
// Pins the clock to a local wall-clock time of the process's time zone.
// False when the fields do not name a valid time.
HS_EXPORT bool PinClockToLocalTime(const SYSTEMTIME& local, bool running = false);
HS_EXPORT void UnpinClock();
HS_EXPORT int64_t ClockNowUnixMilliseconds();

// Events, threads, processes and files.
using KernelHandle = Owned<HANDLE, ReleaseWith<CloseHandle>>;
// A private heap: destroying it frees every block at once.
using OwnedHeap = Owned<HANDLE, ReleaseWith<HeapDestroy>>;
// A block given back to its heap on its own, before the heap goes.
struct FreeToHeap {
    HANDLE heap = 0;
    void operator()(void* block) const { HeapFree(heap, 0, block); }
};
template <class T>
using HeapBlock = Owned<T*, FreeToHeap>;
}  // namespace hs
