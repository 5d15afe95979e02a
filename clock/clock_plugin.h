// The clock plug-in object: the home screen's plug-in interface and the
// persistence interface over one settings record, the drawing objects Load
// makes from it, and the minute worker that asks for a repaint.
#pragma once

#include <atomic>
#include <mutex>

#include "clock/clock_hands.h"
#include "clock/clock_image.h"
#include "clock/clock_settings.h"
#include "host/home_screen.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/worker_thread.h"
#include "server/plugin_object.h"

inline constexpr CLSID CLSID_GnomonPlugin = {
    0xC3F09B14, 0x6E52, 0x4D87, {0xA2, 0xB6, 0x70, 0x19, 0xE4, 0xD5, 0xC8, 0xF2}};

// The flags value the clock passes with every repaint request.
inline constexpr DWORD kClockRepaintFlags = 2;
inline constexpr DWORD kMinuteWorkerPeriodMs = 60000;

class ClockPlugin final : public PluginObject<ClockPlugin> {
public:
    ClockPlugin() = default;

    // IObjectWithSite / IHomeScreenPlugin.
    HRESULT SetSite(IUnknown* site) override;
    HRESULT GetSite(REFIID riid, void** ppvSite) override;
    HRESULT Initialize(PluginId id, IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement) override;
    HRESULT GetHeight(LONG* height) override;
    HRESULT GetSelectability(BOOL* selectable) override;
    HRESULT OnEvent(PluginEvent* event) override;

    // IPersist / IPersistStream.
    HRESULT GetClassID(CLSID* classId) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

    // IHomeScreenLayoutCheck.
    HRESULT CheckBand(IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement, const HomeScreenBandPlace* place,
                      IHomeScreenLayoutFindings* findings) override;

    // For tests: what the object holds.
    const ClockSettings& Settings() const { return m_settings; }
    const ClockHands& Hands() const { return m_hands; }
    bool WorkerRunning() const { return m_worker.Running(); }
    // Lets a test see the worker's requests without waiting out minutes; set
    // before Load. The worker wakes at each multiple of the period.
    void SetWorkerPeriodForTesting(DWORD milliseconds) { m_workerPeriodMs = milliseconds; }

private:
    friend class hs::ComObject<ClockPlugin, IHomeScreenPlugin, IPersistStream, IHomeScreenLayoutCheck>;

    // Torn down by the last Release only, by its members: the worker first,
    // then the drawing objects and the site; the module's count goes last,
    // with the base.
    ~ClockPlugin() = default;

    static DWORD ThreadProc(LPVOID self);
    void RequestRepaint();
    void ApplySettings();
    void OnPaint(HDC hdc, const RECT& band);
    void DrawTexts(HDC hdc, const RECT& band, const SYSTEMTIME& now);
    void DrawFace(HDC hdc, const RECT& band);
    void DrawBottomBorder(HDC hdc, const RECT& band);

    // Declared in the order in which they are made; destroyed in reverse.
    std::mutex m_siteLock;  // the worker reads the site while SetSite replaces it
    hs::ComPtr<IHomeScreenSite> m_site;
    std::atomic<PluginId> m_pluginId{0};  // read by the worker
    DWORD m_workerPeriodMs = kMinuteWorkerPeriodMs;
    ClockSettings m_settings;
    hs::GdiObject m_ownFont;  // the font Load made; m_settings.m_font mirrors it for the stream
    ClockHands m_hands;
    ClockImage m_faceImage;
    // Last: it uses the object until it has ended, so it stops first.
    hs::WorkerThread m_worker;
};
