/*
 * Prepares the inputs that a shown widget and its reference picture have in common, so that a test
 * can look for one in a screenshot of the other. Make() comes first: it sets the environment,
 * registers the plug-ins and fills in the paths that the other methods read. The argument builders
 * and the render methods then pass the same layout, width, time and task store. The probes report
 * back through a log file, which is parsed for the band last painted selected.
 */
#include "tests/desktop/widget_files.h"

#include <stdlib.h>

#include <sstream>

#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace hs_test {

// All three bands use this one class id, so they are told apart by colour in a picture and by
// rectangle in the log.
constexpr const char* kProbe = "{7E57C1A5-0000-4000-8000-00000000F00D}";
constexpr const char* kProbeWidth = "200";

bool WidgetFiles::Make(std::string* error) {
    setenv("TZ", "UTC", 1);
    const std::string source = HS_SOURCE_DIR;
    setenv("HOMESCREEN_DATA", (source + "/examples/data").c_str(), 1);
    if (!RegisterPlugins(error)) return false;
    m_dir = MakeTempDir("widget");
    m_probeLog = m_dir + "/probe.log";
    setenv("HS_PROBE_LOG", m_probeLog.c_str(), 1);
    const ProcessResult r = RunHost({"register", std::string(HS_BIN_DIR) + "/hs_probe_plugin.so"});
    // The comma operator stores the host's error output first, then yields false as the result.
    if (r.exitCode != 0) return *error = r.err, false;
    m_store = WriteFile(m_dir + "/tasks.ics", Calendar({Todo("a", "20261222"), Todo("b", "")}));
    // With 20 pixels each, the bands cover rows 0 to 20, 20 to 40 and 40 to 60.
    m_probeLayout =
        WriteFile(m_dir + "/probes.xml", std::string("<home bgcolor='#101010'><scheme/><default/><plugin clsid='") +
                                             kProbe + "' height='20' color='#FF0000' selectable='1'/><plugin clsid='" +
                                             kProbe + "' height='20' color='#00FF00'/><plugin clsid='" + kProbe +
                                             "' height='20' color='#0000FF' selectable='1'/></home>");
    m_exampleLayout = source + "/examples/home.xml";
    return true;
}

std::vector<std::string> WidgetFiles::ProbeArgs(const std::vector<std::string>& extra) const {
    std::vector<std::string> args = {"show",      "--desktop",  m_probeLayout, "--width",
                                     kProbeWidth, "--interval", "3600000"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::vector<std::string> WidgetFiles::ExampleArgs(const std::vector<std::string>& extra) const {
    std::vector<std::string> args = {"show", "--desktop", m_exampleLayout, "--now", kNow, "--tasks", m_store};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

Picture WidgetFiles::Rendered(const std::vector<std::string>& args) const {
    const std::string out = m_dir + "/rendered.png";
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-o", out});
    Picture p;
    const ProcessResult r = RunHost(all);
    // A failed run and an unreadable file both give a default Picture, without the reason.
    if (r.exitCode != 0 || !ReadPng(out, &p)) return Picture();
    return p;
}

Picture WidgetFiles::RenderedProbes(const std::vector<std::string>& extra) const {
    std::vector<std::string> args = {"render", m_probeLayout, "--width", kProbeWidth};
    args.insert(args.end(), extra.begin(), extra.end());
    return Rendered(args);
}

Picture WidgetFiles::RenderedExample(const std::vector<std::string>& extra) const {
    std::vector<std::string> args = {"render", m_exampleLayout, "--now", kNow, "--tasks", m_store};
    args.insert(args.end(), extra.begin(), extra.end());
    return Rendered(args);
}

std::string WidgetFiles::ProbeLog() const { return ReadFile(m_probeLog); }

// Reads the whole log anew on each call, so it can be polled while the host runs. A later match
// replaces an earlier one: "rc=0,40,200,60" yields "40,60".
std::string WidgetFiles::LastSelected() const {
    std::istringstream in(ProbeLog());
    std::string last;
    for (std::string line; std::getline(in, line);) {
        const std::string tag = "OnEvent PE_PAINT selected=1 rc=";
        if (line.rfind(tag, 0) != 0) continue;
        std::istringstream rc(line.substr(tag.size()));
        std::string left, top, right, bottom;
        std::getline(rc, left, ',');
        std::getline(rc, top, ',');
        std::getline(rc, right, ',');
        std::getline(rc, bottom, ',');
        last = top + "," + bottom;
    }
    return last;
}

}  // namespace hs_test
