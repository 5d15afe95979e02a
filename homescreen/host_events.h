// What reaches the host's thread from elsewhere: repaint requests of the
// plug-ins (from their own threads too), data-change notifications, the
// action key (SIGUSR1) and the signal to stop. One queue, drained on the host's thread only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "host/home_screen.h"
#include "platform/com/com_object.h"

namespace homescreen {

struct HostEvent {
    enum Kind { kRepaint, kDataChange, kAction, kQuit, kFilesChanged } kind = kRepaint;  // kFilesChanged: the layout's or scheme's
    PluginId id = 0;  // kRepaint
    DWORD flags = 0;  // kRepaint
    CLSID clsid{};    // kDataChange
};

class HostEventQueue {
public:
    // Never blocks for long: callers are plug-in threads and notifiers.
    void Push(const HostEvent& event);
    // Waits until an event is there or the deadline passes.
    bool PopUntil(std::chrono::steady_clock::time_point deadline, HostEvent* event);
    bool TryPop(HostEvent* event);

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<HostEvent> m_events;
};

// The site every band gets. It holds no pointer to the bands: a request only
// names the band by its PluginId, and the host looks it up on its thread.
class HostSite final : public hs::ComObject<HostSite, IHomeScreenSite> {
public:
    explicit HostSite(HostEventQueue* queue) : m_queue(queue) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT RequestRepaint(PluginId id, DWORD flags) override;

private:
    friend class hs::ComObject<HostSite, IHomeScreenSite>;
    ~HostSite() = default;
    HostEventQueue* m_queue;
};

}  // namespace homescreen
