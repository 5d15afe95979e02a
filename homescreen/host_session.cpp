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

bool ApplySettings(const Options& o, bool running) {
    if (!o.tasks.empty()) {
        struct stat st;
        if (stat(o.tasks.c_str(), &st) != 0) {
            Report(o.tasks, std::string("cannot use the task store: ") + std::strerror(errno));
            return false;
        }
        hs::SetTaskStorePath(o.tasks.c_str());
    }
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
