#include "clock/clock_plugin.h"

#include <cstring>

#include "clock/clock_trace.h"
#include "clock/colour_scheme.h"
#include "clock/repaint_schedule.h"
#include "clock/settings_check.h"
#include "clock/settings_reader.h"
#include "platform/base/trace.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "server/server_frame.h"

namespace {

// The event codes the trace names.
const char* EventName(DWORD code) {
    switch (code) {
        case PE_KEYDOWN:
            return "PE_KEYDOWN";
        case PE_ACTION:
            return "PE_ACTION";
        case PE_PAINT:
            return "PE_PAINT";
        case PE_SYSCOLORCHANGE:
            return "PE_SYSCOLORCHANGE";
        case PE_TIMER:
            return "PE_TIMER";
        case PE_DATACHANGE:
            return "PE_DATACHANGE";
        default:
            return nullptr;
    }
}

}  // namespace

HRESULT ClockPlugin::SetSite(IUnknown* site) {
    hs::TraceFormat("Gnomon::SetSite called \r\n");
    hs::ComPtr<IHomeScreenSite> newSite;
    HRESULT hr = S_OK;
    if (site) {
        hr = site->QueryInterface(IID_IHomeScreenSite, newSite.OutVoid());
        // A failing site may leave anything in the out pointer: keep nothing then.
        if (FAILED(hr)) newSite.Detach();
    }
    {
        std::lock_guard<std::mutex> lock(m_siteLock);
        std::swap(m_site, newSite);
    }
    // The old site goes outside the lock, with newSite.
    return hr;
}

HRESULT ClockPlugin::GetSite(REFIID riid, void** ppvSite) {
    std::lock_guard<std::mutex> lock(m_siteLock);
    if (m_site) return m_site->QueryInterface(riid, ppvSite);
    if (ppvSite) *ppvSite = nullptr;
    return E_FAIL;
}

HRESULT ClockPlugin::Initialize(PluginId id, IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement) {
    hs::TraceFormat("Gnomon::Initialize called \r\n");
    m_pluginId.store(id);
    {
        SchemeTextScope scheme;
        ReadClockSettings(pluginElement, defaultElement, m_settings);
    }
    TraceSettingsDump(m_settings);
    return S_OK;
}

HRESULT ClockPlugin::GetHeight(LONG* height) {
    hs::TraceFormat("Gnomon::GetHeight called \r\n");
    if (!height) return E_POINTER;
    *height = m_settings.m_height;
    return S_OK;
}

HRESULT ClockPlugin::GetSelectability(BOOL* selectable) {
    hs::TraceFormat("Gnomon::GetSelectability called \r\n");
    if (!selectable) return E_POINTER;
    *selectable = FALSE;
    return S_OK;
}

HRESULT ClockPlugin::OnEvent(PluginEvent* event) {
    if (!event) return S_OK;
    if (const char* name = EventName(event->code)) {
        hs::TraceFormat("Gnomon::OnEvent - got event %s\r\n", name);
    }
    switch (event->code) {
        case PE_PAINT:
            OnPaint(event->hdc, event->rc);
            break;
        case PE_DATACHANGE:
            RequestRepaint();
            break;
        default:  // the others are only traced
            break;
    }
    return S_OK;
}

HRESULT ClockPlugin::GetClassID(CLSID* classId) {
    if (!classId) return E_POINTER;
    *classId = CLSID_GnomonPlugin;
    return S_OK;
}

HRESULT ClockPlugin::IsDirty() { return S_OK; }

HRESULT ClockPlugin::Load(IStream* stream) {
    hs::TraceFormat("Load()");
    ULONG read = 0;
    // Bytes the stream does not deliver keep their previous values, so the
    // record is read in place.
    if (stream == nullptr || FAILED(stream->Read(&m_settings, kClockSettingsSize, &read)) ||
        read != kClockSettingsSize) {
        hs::TraceFormat("Failed to Load properly ??");
    }
    ApplySettings();
    // A second Load keeps the worker that runs.
    if (!m_worker.Running()) m_worker.Start(ThreadProc, this);
    return S_OK;
}

