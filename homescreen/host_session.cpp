#include "homescreen/host_session.h"

#include <cstdio>

#include "homescreen/store_messages.h"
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
    hs::SetTaskStorePaths(o.tasks);
    // A render reads the stores once: watching them would only cost a thread.
    hs::SetTaskStoreWatching(running);
    hs::SetTaskStoreWarningHandler(Report);
    if (!ReportTaskStores()) return false;
    if (o.now && !hs::PinClockToLocalTime(*o.now, running)) {
        Report(o.layout, "--now names a time that does not exist in the local time zone");
        return false;
    }
    return true;
}

namespace {

// The longest a one-shot command waits for the bands' first data.
constexpr int kFirstPassBoundMs = 10000;

}  // namespace

bool ReadyOnce(HomeScreen* screen, HostEventQueue* queue, std::FILE* log, std::vector<Problem>* problems) {
    const bool built = screen->Build(problems);
    ReportAll(*problems);
    if (!built) return false;
    screen->AttachDrawLog(log);
    bool quit = false;
    screen->WaitForFirstData(kFirstPassBoundMs, &quit);
    HostEvent event;
    while (queue->TryPop(&event)) screen->Handle(event, &quit);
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
