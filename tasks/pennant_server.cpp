// The tasks plug-in's values for the in-process server frame.
#include <new>

#include "server/server_frame.h"
#include "tasks/tasks_plugin.h"

const CLSID kServerClassId = CLSID_TasksPlugin;
const WCHAR kServerDisplayName[] = u"Pennant Plugin";
const DWORD kServerDisplayNameBytes = sizeof(kServerDisplayName);  // 30: 14 units and the terminator
const WCHAR kServerModuleName[] = u"pennant.dll";

static_assert(sizeof(kServerDisplayName) == 30);

IUnknown* CreateServerObject() {
    return static_cast<IHomeScreenPlugin*>(new (std::nothrow) TasksPlugin);
}
