// The objects behind kernel handles, shared by the units that create them
// (kernel, shell) and those that wait on them.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/handle_table.h"
#include "platform/kernel/kernel.h"

namespace hs {

// One thread waiting on several objects at once: each object it waits on
// raises the flag when signalled, and the thread then tests them all again.
struct WaitGroup {
    std::mutex lock;
    std::condition_variable raised;
    bool flag = false;
    void Raise() {
        std::lock_guard<std::mutex> guard(lock);
        flag = true;
        raised.notify_all();
    }
};

// Something WaitForSingleObject can wait on: signalled or not; an auto-reset
// object consumes the signal of the one waiter it releases.
class Waitable : public HandleObject {
public:
    explicit Waitable(bool autoReset, bool signaled) : m_autoReset(autoReset), m_signaled(signaled) {}
    void Signal();
    void Reset();
    // True when signalled within the time (INFINITE waits for ever).
    virtual bool Wait(DWORD milliseconds);
    // A group to raise at every signal, until it is removed again.
    void AddGroup(const std::shared_ptr<WaitGroup>& group);
    void RemoveGroup(const std::shared_ptr<WaitGroup>& group);

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    const bool m_autoReset;
    bool m_signaled;
    std::vector<std::shared_ptr<WaitGroup>> m_groups;
};

class EventObject : public Waitable {
public:
    using Waitable::Waitable;
};

// Signalled when the thread or process has ended; exitCode is STILL_ACTIVE
// until then.
class TaskObject : public Waitable {
public:
    TaskObject() : Waitable(false, false) {}
    void Finish(DWORD code) {
        exitCode.store(code);
        Signal();
    }
    std::atomic<DWORD> exitCode{STILL_ACTIVE};
};

// A thread's handle is signalled once the system thread is gone, not merely
// when its procedure has returned: the first waiter to see the return joins
// it. A thread nobody waited for is detached when its handle object goes.
class ThreadObject : public TaskObject {
public:
    ~ThreadObject() override;
    bool Wait(DWORD milliseconds) override;
    void Started(pthread_t id);

    std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
    std::atomic<DWORD> threadId{0};
    std::mutex startLock;
    std::condition_variable started;
    bool suspended = false;

private:
    std::mutex m_joinLock;
    pthread_t m_system{};
    bool m_joinable = false;
};

class ProcessObject : public TaskObject {
public:
    pid_t pid = 0;
};

// Registers a spawned child: a reaper thread waits for it (so it never stays
// a zombie, even when the handle is closed at once) and signals the handle.
HANDLE AddProcessHandle(pid_t pid);

}  // namespace hs
