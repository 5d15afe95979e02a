// PE_PAINT: the band is painted from the loaded layout and the latest counters.
#include "tasks/tasks_plugin.h"
#include "template/paint.h"

void TasksPlugin::Paint(const PluginEvent* event) {
    // Before a configuration was loaded there is no tree and there are no
    // default formats: nothing is painted.
    if (!event || !m_layoutBuilt) return;
    // The agenda's values stay alive for the paint, whatever the thread
    // publishes meanwhile; before its first pass its fields are empty, and
    // without its thread they show 99.
    static const AgendaValues kNothingYet;
    const std::shared_ptr<const AgendaValues> agenda = m_agendaBoard.Read();
    const AgendaValues* shown = agenda ? agenda.get() : m_agenda.Running() ? &kNothingYet : nullptr;
    PaintTemplate(m_defaultFormats, m_root, m_stats, *event, shown);
}
