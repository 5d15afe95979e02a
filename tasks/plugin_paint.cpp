// First version so that the module links; the painter's call replaces it.
#include "tasks/tasks_plugin.h"

void TasksPlugin::Paint(const PluginEvent*) {}
