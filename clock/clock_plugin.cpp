#include "clock/clock_plugin.h"

#include <cstring>

#include "clock/clock_trace.h"
#include "clock/colour_scheme.h"
#include "clock/settings_reader.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/base/trace.h"
#include "server/server_frame.h"

ClockPlugin::ClockPlugin() { InterlockedIncrement(&ModuleObjectCount); }

ClockPlugin::~ClockPlugin() {
    InterlockedDecrement(&ModuleObjectCount);
    StopWorker();
    if (m_ownFont != 0) {
        DeleteObject(m_ownFont);
        m_ownFont = 0;
        m_settings.m_font = 0;
    }
    // The host normally drops its site first; a site still held is ours.
    std::lock_guard<std::mutex> lock(m_siteLock);
    if (m_site != nullptr) {
        m_site->Release();
        m_site = nullptr;
    }
    // The face image and then the hands release their GDI objects as members.
}

HRESULT ClockPlugin::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IObjectWithSite || riid == IID_IHomeScreenPlugin) {
        *ppv = static_cast<IHomeScreenPlugin*>(this);
    } else if (riid == IID_IPersist || riid == IID_IPersistStream) {
        *ppv = static_cast<IPersistStream*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG ClockPlugin::AddRef() { return static_cast<ULONG>(++m_refCount); }

ULONG ClockPlugin::Release() {
    LONG count = --m_refCount;
    if (count == 0) {
        delete this;
    }
    return static_cast<ULONG>(count);
}

HRESULT ClockPlugin::SetSite(IUnknown* site) {
    hs::TraceFormat("Gnomon::SetSite called \r\n");
    IHomeScreenSite* newSite = nullptr;
    HRESULT hr = S_OK;
    if (site != nullptr) {
        hr = site->QueryInterface(IID_IHomeScreenSite, reinterpret_cast<void**>(&newSite));
        if (FAILED(hr)) {
            newSite = nullptr;
        }
    }
    IHomeScreenSite* oldSite = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_siteLock);
        oldSite = m_site;
        m_site = newSite;
    }
    if (oldSite != nullptr) {
        oldSite->Release();
    }
    return hr;
}

HRESULT ClockPlugin::GetSite(REFIID riid, void** ppvSite) {
    std::lock_guard<std::mutex> lock(m_siteLock);
    if (m_site == nullptr) {
        if (ppvSite != nullptr) {
            *ppvSite = nullptr;
        }
        return E_FAIL;
    }
    return m_site->QueryInterface(riid, ppvSite);
}

HRESULT ClockPlugin::Initialize(PluginId id, IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement) {
    hs::TraceFormat("Gnomon::Initialize called \r\n");
    m_pluginId.store(id);
    HANDLE scheme = LoadSchemeText();
    ReadClockSettings(pluginElement, defaultElement, m_settings);
    FreeSchemeText(scheme);
    TraceSettingsDump(m_settings);
    return S_OK;
}

HRESULT ClockPlugin::GetHeight(LONG* height) {
    hs::TraceFormat("Gnomon::GetHeight called \r\n");
    if (height == nullptr) {
        return E_POINTER;
    }
    *height = m_settings.m_height;
    return S_OK;
}

HRESULT ClockPlugin::GetSelectability(BOOL* selectable) {
    hs::TraceFormat("Gnomon::GetSelectability called \r\n");
    if (selectable == nullptr) {
        return E_POINTER;
    }
    *selectable = FALSE;
    return S_OK;
}

HRESULT ClockPlugin::OnEvent(PluginEvent* event) {
    if (event == nullptr) {
        return S_OK;
    }
    switch (event->code) {
        case PE_KEYDOWN:
            hs::TraceFormat("Gnomon::OnEvent - got event PE_KEYDOWN\r\n");
            break;
        case PE_ACTION:
            hs::TraceFormat("Gnomon::OnEvent - got event PE_ACTION\r\n");
            break;
        case PE_PAINT:
            hs::TraceFormat("Gnomon::OnEvent - got event PE_PAINT\r\n");
            OnPaint(event->hdc, event->rc);
            break;
        case PE_SYSCOLORCHANGE:
            hs::TraceFormat("Gnomon::OnEvent - got event PE_SYSCOLORCHANGE\r\n");
            break;
        case PE_TIMER:
            hs::TraceFormat("Gnomon::OnEvent - got event PE_TIMER\r\n");
            break;
        case PE_DATACHANGE:
            hs::TraceFormat("Gnomon::OnEvent - got event PE_DATACHANGE\r\n");
            RequestRepaint();
            break;
        default:
            break;
    }
    return S_OK;
}

HRESULT ClockPlugin::GetClassID(CLSID* classId) {
    if (classId == nullptr) {
        return E_POINTER;
    }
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
    StartWorker();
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
    if (size == nullptr) {
        return E_POINTER;
    }
    size->QuadPart = kClockSettingsSize;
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
    if (m_ownFont != 0) {
        DeleteObject(m_ownFont);
    }
    m_ownFont = CreateFontIndirectW(&m_settings.mlf);
    m_settings.m_font = m_ownFont;
}

void ClockPlugin::StartWorker() {
    if (m_thread != 0) {
        return;
    }
    m_stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_stopEvent == 0) {
        return;
    }
    m_thread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    if (m_thread == 0) {
        CloseHandle(m_stopEvent);
        m_stopEvent = 0;
    }
}

void ClockPlugin::StopWorker() {
    if (m_thread == 0) {
        return;
    }
    SetEvent(m_stopEvent);
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    CloseHandle(m_stopEvent);
    m_thread = 0;
    m_stopEvent = 0;
}

DWORD ClockPlugin::ThreadProc(LPVOID param) {
    ClockPlugin* self = static_cast<ClockPlugin*>(param);
    hs::TraceFormat("ThreadProc");
    while (WaitForSingleObject(self->m_stopEvent, self->m_workerPeriodMs) == WAIT_TIMEOUT) {
        self->RequestRepaint();
    }
    return 0;
}

void ClockPlugin::RequestRepaint() {
    std::lock_guard<std::mutex> lock(m_siteLock);
    if (m_site != nullptr) {
        m_site->RequestRepaint(m_pluginId.load(), kClockRepaintFlags);
    }
}
