/*
 * Carries a failure's description from the component to its caller through a per-thread slot. A
 * component fills an object through ICreateErrorInfo, and the caller reads the same object through
 * IErrorInfo. SetErrorDescription and TakeErrorDescription wrap the two sides, going through the
 * exported functions. Setting and taking must happen on the same thread, and taking empties the
 * slot.
 */
#include "platform/com/error_info.h"

#include <new>
#include <string>

#include "platform/base/wide_string.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"

namespace {

class ErrorInfo final : public hs::ComObject<ErrorInfo, IErrorInfo, ICreateErrorInfo> {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        // IUnknown is answered through the IErrorInfo base: the class has two IUnknown bases, and
        // COM identity needs the same pointer for every such query.
        return hs::FindInterface(iid, ppv,
                                 {{IID_IUnknown, static_cast<IErrorInfo*>(this)},
                                  {IID_IErrorInfo, static_cast<IErrorInfo*>(this)},
                                  {IID_ICreateErrorInfo, static_cast<ICreateErrorInfo*>(this)}});
    }

    HRESULT GetGUID(GUID* guid) override {
        if (!guid) return E_INVALIDARG;
        *guid = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* out) override { return Copy(m_source, out); }
    HRESULT GetDescription(BSTR* out) override { return Copy(m_description, out); }
    HRESULT GetHelpFile(BSTR* out) override { return Copy(m_helpFile, out); }
    HRESULT GetHelpContext(DWORD* context) override {
        if (!context) return E_INVALIDARG;
        *context = m_helpContext;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID guid) override {
        m_guid = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR text) override { return Keep(text, &m_source); }
    HRESULT SetDescription(LPOLESTR text) override { return Keep(text, &m_description); }
    HRESULT SetHelpFile(LPOLESTR text) override { return Keep(text, &m_helpFile); }
    HRESULT SetHelpContext(DWORD context) override {
        m_helpContext = context;
        return S_OK;
    }

private:
    static HRESULT Copy(const std::u16string& text, BSTR* out) {
        if (!out) return E_INVALIDARG;
        *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        // A null BSTR counts as out of memory only when there was text to copy; for an empty text
        // the result is S_OK either way.
        return *out || text.empty() ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT Keep(LPOLESTR text, std::u16string* kept) {
        try {
            // Null is kept as an empty text, so a setter given null clears what was set before.
            kept->assign(text ? text : u"");
        } catch (...) {
            return E_OUTOFMEMORY;  // nothing may cross back into the component
        }
        return S_OK;
    }

    GUID m_guid = GUID_NULL;
    std::u16string m_source, m_description, m_helpFile;
    DWORD m_helpContext = 0;
};

// Each thread's slot; what it holds is released when the thread ends.
thread_local hs::ComPtr<IErrorInfo> t_slot;

}  // namespace

extern "C" {

HRESULT CreateErrorInfo(ICreateErrorInfo** created) {
    if (!created) return E_INVALIDARG;
    *created = new (std::nothrow) ErrorInfo;
    return *created ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) {
    if (reserved != 0) return E_INVALIDARG;
    // The slot takes a reference of its own, so the caller still releases the one it holds.
    t_slot = hs::ComPtr<IErrorInfo>::Retain(info);
    return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info) {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    // Checked after *info is cleared, so the caller gets null on this failure too, and the slot
    // keeps its object.
    if (reserved != 0) return E_INVALIDARG;
    *info = t_slot.Detach();
    return *info ? S_OK : S_FALSE;
}

}  // extern "C"

namespace hs {

// A null description still succeeds and leaves an object with empty text. Both local pointers
// release their references on return; the slot's own keeps the object alive.
bool SetErrorDescription(REFIID failing, const char16_t* description) {
    ComPtr<ICreateErrorInfo> created;
    if (CreateErrorInfo(created.Out()) != S_OK) return false;
    ComPtr<IErrorInfo> info;
    // The const_cast is sound because Keep only reads the text and copies it.
    if (created->SetGUID(failing) != S_OK || created->SetDescription(const_cast<LPOLESTR>(description)) != S_OK ||
        FAILED(created->QueryInterface(IID_IErrorInfo, info.OutVoid())))
        return false;
    return SetErrorInfo(0, info.Get()) == S_OK;
}

// The slot is emptied before the text is read, so the object is gone even when its description
// can't be had.
std::string TakeErrorDescription() {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Out()) != S_OK || !info) return std::string();
    BstrPtr text;
    if (info->GetDescription(text.Out()) != S_OK || !text.Get()) return std::string();
    // The length comes from the BSTR itself, so a null character inside the text doesn't cut it
    // short.
    return ToUtf8(std::u16string_view(text.Get(), SysStringLen(text.Get())));
}

}  // namespace hs
