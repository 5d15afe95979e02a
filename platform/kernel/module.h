// Module handles and file names of the loaded shared objects.
#pragma once

#include "platform/base/types.h"

extern "C" {
// A module by its file name: "pennant.dll" finds the loaded pennant.so
// (case-insensitively; a ".dll" name matches the ".so" of the same stem).
// Null gives the main program. The handle needs no closing and stays the
// same for the module.
HS_EXPORT HMODULE GetModuleHandleW(LPCWSTR moduleName);
// The module's full path (UTF-16, host form). Gives the units copied without
// the terminator; 0 on failure. A path that does not fit is cut, terminated,
// and the result is the buffer's size with ERROR_INSUFFICIENT_BUFFER.
HS_EXPORT DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
}

namespace hs {
// The module holding the given address (of its code or data), through
// dladdr; 0 when no loaded module holds it.
HS_EXPORT HMODULE ModuleFromAddress(const void* address);
}  // namespace hs
