// The power band's values for the in-process server frame.
#include <new>

#include "power_plugin.h"
#include "server/server_frame.h"

const CLSID kServerClassId = CLSID_PowerPlugin;
const WCHAR kServerDisplayName[] = u"Power Band";
const DWORD kServerDisplayNameBytes = sizeof(kServerDisplayName);
const WCHAR kServerModuleName[] = u"power.dll";

IUnknown* CreateServerObject() { return static_cast<IHomeScreenPlugin*>(new (std::nothrow) PowerPlugin); }
