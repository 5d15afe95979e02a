// Owners for the references the product holds: interface pointers, BSTRs and
// VARIANTs.
// Every reference is held by one of these, so an error path is an early
// return and nothing is released twice or not at all.
#pragma once

#include <utility>

#include "platform/com/automation.h"
#include "platform/com/com.h"

namespace hs {

// An owning interface pointer.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over the reference the caller holds.
    explicit ComPtr(T* p) : m_p(p) {}
    ComPtr(const ComPtr& other) : m_p(other.m_p) {
        if (m_p) m_p->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~ComPtr() { Reset(); }

    // A new reference to `p`, which the caller keeps its own of.
    static ComPtr Retain(T* p) {
        if (p) p->AddRef();
        return ComPtr(p);
    }

    void Reset() {
        if (m_p) std::exchange(m_p, nullptr)->Release();
    }
    // Hands the reference to the caller.
    T* Detach() { return std::exchange(m_p, nullptr); }
    // For out parameters: drops what is held first.
    T** Out() {
        Reset();
        return &m_p;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

    // Asks the object for another of its interfaces.
    template <class U>
    HRESULT As(REFIID iid, ComPtr<U>& out) const {
        if (!m_p) return E_POINTER;
        return m_p->QueryInterface(iid, out.OutVoid());
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// An owning BSTR.
class BstrPtr {
public:
    BstrPtr() = default;
    // Takes over the string.
    explicit BstrPtr(BSTR text) : m_text(text) {}
    BstrPtr(const BstrPtr&) = delete;
    BstrPtr& operator=(const BstrPtr&) = delete;
    BstrPtr(BstrPtr&& other) noexcept : m_text(std::exchange(other.m_text, nullptr)) {}
    BstrPtr& operator=(BstrPtr&& other) noexcept {
        std::swap(m_text, other.m_text);
        return *this;
    }
    ~BstrPtr() { Reset(); }

    void Reset() { SysFreeString(std::exchange(m_text, nullptr)); }
    BSTR Detach() { return std::exchange(m_text, nullptr); }
    // For out parameters: frees what is held first.
    BSTR* Out() {
        Reset();
        return &m_text;
    }
    BSTR Get() const { return m_text; }
    explicit operator bool() const { return m_text != nullptr; }

private:
    BSTR m_text = nullptr;
};

// An owning VARIANT: empty from the start, cleared (its BSTR freed, its
// interface released) when it goes or before it is filled again.
class OwnedVariant {
public:
    OwnedVariant() { VariantInit(&m_value); }
    // A text variant that takes over the string.
    explicit OwnedVariant(BstrPtr text) : OwnedVariant() {
        m_value.vt = VT_BSTR;
        m_value.bstrVal = text.Detach();
    }
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;
    ~OwnedVariant() { Reset(); }

    void Reset() { VariantClear(&m_value); }
    // For out parameters: clears what is held first.
    VARIANT* Out() {
        Reset();
        return &m_value;
    }
    // For calls that read it or convert it in place.
    VARIANT* Get() { return &m_value; }
    const VARIANT* Get() const { return &m_value; }
    const VARIANT* operator->() const { return &m_value; }

private:
    VARIANT m_value;
};

}  // namespace hs
