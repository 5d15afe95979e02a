#include "homescreen/host_session.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"
#include "platform/taskstore/task_store.h"

namespace homescreen {

void Report(const std::string& file, const std::string& cause) {
    std::fprintf(stderr, "homescreen: %s: %s\n", file.c_str(), cause.c_str());
}

void ReportAll(const std::vector<Problem>& problems) {
    for (const Problem& p : problems) Report(p.file, p.cause);
}

namespace {

// Every store named (by --tasks or $HOMESCREEN_TASKS) must be there and
// readable; each one that is not is its own line. Only the default store may
// be missing: the counters are then zero, and the line says where tasks would
// be read from.
bool CheckTaskStores() {
    const hs::TaskStoreLocationInfo where = hs::TaskStoreLocation();
    bool usable = true;
    for (const std::string& path : where.paths) {
        std::string cause;
        if (hs::CheckTaskStorePath(path, &cause)) continue;
        struct stat st;
        if (where.isDefault && stat(path.c_str(), &st) != 0 && errno == ENOENT) {
            Report(path, "no task store yet; tasks are read from this .ics file or folder, the counters show zero");
            continue;
        }
        Report(path, "cannot use the task store: " + cause);
        usable = false;
    }
    return usable;
}

}  // namespace

bool ApplySettings(const Options& o, bool running) {
    hs::SetTaskStorePaths(o.tasks);
    hs::SetTaskStoreWarningHandler(Report);
    if (!CheckTaskStores()) return false;
    if (o.now && !hs::PinClockToLocalTime(*o.now, running)) {
        Report(o.layout, "--now names a time that does not exist in the local time zone");
        return false;
    }
    return true;
}

DataChangeRoute::DataChangeRoute(HostEventQueue* queue) {
    hs::SetDataChangeHandler([queue](const CLSID& clsid) {
        HostEvent e;
        e.kind = HostEvent::kDataChange;
        e.clsid = clsid;
        queue->Push(e);
    });
}

DataChangeRoute::~DataChangeRoute() { hs::SetDataChangeHandler({}); }

}  // namespace homescreen
