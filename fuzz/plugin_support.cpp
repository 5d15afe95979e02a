// The plug-in half of the fuzz support: objects made through the class
// factory of the plug-in linked into the target, and driven as the host does.
#include <algorithm>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/base/wide_string.h"
#include "platform/com/automation.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/xml/xml_dom.h"
#include "server/server_frame.h"
#include "tests/support/fake_site.h"
#include "tests/support/plugin_objects.h"

namespace hs_fuzz {

IHomeScreenPlugin* CreatePlugin(REFCLSID clsid) { return hs_test::CreateThroughFactory(DllGetClassObject, clsid); }

// The plug-in stays the caller's, who must finish with ReleasePlugin, since that also takes back
// the site set here. Results of the calls are dropped, so one that fails does not end the run.
void DriveLoadedPlugin(IHomeScreenPlugin* plugin) {
    // Accepts the repaint requests and does nothing with them.
    static hs_test::RecordingSite site;
    // The site is static because the plug-in may hold its address after this function returns,
    // until ReleasePlugin sets it to null.
    plugin->SetSite(&site);
    LONG height = 0;
    plugin->GetHeight(&height);
    BOOL selectable = FALSE;
    plugin->GetSelectability(&selectable);
    // The band is the host's: its size is bounded here, not by the plug-in.
    const int width = 240;
    // A height of 0 or below becomes 1 and one of 5000 becomes 320, so the surface has at least
    // one row.
    const int bandHeight = std::clamp<LONG>(height, 1, 320);
    {
        Surface surface(width, bandHeight);
        // Both paints go to the same surface, the selected look over the unselected one.
        for (BOOL selected : {FALSE, TRUE}) {
            PluginEvent paint = {PE_PAINT, surface.dc(), selected, {0, 0, width, bandHeight}};
            plugin->OnEvent(&paint);
        }
    }
    // Everything but PE_ACTION, which would launch the configured program.
    for (UINT code : {PE_KEYDOWN, PE_SYSCOLORCHANGE, PE_TIMER, PE_DATACHANGE}) {
        PluginEvent event = {code, 0, FALSE, {}};
        plugin->OnEvent(&event);
    }
    if (IPersistStream* persist = PersistOf(plugin)) {
        // Saving comes after the events, so it writes whatever state they left behind.
        IStream* saved = StreamOver(nullptr, 0);
        ULARGE_INTEGER size = {};
        persist->GetSizeMax(&size);
        persist->Save(saved, TRUE);
        saved->Release();
        persist->Release();
    }
}

using hs_test::SelectNode;

// Takes the layout through two objects: the first is initialized from the XML and saved, the
// second loads what was saved and is returned, owned by the caller. Null comes back when the
// document or either object cannot be made, or when Save gives anything but S_OK. A failing Load
// still returns the object.
IHomeScreenPlugin* InitializedThenLoaded(REFCLSID clsid, const uint8_t* data, size_t size) {
    IXMLDOMDocument* document = nullptr;
    if (hs::CreateDOMDocument(nullptr, IID_IXMLDOMDocument, reinterpret_cast<void**>(&document)) != S_OK) {
        return nullptr;
    }
    std::u16string text = hs::ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    BSTR xml = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    VARIANT_BOOL parsed = VARIANT_FALSE;
    document->loadXML(xml, &parsed);
    SysFreeString(xml);
    // The band of this plug-in if the layout has one, else its first band.
    WCHAR clsidText[39];
    // A GUID in braces takes 38 characters, which with the ending null fills the 39 units.
    hs::GuidToString(clsid, clsidText);
    std::u16string query = u"/*/plugin[@clsid='" + std::u16string(clsidText) + u"']";
    IXMLDOMNode* pluginElement = SelectNode(document, query.c_str());
    if (!pluginElement) pluginElement = SelectNode(document, u"/*/plugin");
    IXMLDOMNode* defaultElement = SelectNode(document, u"/*/default");

    IHomeScreenPlugin* loaded = nullptr;
    IHomeScreenPlugin* first = CreatePlugin(clsid);
    if (first) {
        IStream* saved = StreamOver(nullptr, 0);
        IPersistStream* persist = PersistOf(first);
        // Either element may be null here: text that lacks them is not turned away before this
        // call.
        first->Initialize(7, pluginElement, defaultElement);
        HRESULT hr = persist->Save(saved, TRUE);
        persist->Release();
        // The first object is let go before the second is made, so the two never live side by
        // side.
        ReleasePlugin(first);
        if (hr == S_OK) {
            // Save leaves the position behind the last byte written; without going back, Load
            // would start reading at the end.
            Rewind(saved);
            loaded = CreatePlugin(clsid);
            if (IPersistStream* loadedPersist = loaded ? PersistOf(loaded) : nullptr) {
                loadedPersist->Load(saved);
                loadedPersist->Release();
            }
        }
        saved->Release();
    }
    if (pluginElement) pluginElement->Release();
    if (defaultElement) defaultElement->Release();
    document->Release();
    return loaded;
}

namespace {

// Takes each finding, and stops the program at one that names no place in
// the text the parser read.
class PlacedFindings final : public hs::ComObject<PlacedFindings, IHomeScreenLayoutFindings> {
public:
    explicit PlacedFindings(size_t textBytes) : m_textBytes(textBytes) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return hs::FindInterface(riid, ppv, {{IID_IUnknown, this}, {IID_IHomeScreenLayoutFindings, this}});
    }
    HRESULT Report(IXMLDOMNode* where, LPCWSTR text) override {
        size_t offset = 0;
        // Offsets count from 0, so in a text of 100 bytes 99 passes and 100 stops the program.
        if (!text || !hs::GetXmlSourceOffset(where, &offset) || offset >= m_textBytes) __builtin_trap();
        return S_OK;
    }

private:
    size_t m_textBytes;
};

}  // namespace

