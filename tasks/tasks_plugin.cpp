#include "tasks/tasks_plugin.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "image/image_cache.h"
#include "platform/kernel/kernel.h"
#include "platform/shell/shell.h"
#include "platform/locale/text_rules.h"
#include "template/agenda_fields.h"
#include "template/attributes.h"
#include "template/field_values.h"
#include "template/paint.h"
#include "template/template_grammar.h"

TasksPlugin::TasksPlugin()
    : m_firstPass(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_agendaFirstPass(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
TasksPlugin::~TasksPlugin() = default;

HRESULT TasksPlugin::FindOptionalInterface(REFIID riid, void** ppv) {
    IHomeScreenFirstData* firstData = this;
    IHomeScreenBandFields* fields = this;
    return hs::FindInterface(riid, ppv, {{IID_IHomeScreenFirstData, firstData}, {IID_IHomeScreenBandFields, fields}});
}

namespace {

// The lines the layout keeps of each kind, by names a status bar's template
// can use: "todayTask1" the summary, "todayDue1" the due time, as the
// band's task items show them.
void GiveTaskLines(const TaskTitles& titles, IHomeScreenFieldSink* sink) {
    const DATE today = CurrentLocalDate();
    for (int kind = 0; kind < kTaskKindCount; ++kind) {
        const std::u16string name = kTaskKinds[kind];
        const auto& lines = titles.lines[static_cast<size_t>(kind)];
        for (size_t i = 0; i < lines.size(); ++i) {
            std::u16string place;
            for (char c : std::to_string(i + 1)) place.push_back(static_cast<char16_t>(c));
            sink->Field((name + u"Task" + place).c_str(), 1, lines[i].summary.c_str());
            const std::u16string due = hs::DueTimeText(lines[i].due, today);
            sink->Field((name + u"Due" + place).c_str(), due.empty() ? 0 : 1, due.c_str());
        }
    }
}

}  // namespace

HRESULT TasksPlugin::GetFields(IHomeScreenFieldSink* sink) {
    if (!sink) return E_POINTER;
    // Read once for the whole answer, as a paint reads them.
    const std::shared_ptr<const TaskTitles> titles = m_titles.Read();
    const std::shared_ptr<const AgendaValues> agenda = m_agendaBoard.Read();
    FieldSources sources;
    sources.stats = &m_stats;
    sources.titles = titles.get();
    sources.agenda = agenda.get();
    LONG number = 0;
    for (const DataField field : kCountedFields)
        if (DataFieldNumber(field, sources, &number)) sink->Field(DataFieldName(field), number, nullptr);
    if (DataFieldNumber(DF_PROGRESS, sources, &number)) sink->Field(DataFieldName(DF_PROGRESS), number, nullptr);
    // The agenda's fields of the sources the layout has its thread read.
    for (int code = 1; agenda && code < kDataFieldCount; ++code) {
        WCHAR text[kNodeTextCapacity] = {};
        if (!(AgendaSourceOf(code) & m_agendaSources)) continue;
        if (!AgendaFieldValue(code, agenda.get(), &number, text, kNodeTextCapacity)) continue;
        sink->Field(DataFieldName(code), number, IsAgendaCount(code) ? nullptr : text);
    }
    if (titles) GiveTaskLines(*titles, sink);
    return S_OK;
}

HRESULT TasksPlugin::WaitForFirstData(DWORD milliseconds) {
    // Without a thread (no Load yet, or one that failed) no count is coming:
    // the band shows all it will. Without the signal there is nothing to
    // wait on, and a host kept waiting for it would show the band late.
    const DWORD start = GetTickCount();
    for (const auto& [thread, signal] : {std::pair{&m_statistics, &m_firstPass}, std::pair{&m_agenda, &m_agendaFirstPass}}) {
        if (!thread->Running() || !*signal) continue;
        // One budget for both: the second waits what the first left.
        const DWORD spent = GetTickCount() - start;
        const DWORD left = milliseconds == INFINITE ? INFINITE : milliseconds - std::min(spent, milliseconds);
        if (WaitForSingleObject(signal->Get(), left) == WAIT_TIMEOUT) return S_FALSE;
    }
    return S_OK;
}

HRESULT TasksPlugin::SetSite(IUnknown* newSite) {
    // The old site goes first, so a null or failing new site leaves none behind.
    m_site.Reset();
    if (!newSite) return S_OK;
    hs::ComPtr<IHomeScreenSite> found;
    HRESULT hr = newSite->QueryInterface(IID_IHomeScreenSite, found.OutVoid());
    // A failing site may leave anything in the out pointer: keep nothing then.
    if (SUCCEEDED(hr)) {
        m_site = std::move(found);
    } else {
        // Detach forgets the pointer without calling Release on it.
        found.Detach();
    }
    return hr;
}

HRESULT TasksPlugin::GetSite(REFIID riid, void** ppvSite) {
    // QueryInterface adds a reference, which the caller must release.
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

// S_OK means "changed" in IPersistStream, so the object always reports itself as needing a save.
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

std::u16string TaskArgumentText(const TaskArgument& argument, const TaskTitles* titles) {
    if (!argument.given || !titles || argument.kind < 0 || argument.kind >= kTaskKindCount || argument.index < 1)
        return {};
    const auto& lines = titles->lines[static_cast<size_t>(argument.kind)];
    const size_t at = static_cast<size_t>(argument.index) - 1;
    if (at >= lines.size()) return {};
    const std::u16string& text = argument.uid ? lines[at].uid : lines[at].file;
    if (text.empty() || text.find(u'"') != std::u16string::npos) return {};
    return u"\"" + text + u"\"";
}

void TasksPlugin::LaunchTarget() {
    const std::shared_ptr<const TaskTitles> titles = m_titles.Read();
    const std::u16string parameters = TaskArgumentText(m_launchArgument, titles.get());
    SHELLEXECUTEINFO info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = SHELLEXECUTEINFO_DEVICE_SIZE;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = u"open";
    info.lpFile = m_launchTarget;
    if (!parameters.empty()) info.lpParameters = parameters.c_str();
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
