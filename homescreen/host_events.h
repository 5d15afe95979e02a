// What reaches the host's thread from elsewhere: repaint requests of the
// plug-ins (from their own threads too), data-change notifications, the
// action key (SIGUSR1) and the signal to stop. One queue, drained on the host's thread only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "host/home_screen.h"
#include "platform/com/com_object.h"

namespace homescreen {

// The window adds its input: the selection keys, other keys, clicks, a new
// width, a picture to show again, a new scale and the end of its display.
struct HostEvent {
    enum Kind {
        kRepaint,
        kDataChange,
        kAction,
        kQuit,
        kNextBand,
        kPreviousBand,
        kKeyDown,
        kClick,
        kResize,
        kExpose,
        kRescale,
        kDisplayLost,
        kFilesChanged,  // the layout's or the scheme's file
        kPanelReady,    // a panel's frame command ended (panel_output.h)
    } kind = kRepaint;
    PluginId id = 0;  // kRepaint
    DWORD flags = 0;  // kRepaint
    CLSID clsid{};    // kDataChange
    // kClick: the point on the screen (layout pixels); kResize: x is the new
    // width; kRescale: x is the new scale, y the new width (0: the same).
    int x = 0;
    int y = 0;
};

// Its members are inline: the window module (window_output.h) waits on the
// queue too, and links nothing of the host program.
class HostEventQueue {
public:
    // Never blocks for long: callers are plug-in threads and notifiers.
    void Push(const HostEvent& event) {
        std::function<void()> wake;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(event);
            wake = m_wake;
        }
        m_ready.notify_one();
        if (wake) wake();
    }
    // Waits until an event is there or the deadline passes.
    bool PopUntil(std::chrono::steady_clock::time_point deadline, HostEvent* event) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_ready.wait_until(lock, deadline, [this] { return !m_events.empty(); })) return false;
        *event = m_events.front();
        m_events.pop_front();
        return true;
    }
    bool TryPop(HostEvent* event) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_events.empty()) return false;
        *event = m_events.front();
        m_events.pop_front();
        return true;
    }
    // Called after every Push, on the pushing thread: how a window that
    // waits for its own input learns that the queue has something.
    void SetWake(std::function<void()> wake) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wake = std::move(wake);
    }

private:
    std::mutex m_mutex;
    std::function<void()> m_wake;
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
