// A plug-in's own thread and the event that tells it to stop. The thread
// uses its object until it has ended, so the owner stops it before anything
// the thread reads goes: the worker is the owner's last member, and its
// destructor signals the event and waits for the thread.
#pragma once

#include "platform/kernel/kernel.h"

namespace hs {

class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread() { Stop(); }

    // Makes the stop event, then the thread; false, holding nothing, when
    // either cannot be made.
    bool Start(LPTHREAD_START_ROUTINE procedure, LPVOID parameter) {
        m_stopEvent.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!m_stopEvent) return false;
        m_thread.Reset(CreateThread(nullptr, 0, procedure, parameter, 0, nullptr));
        if (!m_thread) m_stopEvent.Reset();
        return bool(m_thread);
    }

    // Signals the thread and waits for it to end, then closes both handles.
    // The procedure must never wait for its owner's thread, or this would
    // wait for ever.
    void Stop() {
        if (m_stopEvent) SetEvent(m_stopEvent.Get());
        if (m_thread) WaitForSingleObject(m_thread.Get(), INFINITE);
        m_thread.Reset();
        m_stopEvent.Reset();
    }

    bool Running() const { return bool(m_thread); }
    HANDLE Thread() const { return m_thread.Get(); }
    HANDLE StopEvent() const { return m_stopEvent.Get(); }
    const HANDLE* StopEventAddress() const { return m_stopEvent.Address(); }

private:
    KernelHandle m_stopEvent;
    KernelHandle m_thread;
};

}  // namespace hs
