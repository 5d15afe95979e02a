/*
 * Works out the registry file's path from the environment, while the registry calls all return
 * ERROR_CALL_NOT_IMPLEMENTED and keep no state. No call here opens the file at that path.
 */
#include "platform/registry.h"

#include <cstdlib>

// First version: declarations link; the file-backed store follows.
#define ERROR_CALL_NOT_IMPLEMENTED 120L

namespace hs {
// The first variable that is set and not empty wins: HOMESCREEN_REGISTRY is the whole path, while
// XDG_CONFIG_HOME=/tmp/c gives /tmp/c/homescreen/registry.
std::string RegistryFilePath() {
    if (const char* p = getenv("HOMESCREEN_REGISTRY"); p && *p) return p;
    if (const char* x = getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/homescreen/registry";
    const char* home = getenv("HOME");
    return std::string(home ? home : ".") + "/.config/homescreen/registry";
}
}  // namespace hs

extern "C" {
LONG RegCreateKeyExW(HKEY, LPCWSTR, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD) {
    // A caller that ignores the return code then holds a null key, not an uninitialised one.
    if (result) *result = 0;
    return ERROR_CALL_NOT_IMPLEMENTED;
}
LONG RegOpenKeyExW(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY result) {
    if (result) *result = 0;
    return ERROR_CALL_NOT_IMPLEMENTED;
}
LONG RegSetValueExW(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD) { return ERROR_CALL_NOT_IMPLEMENTED; }
// The type, data and size outputs stay untouched, so callers must check the result before using
// them.
LONG RegQueryValueExW(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) { return ERROR_CALL_NOT_IMPLEMENTED; }
LONG RegDeleteKeyW(HKEY, LPCWSTR) { return ERROR_CALL_NOT_IMPLEMENTED; }
LONG RegDeleteValueW(HKEY, LPCWSTR) { return ERROR_CALL_NOT_IMPLEMENTED; }
LONG RegEnumKeyExW(HKEY, DWORD, LPWSTR, LPDWORD, LPDWORD, LPWSTR, LPDWORD, FILETIME*) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}
LONG RegCloseKey(HKEY) { return ERROR_CALL_NOT_IMPLEMENTED; }
}
