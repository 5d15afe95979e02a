// Owners for the handles the plug-in modules and the host hold: kernel
// objects, heaps, registry keys and GDI objects. Each owner closes its handle
// with the function that belongs to its kind, on every path, exactly once.
#pragma once

#include <utility>

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"

namespace hs {

// An owning handle that `Close` gives back. Handles are numbers; 0 is none.
template <auto Close>
class OwnedHandle {
public:
    OwnedHandle() = default;
    // Takes over the handle.
    explicit OwnedHandle(HANDLE handle) : m_handle(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, 0)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        Reset(std::exchange(other.m_handle, 0));
        return *this;
    }
    ~OwnedHandle() { Reset(); }

    // Closes what is held and takes over `handle`.
    void Reset(HANDLE handle = 0) {
        HANDLE old = std::exchange(m_handle, handle);
        if (old) Close(old);
    }
    // Hands the handle to the caller.
    HANDLE Detach() { return std::exchange(m_handle, 0); }
    // For out parameters: closes what is held first.
    HANDLE* Out() {
        Reset();
        return &m_handle;
    }

    HANDLE Get() const { return m_handle; }
    // Where the handle lies, for a reader that must see it replaced.
    const HANDLE* Address() const { return &m_handle; }
    explicit operator bool() const { return m_handle != 0; }

private:
    HANDLE m_handle = 0;
};

// Events, threads, processes and files.
using KernelHandle = OwnedHandle<CloseHandle>;
// A private heap: destroying it frees every block at once.
using OwnedHeap = OwnedHandle<HeapDestroy>;
using RegistryKey = OwnedHandle<RegCloseKey>;
// Pens, brushes, fonts and bitmaps.
using GdiObject = OwnedHandle<DeleteObject>;
using OwnedDC = OwnedHandle<DeleteDC>;

}  // namespace hs
