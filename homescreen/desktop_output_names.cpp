/*
 * Finds the connector name behind a wl_output by asking the compositor's xdg-output manager, and
 * keeps each name found under the output's pointer. Bind comes first: it sets up a private event
 * queue and lists the registry's globals on it, which leads through the listener to Announce
 * binding the manager. NameOf then makes a short-lived xdg-output for each unknown output and
 * blocks in a roundtrip until OnName has filled in its string.
 */
#include "homescreen/desktop_output_names.h"

#include <wayland-client.h>

#include <cstring>

#include "xdg-output-unstable-v1-client-protocol.h"

namespace homescreen {
namespace {

// Version 2 added the name.
constexpr unsigned kNameVersion = 2;
constexpr unsigned kHighestVersion = 3;

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    static_cast<OutputNames*>(data)->Announce(registry, name, interface, version);
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// libwayland aborts on an event whose listener entry is null, so the events that are not wanted
// get empty handlers.
void OnPosition(void*, zxdg_output_v1*, int32_t, int32_t) {}
void OnSize(void*, zxdg_output_v1*, int32_t, int32_t) {}
void OnDone(void*, zxdg_output_v1*) {}
void OnName(void* data, zxdg_output_v1*, const char* name) {
    // Copied, because the text is only valid while the event is dispatched.
    if (name) *static_cast<std::string*>(data) = name;
}
void OnDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kOutputListener = {OnPosition, OnSize, OnDone, OnName, OnDescription};

}  // namespace

// The queue goes last, as the objects before it are attached to it; the display stays open.
OutputNames::~OutputNames() {
    if (m_manager) zxdg_output_manager_v1_destroy(m_manager);
    if (m_registry) wl_registry_destroy(m_registry);
    if (m_wrapper) wl_proxy_wrapper_destroy(m_wrapper);
    if (m_queue) wl_event_queue_destroy(m_queue);
}

bool OutputNames::Bind(wl_display* display) {
    // Only the first call does the work; later ones repeat its result, failure included.
    if (m_display) return m_manager != nullptr;
    m_display = display;
    m_queue = wl_display_create_queue(display);
    m_wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (!m_queue || !m_wrapper) return false;
    // Must precede the registry request: new objects inherit the queue of the proxy that makes
    // them.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(m_wrapper), m_queue);
    m_registry = wl_display_get_registry(m_wrapper);
    if (!m_registry) return false;
    wl_registry_add_listener(m_registry, &kRegistryListener, this);
    if (wl_display_roundtrip_queue(display, m_queue) < 0) return false;
    return m_manager != nullptr;
}

void OutputNames::Announce(wl_registry* registry, unsigned name, const char* interface, unsigned version) {
    if (m_manager || std::strcmp(interface, zxdg_output_manager_v1_interface.name) != 0 || version < kNameVersion)
        return;
    // Binding above the offered version is a protocol error: an offer of 2 binds 2, an offer of 4
    // binds 3.
    const unsigned bound = version < kHighestVersion ? version : kHighestVersion;
    m_manager = static_cast<zxdg_output_manager_v1*>(
        wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, bound));
}

std::string OutputNames::NameOf(wl_output* output) {
    if (!output || !m_manager) return {};
    const auto known = m_names.find(output);
    if (known != m_names.end()) return known->second;
    std::string name;
    zxdg_output_v1* xdg = zxdg_output_manager_v1_get_xdg_output(m_manager, output);
    if (!xdg) return {};
    zxdg_output_v1_add_listener(xdg, &kOutputListener, &name);
    // The compositor sends the name as soon as the object is made.
    const bool answered = wl_display_roundtrip_queue(m_display, m_queue) >= 0;
    // The listener points at the local string, so the object must go before this returns.
    zxdg_output_v1_destroy(xdg);
    // An empty answer is not kept, so the next call asks again.
    if (answered && !name.empty()) m_names[output] = name;
    return name;
}

void OutputNames::Forget(wl_output* output) { m_names.erase(output); }

}  // namespace homescreen
