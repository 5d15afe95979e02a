// PE_PAINT: the band is painted from the loaded layout and the latest counters.
#include "tasks/tasks_plugin.h"
#include "template/paint.h"

void TasksPlugin::Paint(const PluginEvent* event) {
    // Before a configuration was loaded there is no tree and there are no
    // default formats: nothing is painted.
    if (!event || !m_layoutBuilt) return;
    PaintTemplate(m_defaultFormats, m_root, m_stats, *event);
}
