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

// A memory device context compatible with the screen; 0 when it cannot be made.
class MemoryDc {
public:
    MemoryDc() : m_dc(CreateCompatibleDC(0)) {}
    ~MemoryDc() {
        if (m_dc) DeleteDC(m_dc);
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;

    HDC Get() const { return m_dc; }

private:
    HDC m_dc;
};

// A pen, brush, bitmap or font made for the call.
class GdiObject {
public:
    explicit GdiObject(HGDIOBJ object) : m_object(object) {}
    ~GdiObject() {
        if (m_object) DeleteObject(m_object);
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    HGDIOBJ Get() const { return m_object; }

private:
    HGDIOBJ m_object;
};

// An open registry key; 0 until an open fills Out().
class RegKey {
public:
    RegKey() = default;
    ~RegKey() {
        if (m_key) RegCloseKey(m_key);
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    HKEY Get() const { return m_key; }
    HKEY* Out() { return &m_key; }

private:
    HKEY m_key = 0;
};

}  // namespace px
