// The power band's object: the layout piece's settings, the latest reading
// of UPower's display device, and the watch that brings new readings on a
// thread of its own. A reading that changes what the band shows is told to
// the host through the data-change notification; the host's PE_DATACHANGE
// then asks for the band's repaint.
#pragma once

#include <mutex>

#include "host/home_screen.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "power_reading.h"
#include "power_settings.h"
#include "server/plugin_object.h"
#include "upower_watch.h"

inline constexpr CLSID CLSID_PowerPlugin = {
    0x6C0D6FFA, 0x9939, 0x47A4, {0xB1, 0x4B, 0xEF, 0xD9, 0xED, 0x6E, 0x73, 0xEB}};

// How long Load waits for the first reading when the band's height depends
// on it (without-battery='hide'): a bus that answers at all answers sooner.
inline constexpr DWORD kFirstReadingAtLoadMs = 500;

class PowerPlugin final : public PluginObject<PowerPlugin, IHomeScreenFirstData> {
public:
    PowerPlugin();

    // IObjectWithSite / IHomeScreenPlugin.
    HRESULT SetSite(IUnknown* site) override;
    HRESULT GetSite(REFIID riid, void** ppvSite) override;
    HRESULT Initialize(PluginId id, IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement) override;
    HRESULT GetHeight(LONG* height) override;
    HRESULT GetSelectability(BOOL* selectable) override;
    HRESULT OnEvent(PluginEvent* event) override;

    // IPersist / IPersistStream: the stream holds the settings record.
    HRESULT GetClassID(CLSID* classId) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

    // IHomeScreenFirstData: ready once the watch gave its first reading and
    // its notification was made.
    HRESULT WaitForFirstData(DWORD milliseconds) override;

    // IHomeScreenLayoutCheck: the reader's own complaints, at their nodes.
    HRESULT CheckBand(IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement, const HomeScreenBandPlace* place,
                      IHomeScreenLayoutFindings* findings) override;

private:
    friend class hs::ComObject<PowerPlugin, IHomeScreenPlugin, IPersistStream, IHomeScreenLayoutCheck,
                               IHomeScreenFirstData>;
    friend class PluginObject<PowerPlugin, IHomeScreenFirstData>;

    // Torn down by the last Release only, by its members: the watch first.
    ~PowerPlugin() = default;

    HRESULT FindOptionalInterface(REFIID riid, void** ppv);
    // On the watch's thread.
    void OnReading(const power::PowerReading& reading);
    power::PowerReading LatestReading() const;
    bool Hidden() const;
    void RequestRepaint();
    // PE_PAINT (power_paint.cpp).
    void Paint(HDC hdc, const RECT& band) const;

    // Declared in the order in which they are made; destroyed in reverse.
    std::mutex m_siteLock;  // PE_DATACHANGE reads the site while SetSite replaces it
    hs::ComPtr<IHomeScreenSite> m_site;
    PluginId m_pluginId = 0;
    power::PowerSettings m_settings;
    bool m_loaded = false;
    LONG m_height = 0;  // decided at Load: the host asks once
    hs::GdiObject m_font;
    mutable std::mutex m_readingLock;
    power::PowerReading m_reading;
    bool m_hasReading = false;
    // Set (manual reset) once the first reading is published and told.
    hs::KernelHandle m_firstReading;
    // Last: it calls OnReading until it has ended, so it stops first.
    power::UPowerWatch m_watch;
};
