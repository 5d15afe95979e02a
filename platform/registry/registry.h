// The registry: keys and values of HKEY_CLASSES_ROOT, HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE, kept in one text file shared by every process of the
// user (HOMESCREEN_REGISTRY, default $XDG_CONFIG_HOME/homescreen/registry).
//
// Every change re-reads the file under a lock and replaces it through a
// temporary file and a rename, so concurrent writers lose nothing and a crash
// leaves the old file. A damaged file is reported once on stderr and left in
// place; operations then fail with ERROR_BADDB until it is repaired.
#pragma once

#include <string>

#include "platform/base/owned.h"
#include "platform/base/types.h"

typedef DWORD REGSAM;
typedef HKEY* PHKEY;

#define HKEY_CLASSES_ROOT ((HKEY)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)0x80000002u)
#define HKEY_USERS ((HKEY)0x80000003u)

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u

#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_OPTION_VOLATILE 0x00000001u

#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0x000F003Fu

#define ERROR_KEY_DELETED 1018L

extern "C" {
// Results are Win32 error codes: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (no such
// key or value), ERROR_MORE_DATA (buffer too small; *dataBytes is the size
// needed), ERROR_KEY_HAS_CHILDREN (deleting a key with subkeys),
// ERROR_ACCESS_DENIED (the handle lacks the right, or a root key),
// ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER, ERROR_BADDB (damaged file),
// ERROR_KEY_DELETED (the key of the handle was deleted meanwhile).
HS_EXPORT LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                               REGSAM desired, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
HS_EXPORT LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
HS_EXPORT LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                              DWORD dataBytes);
HS_EXPORT LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataBytes);
HS_EXPORT LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
HS_EXPORT LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Enumerates subkey names (capacity in units, including the terminator).
HS_EXPORT LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameUnits, LPDWORD reserved,
                             LPWSTR keyClass, LPDWORD classUnits, FILETIME* lastWrite);
HS_EXPORT LONG RegCloseKey(HKEY key);
}

namespace hs {
using RegistryKey = Owned<HKEY, ReleaseWith<RegCloseKey>>;

// The registry file in use (HOMESCREEN_REGISTRY or the default), read from
// the environment at each operation.
HS_EXPORT std::string RegistryFilePath();
}  // namespace hs
