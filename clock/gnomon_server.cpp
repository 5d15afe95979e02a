// The clock plug-in's values for the in-process server frame.
#include <new>

#include "clock/clock_plugin.h"
#include "server/server_frame.h"

const CLSID kServerClassId = CLSID_GnomonPlugin;
const WCHAR kServerDisplayName[] = u"Demo Plugin";
const DWORD kServerDisplayNameBytes = sizeof(kServerDisplayName);  // 24: 11 units and the terminator
const WCHAR kServerModuleName[] = u"Gnomon.dll";

static_assert(sizeof(kServerDisplayName) == 24);

IUnknown* CreateServerObject() { return static_cast<IHomeScreenPlugin*>(new (std::nothrow) ClockPlugin); }
