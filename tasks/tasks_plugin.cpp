#include "tasks/tasks_plugin.h"

#include <cstring>

#include "image/image_cache.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"
#include "template/attributes.h"
#include "template/paint.h"

TasksPlugin::TasksPlugin() : m_firstPass(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
TasksPlugin::~TasksPlugin() = default;

HRESULT TasksPlugin::FindOptionalInterface(REFIID riid, void** ppv) {
    IHomeScreenFirstData* firstData = this;
    IHomeScreenBandFields* fields = this;
    return hs::FindInterface(riid, ppv, {{IID_IHomeScreenFirstData, firstData}, {IID_IHomeScreenBandFields, fields}});
}

HRESULT TasksPlugin::GetFields(IHomeScreenFieldSink* sink) {
    if (!sink) return E_POINTER;
    for (const DataField field : kCountedFields) sink->Field(DataFieldName(field), DataFieldValue(field, m_stats), nullptr);
    return S_OK;
}

HRESULT TasksPlugin::WaitForFirstData(DWORD milliseconds) {
    // Without a thread (no Load yet, or one that failed) no count is coming:
    // the band shows all it will. Without the signal there is nothing to
    // wait on, and a host kept waiting for it would show the band late.
    if (!m_statistics.Running() || !m_firstPass) return S_OK;
    const DWORD woken = WaitForSingleObject(m_firstPass.Get(), milliseconds);
    return woken == WAIT_TIMEOUT ? S_FALSE : S_OK;
}

HRESULT TasksPlugin::SetSite(IUnknown* newSite) {
    m_site.Reset();
    if (!newSite) return S_OK;
    hs::ComPtr<IHomeScreenSite> found;
    HRESULT hr = newSite->QueryInterface(IID_IHomeScreenSite, found.OutVoid());
    // A failing site may leave anything in the out pointer: keep nothing then.
    if (SUCCEEDED(hr)) {
        m_site = std::move(found);
    } else {
        found.Detach();
    }
    return hr;
}

HRESULT TasksPlugin::GetSite(REFIID riid, void** ppvSite) {
    if (m_site) return m_site->QueryInterface(riid, ppvSite);
    if (ppvSite) *ppvSite = nullptr;
    return E_FAIL;
}

HRESULT TasksPlugin::GetHeight(LONG* out) {
    if (!out) return E_POINTER;
    *out = m_height;
    return S_OK;
}

HRESULT TasksPlugin::GetSelectability(BOOL* selectable) {
    if (!selectable) return E_POINTER;
    *selectable = TRUE;
    return S_OK;
}

HRESULT TasksPlugin::GetClassID(CLSID* pClassID) {
    if (!pClassID) return E_POINTER;
    std::memcpy(pClassID, &CLSID_TasksPlugin, sizeof(CLSID));
    return S_OK;
}

HRESULT TasksPlugin::IsDirty() { return S_OK; }

HRESULT TasksPlugin::OnEvent(PluginEvent* event) {
    if (!event) return S_OK;
    switch (event->code) {
        case PE_ACTION:
            LaunchTarget();
            break;
        case PE_PAINT:
            Paint(event);
            break;
        case PE_SYSCOLORCHANGE:
        case PE_TIMER:
        case PE_DATACHANGE:
            RequestRepaint();
            break;
        default:  // PE_KEYDOWN and codes unknown to this plug-in
            break;
    }
    return S_OK;
}

void TasksPlugin::LaunchTarget() {
    SHELLEXECUTEINFO info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = SHELLEXECUTEINFO_DEVICE_SIZE;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = u"open";
    info.lpFile = m_launchTarget;
    info.nShow = SW_SHOW;
    // A failed launch is reported by the shell itself, on stderr; the
    // process handle is not needed.
    ShellExecuteEx(&info);
    hs::KernelHandle process(info.hProcess);
}

HRESULT TasksPlugin::CheckBand(IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement,
                               const HomeScreenBandPlace* place, IHomeScreenLayoutFindings* findings) {
    if (!pluginElement || !place || !findings) return E_POINTER;
    if (place->size < sizeof(HomeScreenBandPlace)) return E_INVALIDARG;
    m_check.CheckBand(pluginElement, defaultElement, *place, findings);
    return S_OK;
}

void TasksPlugin::RequestRepaint() {
    if (m_site) m_site->RequestRepaint(m_pluginId, 0);
}
