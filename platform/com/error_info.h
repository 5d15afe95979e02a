// Error objects: a component that fails a call can leave, besides its result
// code, a description in words for the caller to show. Each thread has one
// slot: SetErrorInfo puts an object there (or empties it), GetErrorInfo
// takes it out. A caller that wants the reason for one call empties the slot
// before it and takes the object after a failure: an object left from an
// earlier call is then never mistaken for this one's.
#pragma once

#include <string>

#include "platform/com/automation.h"
#include "platform/com/com.h"

inline constexpr IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ICreateErrorInfo = {0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

// What the caller reads: each text as a new BSTR the caller frees.
struct IErrorInfo : IUnknown {
    virtual HRESULT GetGUID(GUID* guid) = 0;  // the interface that failed; GUID_NULL when not set
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;
};

// What the failing component fills in, on the same object.
struct ICreateErrorInfo : IUnknown {
    virtual HRESULT SetGUID(REFGUID guid) = 0;
    virtual HRESULT SetSource(LPOLESTR source) = 0;
    virtual HRESULT SetDescription(LPOLESTR description) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR helpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD helpContext) = 0;
};

extern "C" {
// A new, empty error object (one reference): query it for IErrorInfo to set it.
HS_EXPORT HRESULT CreateErrorInfo(ICreateErrorInfo** created);
// Puts the object (a reference of the slot's own) in this thread's slot,
// replacing what was there; null empties it. `reserved` must be 0.
HS_EXPORT HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Takes this thread's object out of its slot, which is then empty: S_OK with
// it, or S_FALSE and null when there is none. `reserved` must be 0.
HS_EXPORT HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);
}

namespace hs {

// The component's side in one call: a new error object with the description
// (and the failing interface) in this thread's slot. False when none could
// be made; the caller's result code still says that the call failed.
HS_EXPORT bool SetErrorDescription(REFIID failing, const char16_t* description);

// The caller's side: the description in this thread's slot as UTF-8, the
// slot emptied; empty when there is none or it has no text.
HS_EXPORT std::string TakeErrorDescription();

}  // namespace hs
