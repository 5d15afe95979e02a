/*
 * Fixed answers that keep no state: launching and path calls fail and blank the caller's output,
 * while the data-change pair ignores its arguments.
 */
#include "platform/shell.h"

#include <memory>
#include <mutex>

#include "platform/kernel.h"

// First version: the names link; launching follows.
extern "C" {
// A null info is tolerated; otherwise hProcess is zeroed so no stale handle survives the failure.
BOOL ShellExecuteEx(SHELLEXECUTEINFO* info) {
    if (info) info->hProcess = 0;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
}
LPWSTR PathCombineW(LPWSTR dest, LPCWSTR, LPCWSTR) {
    if (dest) dest[0] = 0;
    return nullptr;
}
BOOL SHGetSpecialFolderPath(HWND, LPWSTR path, int, BOOL) {
    if (path) path[0] = 0;
    return FALSE;
}
BOOL SHGetAutoRunPath(LPWSTR path) {
    if (path) path[0] = 0;
    return FALSE;
}
HRESULT SHNotifyPluginDataChange(const CLSID*) { return S_OK; }
}

namespace hs {
// The handler is dropped, so SHNotifyPluginDataChange returns S_OK without calling it.
void SetDataChangeHandler(std::function<void(const CLSID&)>) {}
}  // namespace hs
