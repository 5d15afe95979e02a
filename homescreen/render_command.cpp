#include "homescreen/render_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "homescreen/home_screen.h"
#include "homescreen/host_session.h"

namespace homescreen {
namespace {

// The longest a one-shot render waits for the first count of the tasks.
constexpr int kFirstPassBoundMs = 10000;

// A file written whole or not at all: lines go to a temporary file beside
// the target, renamed over it when complete.
class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() {
        if (m_file) {
            std::fclose(m_file);
            std::remove(m_temp.c_str());
        }
    }

    bool Open(const std::string& path, std::string* error) {
        m_path = path;
        m_temp = path + ".tmp-" + std::to_string(getpid());
        m_file = std::fopen(m_temp.c_str(), "w");
        if (!m_file) {
            *error = std::string("cannot write: ") + std::strerror(errno);
            return false;
        }
        return true;
    }

    bool Commit(std::string* error) {
        if (!m_file) return true;
        const bool written = std::fflush(m_file) == 0 && !std::ferror(m_file);
        const int closed = std::fclose(m_file);
        m_file = nullptr;
        if (!written || closed != 0 || std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
            *error = std::string("cannot write: ") + std::strerror(errno);
            std::remove(m_temp.c_str());
            return false;
        }
        return true;
    }

    std::FILE* Get() const { return m_file; }

private:
    std::string m_path, m_temp;
    std::FILE* m_file = nullptr;
};

// Builds, waits for the first counts, paints and writes the picture. The
// screen, and with it every plug-in and its threads, ends on return, before
// the caller's notification route and site go.
int PaintOnce(const Options& o, HostEventQueue* queue, IHomeScreenSite* site, std::FILE* log) {
    HomeScreen screen(o, queue, site, 1);
    std::vector<Problem> problems;
    const bool built = screen.Build(&problems);
    ReportAll(problems);
    if (!built) return 1;
    screen.AttachDrawLog(log);
    bool quit = false;
    screen.WaitForFirstPass(kFirstPassBoundMs, &quit);
    HostEvent event;
    while (queue->TryPop(&event)) screen.Handle(event, &quit);
    screen.PaintAll();
    std::string error;
    if (!screen.WritePng(o.output, &error)) {
        Report(o.output, error);
        return 1;
    }
    return problems.empty() ? 0 : 3;
}

}  // namespace

int RenderOnce(const Options& o) {
    if (!ApplySettings(o, false)) return 1;
    AtomicFile log;
    std::string error;
    if (!o.drawLog.empty() && !log.Open(o.drawLog, &error)) {
        Report(o.drawLog, error);
        return 1;
    }
    WriteDrawLogHeader(log.Get(), o.scale);
    CoInitializeEx(nullptr, 0);
    HostEventQueue queue;
    int status = 0;
    {
        SiteHolder site(&queue);
        DataChangeRoute route(&queue);
        status = PaintOnce(o, &queue, site.Get(), log.Get());
    }
    CoUninitialize();
    if (status != 1 && !log.Commit(&error)) {
        Report(o.drawLog, error);
        status = 1;
    }
    return status;
}

}  // namespace homescreen
