// The reference counting and interface look-up that every object of the
// product shares.
//
//   class Stream : public hs::ComObject<Stream, IStream> {
//   public:
//       HRESULT QueryInterface(REFIID iid, void** ppv) override {
//           return hs::FindInterface(iid, ppv, {{IID_IUnknown, this}, {IID_IStream, this}, ...});
//       }
//       ...
//   };
//
// An object starts with one reference, its creator's.
// ComObject adds no virtual function of its own, so the interfaces' tables
// keep exactly their published slots. The last Release calls the object's
// OnFinalRelease, which deletes it unless the object declares its own (an
// object that lives in static storage, or one with a teardown to run first).
#pragma once

#include <atomic>
#include <initializer_list>

#include "platform/com/com.h"

namespace hs {

// One row of an object's interface table: the identifier and the interface
// it gives.
struct InterfaceEntry {
    const IID& iid;
    IUnknown* object;
};

// The interface `iid` from `table`, with a new reference, or E_NOINTERFACE.
inline HRESULT FindInterface(REFIID iid, void** ppv, std::initializer_list<InterfaceEntry> table) {
    if (!ppv) return E_POINTER;
    for (const InterfaceEntry& entry : table) {
        if (IsEqualIID(iid, entry.iid)) {
            entry.object->AddRef();
            *ppv = entry.object;
            return S_OK;
        }
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

template <class Derived, class... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    // The count is atomic: references are taken and dropped on the host's
    // thread and on the plug-ins' own threads alike.
    ULONG AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) static_cast<Derived*>(this)->OnFinalRelease();
        return left;
    }

    ULONG References() const { return m_refs.load(std::memory_order_relaxed); }

protected:
    ~ComObject() = default;
    void OnFinalRelease() { delete static_cast<Derived*>(this); }

private:
    std::atomic<ULONG> m_refs{1};
};

}  // namespace hs