HRESULT ClockPlugin::Save(IStream* stream, BOOL clearDirty) {
    ULONG written = 0;
    if (stream == nullptr || FAILED(stream->Write(&m_settings, kClockSettingsSize, &written)) ||
        written != kClockSettingsSize) {
        hs::TraceFormat("Failed to Save properly ??");
    }
    return S_OK;
}

HRESULT ClockPlugin::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    size->QuadPart = kClockSettingsSize;
    return S_OK;
}

HRESULT ClockPlugin::CheckBand(IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement,
                               const HomeScreenBandPlace* place, IHomeScreenLayoutFindings* findings) {
    if (!pluginElement || !place || !findings) return E_POINTER;
    if (place->size < sizeof(HomeScreenBandPlace)) return E_INVALIDARG;
    ::CheckClockBand(pluginElement, defaultElement, *place, findings);
    return S_OK;
}

void ClockPlugin::ApplySettings() {
    // The texts are used as terminated strings; a stream need not hold the
    // terminators, so the last unit of each array is one.
    m_settings.m_image[kClockImagePathCapacity - 1] = 0;
    m_settings.mlf.lfFaceName[LF_FACESIZE - 1] = 0;

    m_hands.SetPen(ClockHands::Hand::Hour, m_settings.m_hour_outline_color);
    m_hands.SetBrush(ClockHands::Hand::Hour, m_settings.m_hour_fill_color);
    m_hands.SetPen(ClockHands::Hand::Minute, m_settings.m_minute_outline_color);
    m_hands.SetBrush(ClockHands::Hand::Minute, m_settings.m_minute_fill_color);
    m_hands.SetScale(ClockHands::Scale::HourWidth, m_settings.m_hour_widthscale);
    m_hands.SetScale(ClockHands::Scale::MinuteWidth, m_settings.m_minute_widthscale);
    m_hands.SetScale(ClockHands::Scale::HourLength, m_settings.m_hour_lengthscale);
    m_hands.SetScale(ClockHands::Scale::MinuteLength, m_settings.m_minute_lengthscale);
    m_hands.SetRadius(m_settings.m_analogueclockRadius);

    // The stored handle came from another process or an earlier life of this
    // one: it is never used, not even to delete. Only a font this object made
    // is deleted before the new one replaces it.
    m_ownFont.Reset();
    m_ownFont.Reset(CreateFontIndirectW(&m_settings.mlf));
    m_settings.m_font = m_ownFont.Get();
}

DWORD ClockPlugin::ThreadProc(LPVOID param) {
    ClockPlugin* self = static_cast<ClockPlugin*>(param);
    hs::TraceFormat("ThreadProc");
    // The wait runs to the next turn of the minute, not a minute from now:
    // a clock started at 12:34:30 shows 12:35 at 12:35:00. The Internet Time
    // counts whole minutes only, so its beat changes at such a turn too.
    int64_t before = hs::ClockNowUnixMilliseconds();
    DWORD wait = MillisecondsToNextTurn(before, self->m_workerPeriodMs);
    while (WaitForSingleObject(self->m_worker.StopEvent(), wait) == WAIT_TIMEOUT) {
        self->RequestRepaint();
        const int64_t now = hs::ClockNowUnixMilliseconds();
        // A clock pinned still never reaches the turn: a full period then,
        // rather than asking again and again in a minute's last millisecond.
        wait = now == before ? self->m_workerPeriodMs : MillisecondsToNextTurn(now, self->m_workerPeriodMs);
        before = now;
    }
    return 0;
}

void ClockPlugin::RequestRepaint() {
    std::lock_guard<std::mutex> lock(m_siteLock);
    if (m_site) m_site->RequestRepaint(m_pluginId.load(), kClockRepaintFlags);
}
