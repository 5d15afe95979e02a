// The process-wide table that issues 32-bit handles for platform objects
// (events, threads, heaps, registry keys, device contexts, GDI objects, icons).
//
// Handles are plain numbers so that records which persist a handle field keep
// their size; every use looks the number up again, so a stale or forged value
// yields null instead of touching freed memory.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "platform/base/types.h"

namespace hs {

enum class HandleKind : uint8_t {
    Any = 0,
    Event,
    Thread,
    Process,
    Heap,
    RegistryKey,
    File,
    Module,
    DeviceContext,
    Bitmap,
    Pen,
    Brush,
    Font,
    Icon,
    Palette,
};

struct HandleObject {
    virtual ~HandleObject() = default;
    // Set when a handle of the object leaves the table (before its entry
    // goes) and never cleared: a thread's recent look-ups of the object are
    // taken only while it is down.
    std::atomic<bool> leftTable{false};
};

// Adds an object and returns its new handle (never 0 or INVALID_HANDLE_VALUE).
HS_EXPORT HANDLE AddHandle(std::shared_ptr<HandleObject> object, HandleKind kind);
// The object behind a handle, or null when the handle is unknown or of
// another kind (HandleKind::Any matches every kind).
HS_EXPORT std::shared_ptr<HandleObject> LookupHandle(HANDLE handle, HandleKind kind);
HS_EXPORT HandleKind KindOfHandle(HANDLE handle);  // Any when unknown
// The object behind a handle of any kind and that kind, in one look-up; null
// and Any when the handle is unknown. For the platform's own units.
std::shared_ptr<HandleObject> LookupHandleAndKind(HANDLE handle, HandleKind* kind);
// Removes a handle; the object lives on while someone still holds it.
HS_EXPORT bool RemoveHandle(HANDLE handle, HandleKind kind);
HS_EXPORT size_t LiveHandleCount();

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle, HandleKind kind) {
    // The looked-up reference itself is handed on (no second count taken and
    // dropped): the GDI looks handles up many times per paint.
    std::shared_ptr<HandleObject> object = LookupHandle(handle, kind);
    T* typed = dynamic_cast<T*>(object.get());
    if (!typed) return nullptr;
    return std::shared_ptr<T>(std::move(object), typed);
}

}  // namespace hs
