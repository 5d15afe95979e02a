/*
 * Checks each path in turn and turns a failure into one report line, going on afterwards so that a
 * single run names every unusable path.
 */
#include "homescreen/store_messages.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "homescreen/host_session.h"
#include "platform/taskstore/task_store.h"

namespace homescreen {

bool ReportTaskStores() {
    const hs::TaskStoreLocationInfo where = hs::TaskStoreLocation();
    bool usable = true;
    for (const std::string& path : where.paths) {
        std::string cause;
        if (hs::CheckTaskStorePath(path, &cause)) continue;
        struct stat st;
        // Only a default path that does not exist is excused; one that exists but fails the check,
        // or whose stat fails otherwise (EACCES, say), still makes the result false.
        if (where.isDefault && stat(path.c_str(), &st) != 0 && errno == ENOENT) {
            Report(path, "no task store yet; tasks are read from this .ics file or folder, the counters show zero");
            continue;
        }
        Report(path, "cannot use the task store: " + cause);
        usable = false;
    }
    return usable;
}

bool ReportNamedSources(const std::vector<std::string>& paths, const char* what) {
    bool usable = true;
    for (const std::string& path : paths) {
        std::string cause;
        if (hs::CheckTaskStorePath(path, &cause)) continue;
        Report(path, std::string("cannot use the ") + what + ": " + cause);
        usable = false;
    }
    return usable;
}

}  // namespace homescreen
