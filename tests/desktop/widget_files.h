// What the widget tests show: the plug-ins and the probe bands registered in
// the test's registry, a task store, the example home screen and a layout
// of three probe bands; what `render` paints for them, and the band the
// probes last painted selected.
#pragma once

#include <string>
#include <vector>

#include "tests/homescreen/host_fixture.h"

namespace hs_test {

// Far from a minute's end and from a new beat of the Internet Time (in
// UTC), so that a running clock still shows what `render` paints.
inline constexpr const char* kNow = "2026-12-22T09:41";

class WidgetFiles {
public:
    // False with the reason when a registration fails.
    bool Make(std::string* error);

    // Three bands of 20 layout pixels (red selectable, green, blue
    // selectable) on #101010, each logging its calls; 200 pixels wide with
    // ProbeArgs().
    const std::string& ProbeLayout() const { return m_probeLayout; }
    // The example home screen with its pictures and a store of two tasks.
    const std::string& ExampleLayout() const { return m_exampleLayout; }
    // `show --desktop LAYOUT` with what makes the probes' pixels fixed, and
    // `extra` after it.
    std::vector<std::string> ProbeArgs(const std::vector<std::string>& extra) const;
    std::vector<std::string> ExampleArgs(const std::vector<std::string>& extra) const;

    // What `render` writes for the layout with the same inputs as the
    // arguments above, and `extra`.
    Picture RenderedProbes(const std::vector<std::string>& extra = {}) const;
    Picture RenderedExample(const std::vector<std::string>& extra = {}) const;

    // The probe band painted selected last, as "top,bottom" ("" for none).
    std::string LastSelected() const;
    std::string ProbeLog() const;

private:
    Picture Rendered(const std::vector<std::string>& args) const;
    std::string m_dir, m_store, m_probeLog, m_probeLayout, m_exampleLayout;
};

}  // namespace hs_test
