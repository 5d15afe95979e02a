// Owners for what the image library holds for the length of a call: a C
// stream, a memory device context, a GDI object and a registry key. Each
// releases its resource once, on every path out. Used inside the library and
// its tool; not part of the exported interface.
#pragma once

#include <cstdio>
#include <memory>

#include "platform/gdi/gdi.h"
#include "platform/registry/registry.h"

namespace px {

struct FileCloser {
    void operator()(FILE* fp) const { fclose(fp); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A handle released with `Release` when the owner goes; 0 holds nothing.
template <class Handle, auto Release>
class Owned {
public:
    explicit Owned(Handle handle = 0) : m_handle(handle) {}
    ~Owned() {
        if (m_handle) Release(m_handle);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    Handle Get() const { return m_handle; }
    // For functions that open into an out parameter.
    Handle* Out() { return &m_handle; }

private:
    Handle m_handle;
};

// A pen, brush, bitmap or font made for the call.
using GdiObject = Owned<HGDIOBJ, DeleteObject>;
using RegKey = Owned<HKEY, RegCloseKey>;

// A memory device context compatible with the screen; 0 when it cannot be made.
class MemoryDc : public Owned<HDC, DeleteDC> {
public:
    MemoryDc() : Owned(CreateCompatibleDC(0)) {}
};

}  // namespace px
