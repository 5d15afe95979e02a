// The in-process server frame shared by both plug-in modules: the four
// exports, the class factory and the module's object count. Each module
// supplies the four values below (tasks/pennant_server.cpp,
// clock/gnomon_server.cpp); everything here is hidden in the module but the
// exports.
#pragma once

#include "platform/com/com.h"

// Live plug-in objects plus outstanding server locks; changed atomically
// only (InterlockedIncrement / InterlockedDecrement).
extern LONG ModuleObjectCount;

// The module's values.
extern const CLSID kServerClassId;
extern const WCHAR kServerDisplayName[];  // REG_SZ default value of the class key
extern const DWORD kServerDisplayNameBytes;  // bytes written, terminator included
extern const WCHAR kServerModuleName[];   // e.g. u"pennant.dll"
// Creates the module's plug-in object with reference count 1 (its constructor
// adds 1 to ModuleObjectCount); null when memory runs out.
IUnknown* CreateServerObject();

class PluginClassFactory : public IClassFactory {
public:
    PluginClassFactory() = default;
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT LockServer(BOOL lock) override;
    virtual ~PluginClassFactory() = default;

private:
    LONG refCount = 1;  // one thread per factory: a plain count
};

extern "C" {
HS_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
HS_EXPORT HRESULT DllCanUnloadNow();
HS_EXPORT HRESULT DllRegisterServer();
HS_EXPORT HRESULT DllUnregisterServer();
}
