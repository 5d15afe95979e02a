/*
 * Events from other threads are queued here for the host's thread. Push appends, PopUntil and
 * TryPop take from the front, so they leave in the order they came.
 */
#include "homescreen/host_events.h"

namespace homescreen {

void HostEventQueue::Push(const HostEvent& event) {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        // Copied under the lock but called after it is released, so a wake function that touches
        // the queue does not deadlock on m_mutex.
        wake = m_wake;
    }
    m_ready.notify_one();
    if (wake) wake();
}

void HostEventQueue::SetWake(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wake = std::move(wake);
}

bool HostEventQueue::PopUntil(std::chrono::steady_clock::time_point deadline, HostEvent* event) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before any wait, so an event already queued is returned even when
    // the deadline has passed.
    if (!m_ready.wait_until(lock, deadline, [this] { return !m_events.empty(); })) return false;
    *event = m_events.front();
    m_events.pop_front();
    return true;
}

bool HostEventQueue::TryPop(HostEvent* event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_events.empty()) return false;
    *event = m_events.front();
    m_events.pop_front();
    return true;
}

HRESULT HostSite::QueryInterface(REFIID riid, void** ppv) {
    return hs::FindInterface(riid, ppv, {{IID_IUnknown, this}, {IID_IHomeScreenSite, this}});
}

HRESULT HostSite::RequestRepaint(PluginId id, DWORD flags) {
    HostEvent e;
    e.kind = HostEvent::kRepaint;
    e.id = id;
    e.flags = flags;
    m_queue->Push(e);
    return S_OK;
}

}  // namespace homescreen
