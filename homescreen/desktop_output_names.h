// The connector names of Wayland outputs (HEADLESS-1, DP-2), which GTK 3
// does not give: asked of the compositor's xdg-output manager on the
// toolkit's own connection, through an event queue of ours, so that the
// toolkit's dispatching never sees these objects and ours never sees its.
#pragma once

#include <map>
#include <string>

struct wl_display;
struct wl_event_queue;
struct wl_output;
struct wl_registry;
struct zxdg_output_manager_v1;

namespace homescreen {

class OutputNames {
public:
    OutputNames() = default;
    ~OutputNames();
    OutputNames(const OutputNames&) = delete;
    OutputNames& operator=(const OutputNames&) = delete;

    // False when the compositor offers no xdg-output manager (or one too
    // old to say names): every name is then unknown.
    bool Bind(wl_display* display);
    // The output's name, asked once and kept; empty when it is not known.
    std::string NameOf(wl_output* output);
    // The output is gone: its object may be reused for another.
    void Forget(wl_output* output);

    // The registry's announcement, for the listener.
    void Announce(wl_registry* registry, unsigned name, const char* interface, unsigned version);

private:
    wl_display* m_display = nullptr;
    wl_event_queue* m_queue = nullptr;
    wl_display* m_wrapper = nullptr;  // the display, its new objects on our queue
    wl_registry* m_registry = nullptr;
    zxdg_output_manager_v1* m_manager = nullptr;
    std::map<wl_output*, std::string> m_names;
};

}  // namespace homescreen
