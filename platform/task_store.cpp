/*
 * Works out the task store's path, where a path set by the program, kept under a lock, wins over
 * the environment, which is read again at each call.
 */
#include "platform/task_store.h"

#include <cstdlib>
#include <mutex>

namespace hs {
namespace {
std::mutex g_pathLock;
std::string g_path;
}  // namespace

// Null or an empty path removes the setting, so the environment decides again.
void SetTaskStorePath(const char* path) {
    std::lock_guard<std::mutex> hold(g_pathLock);
    g_path = path ? path : "";
}

std::string TaskStorePath() {
    {
        std::lock_guard<std::mutex> hold(g_pathLock);
        if (!g_path.empty()) return g_path;
    }
    // A variable that is set but empty counts as unset here and below.
    if (const char* env = std::getenv("HOMESCREEN_TASKS"); env && *env) return env;
    if (const char* data = std::getenv("HOMESCREEN_DATA"); data && *data) return std::string(data) + "/tasks";
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/homescreen/tasks";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/homescreen/tasks";
    return "tasks";
}

HRESULT CreateTaskStoreApplication(IUnknown* outer, REFIID riid, void** ppv) {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
}
}  // namespace hs
