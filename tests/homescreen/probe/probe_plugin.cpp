// A plug-in that records, one line per call, how the host drives it, into
// the file $HS_PROBE_LOG. Its plugin element says how it behaves:
//   height="N"         the height it reports (after Save and Load)
//   fail="initialize"  Initialize gives S_FALSE; fail="load": Load gives E_FAIL
//   color="#RRGGBB"    the colour it fills its band with on PE_PAINT
//   selectable="1"     it can take the selection
//   notify="1"         it notifies a data change of its class while it initializes;
//                      notify="timer": on every timer event
//   quiet="1"          it asks for no repaint of its own
//   firstdata="ready"    it answers IHomeScreenFirstData: its data is there
//   firstdata="pending"  it answers IHomeScreenFirstData: its data is pending
//                        and arrives while the host waits for it (the probe
//                        then notifies a data change); until then its band
//                        is painted black
//   field="TEXT"       it answers IHomeScreenBandFields with one field,
//                      probeText, holding TEXT, and numbered with the count
//                      of timer events it has had
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/home_screen.h"
#include "platform/base/wide_string.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell.h"
#include "platform/xml/xml_dom.h"

// Makes an in-process COM server whose single class plays a home screen band and logs the host's
// calls. DllGetClassObject hands out a Factory, which creates Probe objects; Initialize turns the
// plugin element's attributes into m_pending and a few behaviour members. Save writes m_pending to
// a stream and Load fills m_loaded from one, and height, selectability and fill colour are
// answered from m_loaded alone. A host therefore has to go through Initialize, Save and Load in
// that order before the configured values show; until then they are zero.
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr CLSID kProbeClsid = {0x7E57C1A5, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x0D}};
// Text form of kProbeClsid. The two must change together, or the registry leads to a module that
// refuses the class.
constexpr const char16_t* kProbeKey = u"CLSID\\{7E57C1A5-0000-4000-8000-00000000F00D}";
// Counts live Probe objects, raised in the constructor and lowered in the destructor;
// DllCanUnloadNow reads it.
std::atomic<LONG> g_objects{0};

