/*
 * Answers COM calls with fixed results: initialising succeeds, while requests for objects, class
 * objects and streams null the caller's pointer and return E_NOTIMPL. The task memory pair does
 * real work, on malloc and free.
 */
#include <cstdlib>
#include <cstring>

#include "platform/com.h"
#include "platform/wide_string.h"

// First version: the names link; creation and the memory stream follow.
extern "C" {
HRESULT CoInitializeEx(void*, DWORD) { return S_OK; }
void CoUninitialize() {}
HRESULT CoCreateInstance(REFCLSID, IUnknown*, DWORD, REFIID, void** ppv) {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
}
HRESULT CoGetClassObject(REFCLSID, DWORD, void*, REFIID, void** ppv) {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
}
// A zero size becomes one byte because malloc(0) may return null, which would look like a failed
// allocation.
void* CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(void* p) { std::free(p); }
HRESULT CreateStreamOnHGlobal(HANDLE, BOOL, IStream** ppstm) {
    if (ppstm) *ppstm = nullptr;
    return E_NOTIMPL;
}
}

namespace hs {
bool RegisterBuiltinClass(REFCLSID, BuiltinFactory) { return false; }
void GuidToString(REFGUID, WCHAR out[39]) { out[0] = 0; }
bool GuidFromString(const WCHAR*, GUID*) { return false; }
}  // namespace hs
