// First version so that the module links; the configuration stream replaces it.
#include "tasks/tasks_plugin.h"

HRESULT TasksPlugin::Initialize(PluginId id, IXMLDOMNode*, IXMLDOMNode*) {
    pluginId = id;
    return S_OK;
}

HRESULT TasksPlugin::Save(IStream*, BOOL) { return E_NOTIMPL; }

HRESULT TasksPlugin::Load(IStream*) { return E_NOTIMPL; }

HRESULT TasksPlugin::GetSizeMax(ULARGE_INTEGER* size) {
    if (size) size->QuadPart = 0;
    return E_NOTIMPL;
}