// Opens, appends and closes on each call, so a line is in the file before the logged call goes on,
// and later runs add to earlier ones. Without the variable nothing is written.
void Log(const std::string& line) {
    const char* path = std::getenv("HS_PROBE_LOG");
    if (!path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// Gives an empty string for a null element, a missing attribute or an empty one alike, so callers
// cannot tell these apart. The text is copied to UTF-8 before VariantClear frees the BSTR.
std::string Attribute(IXMLDOMNode* element, const char16_t* name) {
    hs::ComPtr<IXMLDOMNamedNodeMap> attrs;
    std::string value;
    if (element && element->get_attributes(attrs.Out()) == S_OK) {
        hs::BstrPtr b(SysAllocString(name));
        hs::ComPtr<IXMLDOMNode> attr;
        if (attrs->getNamedItem(b.Get(), attr.Out()) == S_OK) {
            VARIANT v;
            VariantInit(&v);
            if (attr->get_nodeValue(&v) == S_OK && v.vt == VT_BSTR) value = hs::ToUtf8(v.bstrVal);
            VariantClear(&v);
        }
    }
    return value;
}

// Save and Load move this as raw bytes, so it must hold plain values only: no strings, pointers or
// smart pointers.
struct Settings {
    LONG height = 0;
    COLORREF color = 0;
    BOOL selectable = FALSE;
    BOOL failLoad = FALSE;
};

class Probe final
    : public hs::ComObject<Probe, IHomeScreenPlugin, IPersistStream, IHomeScreenFirstData, IHomeScreenBandFields> {
public:
    Probe() { ++g_objects; }

    // The first five interfaces are always answered, IUnknown through the plugin pointer so that
    // the object keeps one identity. The two optional ones depend on members that Initialize sets,
    // so asking for them earlier gives E_NOINTERFACE.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        IHomeScreenPlugin* plugin = this;
        IPersistStream* persist = this;
        const HRESULT hr = hs::FindInterface(riid, ppv,
                                             {{IID_IUnknown, plugin},
                                              {IID_IObjectWithSite, plugin},
                                              {IID_IHomeScreenPlugin, plugin},
                                              {IID_IPersist, persist},
                                              {IID_IPersistStream, persist}});
        if (hr != E_NOINTERFACE) return hr;
        if (m_fieldGiven && IsEqualIID(riid, IID_IHomeScreenBandFields))
            return hs::FindInterface(riid, ppv, {{IID_IHomeScreenBandFields, static_cast<IHomeScreenBandFields*>(this)}});
        if (m_firstData == FirstData::kNotOffered) return hr;
        IHomeScreenFirstData* firstData = this;
        return hs::FindInterface(riid, ppv, {{IID_IHomeScreenFirstData, firstData}});
    }
    void OnFinalRelease() {
        // Logged before the delete, because m_site lets go of its reference in the destructor and
        // could no longer be tested.
        Log(std::string("Release 0") + (m_site ? " with the site still held" : ""));
        delete this;
    }

    HRESULT SetSite(IUnknown* site) override {
        if (m_site) {
            // Detach empties m_site without releasing it, so the Release by hand is the only one
            // and its result, the count left, can be logged. A held site is dropped even when a
            // new one follows.
            const ULONG left = m_site.Detach()->Release();
            Log("SetSite dropped, site count " + std::to_string(left));
        }
        if (!site) {
            Log("SetSite null");
            return S_OK;
        }
        hs::ComPtr<IUnknown> other;
        // Checks that the site turns down an interface it is not expected to have: it must both
        // return E_NOINTERFACE and leave the out pointer null.
        const bool refuses = site->QueryInterface(IID_IStream, other.OutVoid()) == E_NOINTERFACE && !other;
        HRESULT hr = site->QueryInterface(IID_IHomeScreenSite, m_site.OutVoid());
        Log(std::string("SetSite site") + (SUCCEEDED(hr) && m_site ? " answers" : " refuses") +
            (refuses ? " refuses-others" : " answers-others"));
        return hr;
    }
    HRESULT GetSite(REFIID riid, void** ppv) override {
        if (!m_site) return *ppv = nullptr, E_FAIL;
        return m_site->QueryInterface(riid, ppv);
    }
    HRESULT Initialize(PluginId id, IXMLDOMNode* plugin, IXMLDOMNode* defaults) override {
        m_id = id;
        Log("Initialize default=" + std::string(defaults ? "yes" : "no"));
        // S_FALSE passes SUCCEEDED, so a host has to compare with S_OK to notice this. The
        // remaining attributes stay unread and m_pending keeps its zeros.
        if (Attribute(plugin, u"fail") == "initialize") return S_FALSE;
        m_pending.height = std::atoi(Attribute(plugin, u"height").c_str());
        const std::string color = Attribute(plugin, u"color");
        // "#204080" has 7 characters; past the # it parses to 0x204080, split into red 0x20, green
        // 0x40 and blue 0x80. RGB puts red in the low byte, hence the shifts. Any other length
        // leaves the colour 0, black.
        if (color.size() == 7) {
            unsigned long v = std::strtoul(color.c_str() + 1, nullptr, 16);
            m_pending.color = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        }
        m_pending.selectable = Attribute(plugin, u"selectable") == "1";
        // Travels in the saved bytes, so it is Load that fails, not Initialize or Save.
        m_pending.failLoad = Attribute(plugin, u"fail") == "load";
        m_notifyOnTimer = Attribute(plugin, u"notify") == "timer";
        m_quiet = Attribute(plugin, u"quiet") == "1";
        const std::string firstData = Attribute(plugin, u"firstdata");
        if (firstData == "ready") m_firstData = FirstData::kReady;
        if (firstData == "pending") m_firstData = FirstData::kPending;
        if (Attribute(plugin, u"notify") == "1") SHNotifyPluginDataChange(&kProbeClsid);
        m_fieldText = hs::ToUtf16(Attribute(plugin, u"field"));
        // An empty or missing field attribute keeps IHomeScreenBandFields from being offered.
        m_fieldGiven = !m_fieldText.empty();
        return S_OK;
    }
    // Reports only what came back through Save and Load.
    HRESULT GetHeight(LONG* height) override {
        Log("GetHeight");
        *height = m_loaded.height;
        return S_OK;
    }
    HRESULT GetSelectability(BOOL* selectable) override {
        Log("GetSelectability");
        *selectable = m_loaded.selectable;
        return S_OK;
    }
    HRESULT OnEvent(PluginEvent* e) override {
        if (e->code == PE_PAINT) {
            Log("OnEvent PE_PAINT selected=" + std::to_string(e->selected != 0) + " rc=" + std::to_string(e->rc.left) +
                "," + std::to_string(e->rc.top) + "," + std::to_string(e->rc.right) + "," +
                std::to_string(e->rc.bottom));
            HBRUSH brush = CreateSolidBrush(m_firstData == FirstData::kPending ? RGB(0, 0, 0) : m_loaded.color);
            FillRect(e->hdc, &e->rc, brush);
            DeleteObject(brush);
        } else {
            Log("OnEvent " + std::to_string(e->code));
            // Counted before the notification below, so a host that reads the fields in response
            // gets the new number.
            if (e->code == PE_TIMER) ++m_timers;
            if (e->code == PE_TIMER && m_notifyOnTimer) SHNotifyPluginDataChange(&kProbeClsid);
            // Every other event asks for a repaint, as the tasks band does.
            if (m_site && e->code != PE_ACTION && !m_quiet) m_site->RequestRepaint(m_id, 0);
        }
        return S_OK;
    }

    // Zero milliseconds only asks: S_FALSE while pending, S_OK otherwise. Any other value makes
    // pending data ready at once, without sleeping.
    HRESULT WaitForFirstData(DWORD milliseconds) override {
        Log(std::string("WaitForFirstData ") + (milliseconds == 0 ? "asks" : "waits"));
        if (m_firstData != FirstData::kPending) return S_OK;
        if (milliseconds == 0) return S_FALSE;
        // The data comes while the host waits, and is told as a band's thread
        // tells it, before the answer.
        m_firstData = FirstData::kReady;
        // The state is already kReady here, so a paint caused by this notification uses the loaded
        // colour and not black.
        SHNotifyPluginDataChange(&kProbeClsid);
        return S_OK;
    }

    HRESULT GetFields(IHomeScreenFieldSink* sink) override {
        return sink->Field(u"probeText", m_timers, m_fieldText.c_str());
    }

    HRESULT GetClassID(CLSID* clsid) override {
        *clsid = kProbeClsid;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream* stream) override {
        Settings s;
        ULONG read = 0;
        HRESULT hr = stream->Read(&s, sizeof s, &read);
        Log("Load " + std::to_string(read));
        // A short read counts as failure even when the stream reports success. m_loaded is
        // assigned only after both checks, so a failed Load leaves the earlier values in place.
        if (FAILED(hr) || read != sizeof s) return E_FAIL;
        if (s.failLoad) return E_FAIL;
        m_loaded = s;
        return S_OK;
    }
    HRESULT Save(IStream* stream, BOOL) override {
        Log("Save");
        ULONG written = 0;
        return stream->Write(&m_pending, sizeof m_pending, &written);
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        size->QuadPart = sizeof(Settings);
        return S_OK;
    }

private:
    // Private, so a Probe cannot live on the stack or be deleted from outside; OnFinalRelease does
    // the delete.
    ~Probe() { --g_objects; }

    hs::ComPtr<IHomeScreenSite> m_site;
    PluginId m_id = 0;
    Settings m_pending, m_loaded;
    // Behaviour only, kept out of the saved settings (whose size is checked).
    bool m_notifyOnTimer = false, m_quiet = false, m_fieldGiven = false;
    std::u16string m_fieldText;
    LONG m_timers = 0;
    enum class FirstData { kNotOffered, kReady, kPending } m_firstData = FirstData::kNotOffered;
};

class Factory final : public hs::ComObject<Factory, IClassFactory> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return hs::FindInterface(riid, ppv, {{IID_IUnknown, this}, {IID_IClassFactory, this}});
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // QueryInterface takes the caller's own reference before p drops its one on return. If
        // riid is refused, no reference remains and the new probe goes away.
        hs::ComPtr<Probe> p(new Probe());
        return p->QueryInterface(riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

PROBE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    *ppv = nullptr;
    if (clsid != kProbeClsid) return CLASS_E_CLASSNOTAVAILABLE;
    hs::ComPtr<Factory> f(new Factory());
    return f->QueryInterface(riid, ppv);
}

PROBE_EXPORT HRESULT DllCanUnloadNow() { return g_objects.load() == 0 ? S_OK : S_FALSE; }

PROBE_EXPORT HRESULT DllRegisterServer() {
    Dl_info info;
    // dladdr finds the file this function was loaded from, so the class is registered at the
    // module's present path.
    if (!dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) || !info.dli_fname) return E_FAIL;
    const std::u16string path = hs::ToUtf16(info.dli_fname);
    const std::u16string key = std::u16string(kProbeKey) + u"\\InprocServer32";
    HKEY h = 0;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
        return E_FAIL;
    // The size is in bytes and includes the closing null: a path of 10 characters gives 11 units
    // of 2 bytes, 22.
    LONG rc = RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                             static_cast<DWORD>((path.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? S_OK : E_FAIL;
}

PROBE_EXPORT HRESULT DllUnregisterServer() {
    const std::u16string key = std::u16string(kProbeKey) + u"\\InprocServer32";
    // The subkey goes first, since RegDeleteKeyW does not remove a key that still has subkeys.
    // Results are ignored, so unregistering twice still gives S_OK.
    RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, kProbeKey);
    return S_OK;
}