// Makes no plug-in object: DllGetClassObject is asked for the checking interface itself, and a
// class that does not offer it ends the run quietly. Only text that parses gets that far.
void DriveLayoutCheck(REFCLSID clsid, const uint8_t* data, size_t size) {
    Scratch();
    hs::ComPtr<IXMLDOMDocument> document;
    if (hs::CreateDOMDocument(nullptr, IID_IXMLDOMDocument, document.OutVoid()) != S_OK) return;
    // Must come before loadXML, because white space is kept or dropped while parsing.
    document->put_preserveWhiteSpace(VARIANT_TRUE);
    const std::u16string text = hs::ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    hs::BstrPtr xml(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    VARIANT_BOOL parsed = VARIANT_FALSE;
    if (document->loadXML(xml.Get(), &parsed) != S_OK) return;
    hs::ComPtr<IHomeScreenLayoutCheck> check;
    if (FAILED(DllGetClassObject(clsid, IID_IHomeScreenLayoutCheck, check.OutVoid())) || !check) return;
    hs::ComPtr<IXMLDOMNode> defaultElement(SelectNode(document.Get(), u"/*/default"));
    hs::ComPtr<IXMLDOMNodeList> plugins;
    hs::BstrPtr query(SysAllocString(u"/*/plugin"));
    if (document->selectNodes(query.Get(), plugins.Out()) != S_OK) return;
    LONG count = 0;
    plugins->get_length(&count);
    // The text as the parser read it: the input's UTF-8, mended where it was none.
    hs::ComPtr<PlacedFindings> findings(new PlacedFindings(hs::ToUtf8(text).size()));
    for (LONG i = 0; i < count && i < 4; ++i) {
        hs::ComPtr<IXMLDOMNode> plugin;
        if (plugins->get_item(i, plugin.Out()) != S_OK) break;
        // Of three bands the first gets 1, 1, false, true and the third gets 3, 1, true, false.
        // The comparison uses the full count, so among six bands the fourth and last one checked
        // is not marked as the final one.
        const HomeScreenBandPlace place{sizeof(HomeScreenBandPlace), i + 1, 1, i + 1 == count, i == 0};
        check->CheckBand(plugin.Get(), defaultElement.Get(), &place, findings.Get());
    }
}

// Accepts null. The site is taken away first, while the caller's reference still keeps the object
// alive.
void ReleasePlugin(IHomeScreenPlugin* plugin) {
    if (!plugin) return;
    plugin->SetSite(nullptr);
    plugin->Release();
}

// Here the bytes are the saved stream itself, not layout text. The object is returned even when
// Load fails, so the caller must look at the result in loaded, which is left unwritten when null
// is returned.
IHomeScreenPlugin* LoadedFromStream(REFCLSID clsid, const uint8_t* data, size_t size, HRESULT* loaded) {
    IHomeScreenPlugin* plugin = CreatePlugin(clsid);
    if (!plugin) return nullptr;
    IPersistStream* persist = PersistOf(plugin);
    IStream* stream = StreamOver(data, size);
    *loaded = persist->Load(stream);
    stream->Release();
    persist->Release();
    return plugin;
}

void DriveLayoutInput(REFCLSID clsid, const uint8_t* data, size_t size) {
    Scratch();
    IHomeScreenPlugin* plugin = InitializedThenLoaded(clsid, data, size);
    if (!plugin) return;
    DriveLoadedPlugin(plugin);
    ReleasePlugin(plugin);
}

}  // namespace hs_fuzz
