// What both painting commands set up around a home screen: the platform
// settings from the command line, the site, the route of data-change
// notifications to the host's queue, and the one-line error reports.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "homescreen/home_screen.h"
#include "homescreen/host_events.h"
#include "homescreen/options.h"
#include "platform/com/com_ptr.h"

namespace homescreen {

// "homescreen: FILE: cause" on stderr.
void Report(const std::string& file, const std::string& cause);
void ReportAll(const std::vector<Problem>& problems);
// A write that fails on every repaint (a full disk) is reported once, and
// its end once; `reported` holds the failure already said.
void NoteWrite(const std::string& path, bool ok, const std::string& error, std::string* reported);

// The task store and the clock of the command line; false (reported) when
// either cannot be used. `running`: a pinned clock runs on from its time.
bool ApplySettings(const Options& options, bool running);

// A one-shot command's screen (render, status): built, its drawing log
// attached, the bands' first data waited for and the notifications it led to
// handled. False (reported) when the layout gives nothing to show; the
// bands that failed are in `problems`, reported too.
bool ReadyOnce(HomeScreen* screen, HostEventQueue* queue, std::FILE* log, std::vector<Problem>* problems);

// The plug-ins' notifications arrive on their own threads; the host answers
// on its own, so they only queue. Set for the object's lifetime.
class DataChangeRoute {
public:
    explicit DataChangeRoute(HostEventQueue* queue);
    ~DataChangeRoute();
    DataChangeRoute(const DataChangeRoute&) = delete;
    DataChangeRoute& operator=(const DataChangeRoute&) = delete;
};

// The host's one site, released when the session ends.
class SiteHolder {
public:
    explicit SiteHolder(HostEventQueue* queue) : m_site(new HostSite(queue)) {}
    HostSite* Get() const { return m_site.Get(); }

private:
    hs::ComPtr<HostSite> m_site;
};

}  // namespace homescreen
