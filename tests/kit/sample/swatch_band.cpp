// A band built from the installed kit alone: it fills its rectangle with the
// colour its layout piece names, as high as the piece says.
//
//   <plugin clsid="{B1E55ED0-5A3C-4E0B-9D6F-2C7A41E8F301}" color="#RRGGBB" height="N"/>
#include <atomic>
#include <new>

#include "grammar/layout_grammar.h"
#include "host/home_screen.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "server/plugin_object.h"
#include "server/server_frame.h"

namespace {

// This one id is both what GetClassID reports and, through kServerClassId at the end, what the
// server is registered under; a layout's clsid attribute must name the same value.
constexpr CLSID kSwatchClassId = {0xB1E55ED0, 0x5A3C, 0x4E0B, {0x9D, 0x6F, 0x2C, 0x7A, 0x41, 0xE8, 0xF3, 0x01}};

// What the band keeps between Initialize, Save and Load.
struct SwatchSettings {
    // These defaults are also the fallbacks for an attribute that is absent or malformed. Save and
    // Load copy the struct byte for byte, so it has to stay free of pointers, and a change to its
    // fields changes the stored form.
    COLORREF color = RGB(0x80, 0x80, 0x80);
    LONG height = 24;
};

// "#RRGGBB" as a COLORREF; false for anything else.
bool ParseColor(const std::string& text, COLORREF* color) {
    // The format test comes first because the digits are then read at fixed positions 1 to 6. On
    // false, *color is left as it was, which ReadSettings relies on to keep its default.
    if (!grammar::IsSixDigitColour(text)) return false;
    // Joins two hex digits into a byte. For "#1A2B3C", byte(1) is 1 * 16 + 10 = 26, byte(3) is 43
    // and byte(5) is 60; position 0 is the '#'.
    auto byte = [&](size_t at) { return BYTE(grammar::HexDigit(text[at]) * 16 + grammar::HexDigit(text[at + 1])); };
    *color = RGB(byte(1), byte(3), byte(5));
    return true;
}

// Starts from the defaults and replaces each one only by a valid attribute, so a bad colour does
// not cost a good height. Initialize and CheckBand share it and therefore agree on the result.
SwatchSettings ReadSettings(IXMLDOMNode* element) {
    SwatchSettings settings;
    grammar::Node piece(hs::ComPtr<IXMLDOMNode>::Retain(element));
    ParseColor(piece.Attribute("color").value, &settings.color);
    long height = 0;
    // The range is tested on the long before it is narrowed to LONG. With height="0" or "-5" the
    // test fails and 24 stays.
    if (grammar::ConvertsToNumber(piece.Attribute("height").value, &height) && height > 0 &&
        height <= kHomeScreenMaxBandHeight)
        settings.height = LONG(height);
    return settings;
}

// Initialize only fills m_settings; the band shows itself once Load has succeeded. Until then
// GetHeight answers 0 and OnEvent paints nothing.
class SwatchBand final : public PluginObject<SwatchBand> {
public:
    // IObjectWithSite
    HRESULT SetSite(IUnknown* site) override {
        // The old site is let go first, so a null site, or one without IHomeScreenSite, leaves
        // none held. SetSite still succeeds then, and GetSite answers E_FAIL.
        m_site.Reset();
        if (site) site->QueryInterface(IID_IHomeScreenSite, m_site.OutVoid());
        return S_OK;
    }
    HRESULT GetSite(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        return m_site ? m_site->QueryInterface(riid, ppv) : E_FAIL;
    }

