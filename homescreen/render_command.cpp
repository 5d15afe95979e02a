#include "homescreen/render_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "homescreen/home_screen.h"
#include "homescreen/host_session.h"
#include "homescreen/panel_output.h"
#include "platform/kernel/files.h"

namespace homescreen {
namespace {

// Builds, waits for the first data, paints and writes the picture. The
// screen, and with it every plug-in and its threads, ends on return, before
// the caller's notification route and site go.
int PaintOnce(const Options& o, HostEventQueue* queue, IHomeScreenSite* site, std::FILE* log) {
    HomeScreen screen(o, queue, site, 1);
    std::vector<Problem> problems;
    if (!ReadyOnce(&screen, queue, log, &problems)) return 1;
    screen.PaintAll();
    std::string error;
    const bool written = o.panel.given ? WritePanelPicture(screen, o.panel.look, o.output, &error)
                                       : screen.WritePng(o.output, &error);
    if (!written) {
        Report(o.output, error);
        return 1;
    }
    return problems.empty() ? 0 : 3;
}

}  // namespace

int RenderOnce(const Options& o) {
    if (!ApplySettings(o, false)) return 1;
    // Written whole or not at all, beside the target (or into it, when it
    // is a FIFO or a device).
    hs::OutputFile log;
    std::string error;
    if (!o.drawLog.empty() && !log.Open(o.drawLog, &error)) {
        Report(o.drawLog, "cannot write: " + error);
        return 1;
    }
    WriteDrawLogHeader(log.Stream(), o.scale);
    CoInitializeEx(nullptr, 0);
    HostEventQueue queue;
    int status = 0;
    {
        SiteHolder site(&queue);
        DataChangeRoute route(&queue);
        status = PaintOnce(o, &queue, site.Get(), log.Stream());
    }
    CoUninitialize();
    if (status != 1 && log.Stream() && !log.Commit(&error)) {
        Report(o.drawLog, "cannot write: " + error);
        status = 1;
    }
    return status;
}

}  // namespace homescreen
