// PE_PAINT: the band is painted from the loaded layout, the latest counters
// and the latest lines of the next tasks.
#include "tasks/tasks_plugin.h"
#include "template/paint.h"

void TasksPlugin::Paint(const PluginEvent* event) {
    // Before a configuration was loaded there is no tree and there are no
    // default formats: nothing is painted.
    if (!event || !m_layoutBuilt) return;
    // Held for the paint: a pass that publishes meanwhile replaces the boards'
    // snapshots, never these. Before the agenda's first pass its fields are
    // empty, and without its thread they show 99.
    static const AgendaValues kNothingYet;
    const std::shared_ptr<const TaskTitles> titles = m_titles.Read();
    const std::shared_ptr<const AgendaValues> agenda = m_agendaBoard.Read();
    FieldSources sources;
    sources.stats = &m_stats;
    sources.titles = titles.get();
    sources.clock = true;
    sources.agenda = agenda ? agenda.get() : m_agenda.Running() ? &kNothingYet : nullptr;
    PaintTemplate(m_defaultFormats, m_root, sources, *event);
}