    // IHomeScreenPlugin: Initialize only keeps the piece; Save and Load carry it.
    HRESULT Initialize(PluginId id, IXMLDOMNode* pluginElement, IXMLDOMNode*) override {
        m_id = id;  // what RequestRepaint names the band by
        m_settings = ReadSettings(pluginElement);
        return S_OK;
    }
    HRESULT GetHeight(LONG* height) override {
        if (!height) return E_POINTER;
        *height = m_loaded ? m_settings.height : 0;
        return S_OK;
    }
    HRESULT GetSelectability(BOOL* selectable) override {
        if (!selectable) return E_POINTER;
        *selectable = FALSE;
        return S_OK;
    }
    HRESULT OnEvent(PluginEvent* event) override {
        // A missing event, another event code or a band not yet loaded counts as success with
        // nothing drawn.
        if (!event || event->code != PE_PAINT || !m_loaded) return S_OK;
        // The owner deletes the brush when the function returns, after FillRect has used it.
        hs::GdiObject brush(CreateSolidBrush(m_settings.color));
        FillRect(event->hdc, &event->rc, static_cast<HBRUSH>(brush.Get()));
        return S_OK;
    }

    // IPersistStream: the settings' bytes.
    HRESULT GetClassID(CLSID* classId) override {
        if (!classId) return E_POINTER;
        *classId = kSwatchClassId;
        return S_OK;
    }
    // For IPersistStream, S_FALSE means unchanged since the last save; the answer is the same in
    // every state.
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream* stream) override {
        ULONG read = 0;
        // A stream may succeed and still deliver fewer bytes than asked for, so the count is
        // compared as well. m_loaded is set only after a full read.
        if (!stream || FAILED(stream->Read(&m_settings, sizeof m_settings, &read)) || read != sizeof m_settings)
            return E_FAIL;
        m_loaded = true;
        return S_OK;
    }
    HRESULT Save(IStream* stream, BOOL) override {
        return stream ? stream->Write(&m_settings, sizeof m_settings, nullptr) : E_POINTER;
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        if (!size) return E_POINTER;
        // Exactly what Save writes and Load demands.
        size->QuadPart = sizeof m_settings;
        return S_OK;
    }

    // IHomeScreenLayoutCheck: what Initialize would not read as written.
    HRESULT CheckBand(IXMLDOMNode* pluginElement, IXMLDOMNode*, const HomeScreenBandPlace*,
                      IHomeScreenLayoutFindings* sink) override {
        // Findings go to the sink; CheckBand itself returns S_OK however many there are, and
        // leaves the band's own settings alone.
        const grammar::Findings out(sink);
        const grammar::Node piece(hs::ComPtr<IXMLDOMNode>::Retain(pluginElement));
        grammar::CheckAttributeNames(out, piece, {"clsid", "color", "height"}, "", [&](const grammar::Attr& a) {
            COLORREF ignored;
            if (a.name == "color" && !ParseColor(a.value, &ignored))
                out.Add(a, grammar::Quoted(a) + ": a colour is #RRGGBB; the band is grey");
            // The limits 1 to kHomeScreenMaxBandHeight are those ReadSettings accepts; change both
            // together.
            if (a.name == "height")
                grammar::CheckNumber(out, a, 1, kHomeScreenMaxBandHeight, "the band is 24 pixels high");
        });
        // Reports the height after any fallback: height="0" yields 24 here, as it would in
        // Initialize.
        out.Height(ReadSettings(pluginElement).height);
        return S_OK;
    }

private:
    hs::ComPtr<IHomeScreenSite> m_site;
    PluginId m_id = 0;
    SwatchSettings m_settings;
    // Set by Load and not cleared again; it gates both height and painting.
    bool m_loaded = false;
};

}  // namespace

// The server frame's values.
const CLSID kServerClassId = kSwatchClassId;
const WCHAR kServerDisplayName[] = u"Swatch Band";
// Counts bytes, not characters, and includes the terminating null: 11 characters plus 1, at 2
// bytes each, make 24.
const DWORD kServerDisplayNameBytes = sizeof(kServerDisplayName);
const WCHAR kServerModuleName[] = u"swatch.dll";

// When memory runs out, nothrow new gives null and the cast keeps it null. Going through
// IHomeScreenPlugin picks one of the object's several interfaces as its IUnknown.
IUnknown* CreateServerObject() { return static_cast<IHomeScreenPlugin*>(new (std::nothrow) SwatchBand); }
