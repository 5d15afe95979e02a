/*
 * Prepares what a home screen needs before it paints and reports trouble on stderr. ApplySettings
 * hands the command line's paths to the platform and stops at the first store, source or clock
 * that cannot be used. ReadyOnce takes a screen through build, first data and queued events.
 * DataChangeRoute turns the platform's change callbacks into events on a host queue.
 */
#include "homescreen/host_session.h"

#include <cstdio>

#include "homescreen/store_messages.h"
#include "platform/calendar/calendar_store.h"
#include "platform/kernel/kernel.h"
#include "platform/mail/maildir.h"
#include "platform/shell/shell.h"
#include "platform/taskstore/task_store.h"

namespace homescreen {

void Report(const std::string& file, const std::string& cause) {
    std::fprintf(stderr, "homescreen: %s: %s\n", file.c_str(), cause.c_str());
}

void ReportAll(const std::vector<Problem>& problems) {
    for (const Problem& p : problems) Report(p.file, p.cause);
}

// The caller keeps `reported` between calls; it is empty while writes succeed. Three failures with
// the same text give one line, and a different text gives another.
void NoteWrite(const std::string& path, bool ok, const std::string& error, std::string* reported) {
    if (!ok) {
        if (error != *reported) Report(path, "cannot write: " + error);
        *reported = error;
    } else if (!reported->empty()) {
        std::fprintf(stderr, "homescreen: writing %s works again\n", path.c_str());
        reported->clear();
    }
}

bool ApplySettings(const Options& o, bool running) {
    hs::SetTaskStorePaths(o.tasks);
    hs::SetCalendarPaths(o.calendars);
    hs::SetMailPaths(o.mail);
    // A render reads the stores once: watching them would only cost a thread.
    hs::SetTaskStoreWatching(running);
    hs::SetTaskStoreWarningHandler(Report);
    if (!ReportTaskStores() || !ReportNamedSources(o.calendars, "calendar") || !ReportNamedSources(o.mail, "Maildir"))
        return false;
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
    // Reported before the result is looked at, since a build that succeeds may still have left
    // bands out.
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
    // The handler keeps the bare pointer, so the queue must outlive this object.
    hs::SetDataChangeHandler([queue](const CLSID& clsid) {
        HostEvent e;
        e.kind = HostEvent::kDataChange;
        e.clsid = clsid;
        queue->Push(e);
    });
}

DataChangeRoute::~DataChangeRoute() { hs::SetDataChangeHandler({}); }

}  // namespace homescreen
