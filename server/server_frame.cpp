/*
 * Hands a host the module's one COM class and writes or removes its registry entries. A request
 * for the class makes a fresh factory, whose CreateInstance wraps CreateServerObject and asks the
 * new object for the wanted interface. Plug-in objects and server locks share ModuleObjectCount,
 * which alone decides whether the module may be unloaded. Registration builds its key paths from
 * kServerClassId and finds the module's file through an address inside it.
 */
#include "server/server_frame.h"

#include <cstring>
#include <new>

#include "host/home_screen.h"
#include "platform/base/wide_string.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/registry/registry.h"

LONG ModuleObjectCount = 0;

namespace {

constexpr DWORD kModulePathUnits = 512;

// An address inside this module that no other module can interpose (hidden),
// by which registration finds the module's own file, whatever its name.
void ModuleAnchor() {}

// "CLSID\{...}" and "CLSID\{...}\InprocServer32".
void ClassKeyPath(WCHAR* out, size_t capacity, bool withServerKey) {
    // A GUID in braces is 38 characters, plus the terminator. The longest path is 6 + 38 + 15 = 59
    // units, so callers' buffers of 64 and 80 hold it with its terminator.
    WCHAR guid[39];
    hs::GuidToString(kServerClassId, guid);
    std::u16string path = u"CLSID\\";
    path += guid;
    if (withServerKey) path += u"\\InprocServer32";
    hs::CopyWide(out, capacity, path.c_str());
}

HMODULE OwnModule() {
    HMODULE module = hs::ModuleFromAddress(reinterpret_cast<const void*>(&ModuleAnchor));
    return module ? module : GetModuleHandleW(kServerModuleName);
}

LONG CreateKey(HKEY parent, LPCWSTR name, hs::RegistryKey& key) {
    WCHAR noClass[1] = {0};
    // An existing key is opened rather than refused, so registering again just rewrites the
    // values.
    return RegCreateKeyExW(parent, name, 0, noClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.Out(),
                           nullptr);
}

// Both keys and their default values; false at the first step that fails.
bool WriteClassKeys() {
    WCHAR classKeyPath[64];
    ClassKeyPath(classKeyPath, 64, false);
    hs::RegistryKey classKey, serverKey;
    if (CreateKey(HKEY_CLASSES_ROOT, classKeyPath, classKey) != ERROR_SUCCESS) return false;
    if (RegSetValueExW(classKey.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kServerDisplayName),
                       kServerDisplayNameBytes) != ERROR_SUCCESS)
        return false;
    if (CreateKey(classKey.Get(), u"InprocServer32", serverKey) != ERROR_SUCCESS) return false;
    HMODULE module = OwnModule();
    if (!module) return false;
    WCHAR path[kModulePathUnits];
    DWORD units = GetModuleFileNameW(module, path, kModulePathUnits);
    // A cut path would name another file: registering it would be wrong.
    if (units == 0 || units >= kModulePathUnits) return false;
    // The returned length leaves out the terminator, but a REG_SZ size counts it in bytes: 20
    // units are stored as 42 bytes.
    return RegSetValueExW(serverKey.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                          (units + 1) * sizeof(WCHAR)) == ERROR_SUCCESS;
}

}  // namespace

HRESULT PluginClassFactory::QueryInterface(REFIID riid, void** ppv) {
    return hs::FindInterface(riid, ppv, {{IID_IUnknown, this}, {IID_IClassFactory, this}});
}

HRESULT PluginClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // This pointer holds the object only during the call; the caller's reference comes from
    // QueryInterface.
    hs::ComPtr<IUnknown> object(CreateServerObject());
    if (!object) return E_OUTOFMEMORY;
    return FAILED(object->QueryInterface(riid, ppv)) ? E_NOINTERFACE : S_OK;
}

HRESULT PluginClassFactory::LockServer(BOOL lock) {
    if (lock) {
        InterlockedIncrement(&ModuleObjectCount);
    } else {
        // Unlocks must pair with locks: with one live object, a stray unlock takes the count from
        // 1 to 0 and DllCanUnloadNow answers S_OK.
        InterlockedDecrement(&ModuleObjectCount);
    }
    return S_OK;
}

extern "C" {

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (std::memcmp(&clsid, &kServerClassId, sizeof(CLSID)) != 0) return CLASS_E_CLASSNOTAVAILABLE;
    // The factory carries no ModuleReference, so a host that keeps only the factory needs
    // LockServer to hold the module.
    hs::ComPtr<PluginClassFactory> factory(new (std::nothrow) PluginClassFactory);
    if (!factory) return E_OUTOFMEMORY;
    // The layout's check is a plug-in object of its own, never initialized.
    if (riid == IID_IHomeScreenLayoutCheck) return factory->CreateInstance(nullptr, riid, ppv);
    return FAILED(factory->QueryInterface(riid, ppv)) ? E_NOINTERFACE : S_OK;
}

HRESULT DllCanUnloadNow() {
    return __atomic_load_n(&ModuleObjectCount, __ATOMIC_SEQ_CST) == 0 ? S_OK : S_FALSE;
}

HRESULT DllRegisterServer() { return WriteClassKeys() ? S_OK : E_FAIL; }

HRESULT DllUnregisterServer() {
    WCHAR path[80];
    ClassKeyPath(path, 80, true);
    // The inner key goes first because RegDeleteKeyW refuses a key that still has subkeys.
    if (RegDeleteKeyW(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS) return E_FAIL;
    ClassKeyPath(path, 80, false);
    if (RegDeleteKeyW(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS) return E_FAIL;
    return S_OK;
}

}  // extern "C"
