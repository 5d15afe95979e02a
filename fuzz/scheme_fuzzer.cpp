// The colour scheme file as the tasks band reads it: named in the registry,
// taken into the band's configuration at Initialize, its colours read into
// the band's table at Load, and painted with; then as `check` reads it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "grammar/layout_grammar.h"
#include "tasks/tasks_plugin.h"

namespace {

// A band whose colours are all scheme names, some the scheme may not give.
const char kLayout[] =
    "<home><default fgcolor=\"COLOR_HOMETEXT\"><format state=\"selected\" bgcolor=\"COLOR_HOMEHIGHLIGHT\"/></default>"
    "<plugin clsid=\"{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}\" height=\"40\">"
    "<label y=\"0\" fgcolor=\"COLOR_ALERT\"><pendingTasks/> tasks</label>"
    "<label y=\"20\"><text fgcolor=\"COLOR_A\" bgcolor=\"COLOR_HOMERULE\">due</text></label>"
    "</plugin></home>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::Scratch();
    hs_fuzz::WriteRegisteredScheme(hs_fuzz::Stretched(data, size));
    IHomeScreenPlugin* plugin = hs_fuzz::InitializedThenLoaded(
        CLSID_TasksPlugin, reinterpret_cast<const uint8_t*>(kLayout), std::strlen(kLayout));
    if (plugin) {
        hs_fuzz::DriveLoadedPlugin(plugin);
        hs_fuzz::ReleasePlugin(plugin);
    }
    grammar::ReadRegisteredScheme();
    return 0;
}
