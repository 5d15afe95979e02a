// The in-process server frame shared by both plug-in modules: the four
// exports, the class factory and the module's object count. Each module
// supplies the four values below (tasks/pennant_server.cpp,
// clock/gnomon_server.cpp); everything here is hidden in the module but the
// exports.
#pragma once

#include "host/interface_version.h"
#include "platform/com/com.h"
#include "platform/com/com_object.h"
#include "platform/kernel/kernel.h"

// Live plug-in objects plus outstanding server locks; changed atomically
// only (InterlockedIncrement / InterlockedDecrement).
extern LONG ModuleObjectCount;

// The module's values.
extern const CLSID kServerClassId;
extern const WCHAR kServerDisplayName[];  // REG_SZ default value of the class key
extern const DWORD kServerDisplayNameBytes;  // bytes written, terminator included
extern const WCHAR kServerModuleName[];   // e.g. u"pennant.dll"
// Creates the module's plug-in object with reference count 1 (its
// ModuleReference adds 1 to ModuleObjectCount); null when memory runs out.
IUnknown* CreateServerObject();

// One count in ModuleObjectCount for as long as it lives. A plug-in object's
// first member, so that the count goes only after everything else of the
// object (its thread included) has gone.
class ModuleReference {
public:
    ModuleReference() { InterlockedIncrement(&ModuleObjectCount); }
    ~ModuleReference() { InterlockedDecrement(&ModuleObjectCount); }
    ModuleReference(const ModuleReference&) = delete;
    ModuleReference& operator=(const ModuleReference&) = delete;
};

class PluginClassFactory final : public hs::ComObject<PluginClassFactory, IClassFactory> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT LockServer(BOOL lock) override;
};

extern "C" {
HS_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
HS_EXPORT HRESULT DllCanUnloadNow();
HS_EXPORT HRESULT DllRegisterServer();
HS_EXPORT HRESULT DllUnregisterServer();

// The interface version this module's sources were compiled against, read by
// the host before it calls anything else of the module. Defined here, in
// the header every module's values include, so that each plug-in carries it
// without a line of its own; `used` keeps it although nothing in the module
// calls it.
[[gnu::used]] HS_EXPORT inline DWORD HomeScreenPluginInterface() { return HOMESCREEN_INTERFACE; }
}
