#include "power_plugin.h"

#include <cstring>

#include "platform/base/wide_string.h"
#include "platform/shell/shell.h"

using power::PowerReading;
using power::PowerSettings;

PowerPlugin::PowerPlugin() : m_firstReading(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

HRESULT PowerPlugin::FindOptionalInterface(REFIID riid, void** ppv) {
    IHomeScreenFirstData* firstData = this;
    return hs::FindInterface(riid, ppv, {{IID_IHomeScreenFirstData, firstData}});
}

HRESULT PowerPlugin::SetSite(IUnknown* site) {
    hs::ComPtr<IHomeScreenSite> newSite;
    HRESULT hr = S_OK;
    if (site) {
        hr = site->QueryInterface(IID_IHomeScreenSite, newSite.OutVoid());
        // A failing site may leave anything in the out pointer: keep nothing then.
        if (FAILED(hr)) newSite.Detach();
    }
    std::lock_guard<std::mutex> lock(m_siteLock);
    std::swap(m_site, newSite);
    return hr;
}

HRESULT PowerPlugin::GetSite(REFIID riid, void** ppvSite) {
    std::lock_guard<std::mutex> lock(m_siteLock);
    if (m_site) return m_site->QueryInterface(riid, ppvSite);
    if (ppvSite) *ppvSite = nullptr;
    return E_FAIL;
}

HRESULT PowerPlugin::Initialize(PluginId id, IXMLDOMNode* pluginElement, IXMLDOMNode*) {
    m_pluginId = id;
    m_settings = PowerSettings{};
    // Mistakes are check's to tell; the band shows its defaults for them.
    power::ReadPowerSettings(pluginElement, m_settings, [](IXMLDOMNode*, const std::string&) {});
    return S_OK;
}

HRESULT PowerPlugin::GetHeight(LONG* height) {
    if (!height) return E_POINTER;
    *height = m_height;
    return S_OK;
}

HRESULT PowerPlugin::GetSelectability(BOOL* selectable) {
    if (!selectable) return E_POINTER;
    *selectable = FALSE;
    return S_OK;
}

HRESULT PowerPlugin::OnEvent(PluginEvent* event) {
    if (!event) return S_OK;
    switch (event->code) {
        case PE_PAINT:
            if (m_loaded) Paint(event->hdc, event->rc);
            break;
        case PE_SYSCOLORCHANGE:
        case PE_DATACHANGE:
            RequestRepaint();
            break;
        default:  // no keys, no action, nothing on the timer: readings come by themselves
            break;
    }
    return S_OK;
}

HRESULT PowerPlugin::GetClassID(CLSID* classId) {
    if (!classId) return E_POINTER;
    *classId = CLSID_PowerPlugin;
    return S_OK;
}

HRESULT PowerPlugin::IsDirty() { return S_OK; }

HRESULT PowerPlugin::Load(IStream* stream) {
    if (!stream) return E_POINTER;
    PowerSettings read;
    ULONG got = 0;
    if (FAILED(stream->Read(&read, sizeof read, &got)) || got != sizeof read) return E_FAIL;
    power::MendPowerSettings(read);
    m_settings = read;

    LOGFONTW font{};
    font.lfHeight = -m_settings.fontSize;
    font.lfWeight = FW_NORMAL;
    hs::CopyWide(font.lfFaceName, LF_FACESIZE, m_settings.fontFace);
    m_font.Reset(CreateFontIndirectW(&font));

    // A second Load keeps the watch that runs.
    if (!m_loaded && !m_watch.Start([this](const PowerReading& r) { OnReading(r); })) OnReading(PowerReading{});
    m_loaded = true;
    // The host asks the height once, now: a band that hides without a
    // battery has to know first whether there is one.
    if (m_settings.hidesWithoutBattery) WaitForSingleObject(m_firstReading.Get(), kFirstReadingAtLoadMs);
    m_height = Hidden() ? 0 : m_settings.height;
    return S_OK;
}

HRESULT PowerPlugin::Save(IStream* stream, BOOL) {
    if (!stream) return E_POINTER;
    ULONG written = 0;
    if (FAILED(stream->Write(&m_settings, sizeof m_settings, &written)) || written != sizeof m_settings) return E_FAIL;
    return S_OK;
}

HRESULT PowerPlugin::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    size->QuadPart = sizeof(PowerSettings);
    return S_OK;
}

HRESULT PowerPlugin::WaitForFirstData(DWORD milliseconds) {
    // Without a Load no reading is coming: the band shows all it will.
    if (!m_loaded || !m_firstReading) return S_OK;
    return WaitForSingleObject(m_firstReading.Get(), milliseconds) == WAIT_TIMEOUT ? S_FALSE : S_OK;
}

HRESULT PowerPlugin::CheckBand(IXMLDOMNode* pluginElement, IXMLDOMNode*, const HomeScreenBandPlace* place,
                               IHomeScreenLayoutFindings* findings) {
    if (!pluginElement || !place || !findings) return E_POINTER;
    if (place->size < sizeof(HomeScreenBandPlace)) return E_INVALIDARG;
    PowerSettings settings;
    power::ReadPowerSettings(pluginElement, settings, [findings](IXMLDOMNode* where, const std::string& text) {
        findings->Report(where, hs::ToUtf16(text).c_str());
    });
    // The most the band takes: whether it hides is for the machine it runs
    // on to tell.
    hs::ComPtr<IHomeScreenLayoutHeights> heights;
    if (SUCCEEDED(findings->QueryInterface(IID_IHomeScreenLayoutHeights, heights.OutVoid())) && heights)
        heights->BandHeight(settings.height);
    return S_OK;
}

void PowerPlugin::OnReading(const PowerReading& reading) {
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_readingLock);
        changed = !m_hasReading || !(reading == m_reading);
        m_reading = reading;
        m_hasReading = true;
    }
    // The host turns this into PE_DATACHANGE on its own thread; it never
    // blocks here.
    if (changed) SHNotifyPluginDataChange(&CLSID_PowerPlugin);
    SetEvent(m_firstReading.Get());
}

PowerReading PowerPlugin::LatestReading() const {
    std::lock_guard<std::mutex> lock(m_readingLock);
    return m_reading;
}

bool PowerPlugin::Hidden() const { return m_settings.hidesWithoutBattery && !LatestReading().hasBattery; }

void PowerPlugin::RequestRepaint() {
    std::lock_guard<std::mutex> lock(m_siteLock);
    if (m_site) m_site->RequestRepaint(m_pluginId, 0);
}
