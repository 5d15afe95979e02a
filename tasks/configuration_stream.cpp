// Initialize, Save, Load and GetSizeMax of the tasks plug-in: the wrapper
// text, its stream, and the building of the layout from it.
#include "tasks/configuration_stream.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "image/image_cache.h"
#include "platform/base/trace.h"
#include "platform/base/wide_string.h"
#include "platform/com/automation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/xml/xml_dom.h"
#include "tasks/statistics_thread.h"
#include "tasks/tasks_plugin.h"
#include "template/attributes.h"
#include "template/formats.h"
#include "template/node_rules.h"
#include "template/template_grammar.h"
#include "template/template_tree.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the stream's integers and text are written as they lie");

namespace {

// selectSingleNode with the caller's rule: anything but S_OK, or no node, is
// a failure of the step (S_FALSE for a missing element).
HRESULT SelectChild(IXMLDOMNode* element, LPCWSTR path, IXMLDOMNode** child) {
    *child = nullptr;
    hs::BstrPtr query(SysAllocString(path));
    if (!query.Get()) return E_OUTOFMEMORY;
    hs::ComPtr<IXMLDOMNode> found;
    HRESULT hr = element->selectSingleNode(query.Get(), found.Out());
    if (hr == S_OK && found) {
        *child = found.Detach();
        return S_OK;
    }
    return hr == S_OK ? S_FALSE : hr;
}

HRESULT XmlOf(IXMLDOMNode* node, BSTR* xml) {
    HRESULT hr = node->get_xml(xml);
    if (hr != S_OK) return FAILED(hr) ? hr : S_FALSE;
    return S_OK;
}

constexpr size_t kColorSchemePathCapacity = 128;  // units, terminator included

// The colour scheme file that HKEY_CURRENT_USER "ControlPanel\Home" names in
// "ColorScheme": true with the path when the value is there, not empty, and
// fits its 256-byte buffer with its terminator.
bool ReadColorSchemePath(WCHAR (&path)[kColorSchemePathCapacity]) {
    hs::RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Home", 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return false;
    WCHAR buffer[kColorSchemePathCapacity] = {};
    DWORD type = 0;
    DWORD bytes = sizeof(buffer);
    LONG status = RegQueryValueExW(key.Get(), u"ColorScheme", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    if (status != ERROR_SUCCESS || bytes > sizeof(buffer)) return false;
    // The value's type is not examined; what counts is a terminated text
    // inside the buffer.
    DWORD units = bytes / sizeof(WCHAR);
    DWORD length = 0;
    while (length < units && buffer[length]) ++length;
    if (length == units || length == 0) return false;
    hs::CopyWide(path, kColorSchemePathCapacity, buffer);
    return true;
}

// The scheme element beside the home screen's `default` element.
HRESULT SchemeBesideDefault(IXMLDOMNode* defaultElement, IXMLDOMNode** scheme) {
    *scheme = nullptr;
    hs::ComPtr<IXMLDOMNode> parent;
    HRESULT hr = defaultElement->get_parentNode(parent.Out());
    // A `default` without a parent has no scheme beside it: as for a scheme
    // file without one, that is S_FALSE.
    if (hr != S_OK || !parent.Get()) return FAILED(hr) ? hr : S_FALSE;
    return SelectChild(parent.Get(), kSchemeElement, scheme);
}

HRESULT SchemeFromFile(LPCWSTR path, IXMLDOMNode** scheme) {
    *scheme = nullptr;
    hs::ComPtr<IXMLDOMDocument> document;
    HRESULT hr = CreateDocumentFromFile(path, document.Out());
    if (hr != S_OK) return hr;
    hs::ComPtr<IXMLDOMElement> root;
    hr = document->get_documentElement(root.Out());
    if (hr != S_OK || !root.Get()) return FAILED(hr) ? hr : S_FALSE;
    return SelectChild(root.Get(), kSchemeElement, scheme);
}

// A refusal of the configuration, in words for the host beside the code
// (the thread's error object).
HRESULT Refuse(REFIID failing, HRESULT hr, const std::string& why) {
    hs::SetErrorDescription(failing, hs::ToUtf16(why).c_str());
    return hr;
}

bool ReadExactly(IStream* stream, void* buffer, ULONG bytes) {
    auto* at = static_cast<BYTE*>(buffer);
    while (bytes > 0) {
        ULONG read = 0;
        HRESULT hr = stream->Read(at, bytes, &read);
        if (FAILED(hr) || read == 0 || read > bytes) return false;
        at += read;
        bytes -= read;
    }
    return true;
}

void WriteAll(IStream* stream, const void* data, ULONG bytes) {
    auto* at = static_cast<const BYTE*>(data);
    while (bytes > 0) {
        ULONG written = 0;
        if (FAILED(stream->Write(at, bytes, &written)) || written == 0 || written > bytes) return;
        at += written;
        bytes -= written;
    }
}

HRESULT CreateDocument(IXMLDOMDocument** document) {
    *document = nullptr;
    hs::ComPtr<IXMLDOMDocument> created;
    HRESULT hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                  IID_IXMLDOMDocument, created.OutVoid());
    if (FAILED(hr)) return hr;
    if (!created.Get()) return E_FAIL;
    created->put_async(VARIANT_FALSE);
    // Turn off whatever the document allows beyond plain parsing of untrusted
    // data: every supported option in the mask, none enabled.
    hs::ComPtr<IObjectSafety> safety;
    if (SUCCEEDED(created.As(IID_IObjectSafety, safety)) && safety) {
        DWORD supported = 0, enabled = 0;
        if (SUCCEEDED(safety->GetInterfaceSafetyOptions(IID_IXMLDOMDocument, &supported, &enabled))) {
            safety->SetInterfaceSafetyOptions(IID_IXMLDOMDocument, supported, 0);
        }
    }
    *document = created.Detach();
    return S_OK;
}

}  // namespace

namespace {

// A new document, the text or path as a BSTR, and `load` to fill the one
// from the other; the document only when the load gives S_OK.
template <class Load>
HRESULT CreateAndLoad(LPCWSTR source, IXMLDOMDocument** document, Load load) {
    if (!document) return E_POINTER;
    *document = nullptr;
    hs::ComPtr<IXMLDOMDocument> created;
    HRESULT hr = CreateDocument(created.Out());
    if (hr != S_OK) return hr;
    hs::BstrPtr text(SysAllocString(source ? source : u""));
    if (!text) return E_OUTOFMEMORY;
    VARIANT_BOOL ok = VARIANT_FALSE;
    hr = load(created.Get(), text.Get(), &ok);
    if (hr != S_OK) return hr;
    *document = created.Detach();
    return S_OK;
}

}  // namespace

std::string KeptTextTooLong(uint64_t units) {
    return "the tasks band does not start: the text it keeps (the scheme, <default> and this <plugin> as XML) is " +
           std::to_string(units) + " characters, more than the " + std::to_string(kMaxConfigurationUnits) +
           " its configuration stream carries";
}

HRESULT CreateDocumentFromText(LPCWSTR text, IXMLDOMDocument** document) {
    return CreateAndLoad(
        text, document, [](IXMLDOMDocument* created, BSTR xml, VARIANT_BOOL* ok) { return created->loadXML(xml, ok); });
}

HRESULT CreateDocumentFromFile(LPCWSTR path, IXMLDOMDocument** document) {
    return CreateAndLoad(path, document, [](IXMLDOMDocument* created, BSTR file, VARIANT_BOOL* ok) {
        VARIANT source;
        VariantInit(&source);
        source.vt = VT_BSTR;
        source.bstrVal = file;  // the variant borrows the string
        return created->load(source, ok);
    });
}

HRESULT TasksPlugin::Initialize(PluginId id, IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement) {
    m_pluginId = id;
    m_height = 0;
    if (!pluginElement || !defaultElement) return E_POINTER;

    hs::ComPtr<IXMLDOMNode> scheme;
    WCHAR schemePath[kColorSchemePathCapacity] = {};
    HRESULT hr = ReadColorSchemePath(schemePath) ? SchemeFromFile(schemePath, scheme.Out())
                                                 : SchemeBesideDefault(defaultElement, scheme.Out());
    if (hr != S_OK) return hr;

    hs::BstrPtr schemeXml, defaultXml, pluginXml;
    if ((hr = XmlOf(scheme.Get(), schemeXml.Out())) != S_OK) return hr;
    if ((hr = XmlOf(pluginElement, pluginXml.Out())) != S_OK) return hr;
    if ((hr = XmlOf(defaultElement, defaultXml.Out())) != S_OK) return hr;

    uint64_t schemeUnits = SysStringLen(schemeXml.Get());
    uint64_t defaultUnits = SysStringLen(defaultXml.Get());
    uint64_t pluginUnits = SysStringLen(pluginXml.Get());
    uint64_t units = schemeUnits + defaultUnits + pluginUnits + kConfigurationOverheadUnits;
    // A text that no stream could carry back would be saved only to be refused
    // at the next load.
    if (units > kMaxConfigurationUnits) return Refuse(IID_IHomeScreenPlugin, E_FAIL, KeptTextTooLong(units));

    // Value-initialised: the spare units carry nothing.
    std::unique_ptr<WCHAR[]> buffer(new (std::nothrow) WCHAR[units]());
    if (!buffer) return E_OUTOFMEMORY;
    WCHAR* at = buffer.get();
    auto append = [&](const WCHAR* part, uint64_t count) {
        if (count) std::memcpy(at, part, count * sizeof(WCHAR));
        at += count;
    };
    append(u"<pnxml>", 7);
    append(schemeXml.Get(), schemeUnits);
    append(defaultXml.Get(), defaultUnits);
    append(pluginXml.Get(), pluginUnits);
    append(u"</pnxml>", 8);

    m_text = std::move(buffer);
    m_textLength = static_cast<DWORD>(units);
    return S_OK;
}

HRESULT TasksPlugin::Save(IStream* stream, BOOL /*clearDirty*/) {
    if (!stream) return E_POINTER;
    // The text stays held until teardown, so that every Save writes the same
    // stream; without one (no Initialize or Load yet) the stream carries an
    // empty text.
    DWORD units = m_text ? m_textLength : 0;
    DWORD header[3] = {static_cast<DWORD>(References()), m_pluginId, units};
    WriteAll(stream, header, sizeof(header));
    if (units) WriteAll(stream, m_text.get(), units * sizeof(WCHAR));
    return S_OK;
}

HRESULT TasksPlugin::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    size->QuadPart = kConfigurationHeaderBytes + 2ull * (m_text ? m_textLength : 0);
    return S_OK;
}

void TasksPlugin::DiscardLayout() {
    // The threads first: they write into the object until they have ended.
    m_statistics.Stop();
    m_agenda.Stop();
    m_agendaBoard.Publish(nullptr);
    m_agendaSources = 0;
    if (m_agendaFirstPass) ResetEvent(m_agendaFirstPass.Get());
    ClearFontCache(&m_fontCache);
    m_imageCache.reset();
    m_nodeHeap.Reset();
    // The root's references pointed into the heap just destroyed.
    std::memset(&m_root, 0, sizeof(m_root));
    std::memset(&m_defaultFormats, 0, sizeof(m_defaultFormats));
    std::memset(&m_stats, 0, sizeof(m_stats));
    m_titles.Clear();
    // The zeros are not a count: a thread started next counts anew.
    if (m_firstPass) ResetEvent(m_firstPass.Get());
    m_layoutBuilt = false;
    m_height = 0;
}

HRESULT TasksPlugin::Load(IStream* stream) {
    if (!stream) return E_POINTER;

    // The stream is outside input: its length field is checked before any
    // allocation, and a stream that ends early is refused, so no unit that was
    // never read is ever parsed.
    DWORD header[3] = {};
    if (!ReadExactly(stream, header, sizeof(header)))
        return Refuse(IID_IPersistStream, E_FAIL, "its saved configuration ends before its header");
    DWORD units = header[2];
    if (units > kMaxConfigurationUnits)
        return Refuse(IID_IPersistStream, E_FAIL,
                      "its saved configuration gives a text of " + std::to_string(units) + " characters, more than the " +
                          std::to_string(kMaxConfigurationUnits) + " its configuration stream carries");
    std::unique_ptr<WCHAR[]> loaded(new (std::nothrow) WCHAR[units + 1]);
    if (!loaded) return E_OUTOFMEMORY;
    if (units && !ReadExactly(stream, loaded.get(), units * sizeof(WCHAR)))
        return Refuse(IID_IPersistStream, E_FAIL, "its saved configuration ends before its text");
    loaded[units] = 0;  // readers stop at the first NUL, which now always exists

    // Parse and find the three parts before anything of the object changes.
    hs::ComPtr<IXMLDOMDocument> document;
    hs::ComPtr<IXMLDOMElement> documentElement;
    hs::ComPtr<IXMLDOMNode> scheme, defaultElement, pluginElement;
    HRESULT hr = CreateDocumentFromText(loaded.get(), document.Out());
    if (hr == S_OK) {
        hr = document->get_documentElement(documentElement.Out());
        if (hr == S_OK && !documentElement) hr = S_FALSE;
    }
    if (hr == S_OK) hr = SelectChild(documentElement.Get(), kSchemeElement, scheme.Out());
    if (hr == S_OK) {
        LoadSchemeColors(scheme.Get());
        scheme.Reset();
        hr = SelectChild(documentElement.Get(), u"default", defaultElement.Out());
    }
    if (hr == S_OK) hr = SelectChild(documentElement.Get(), u"plugin", pluginElement.Out());
    if (hr != S_OK)
        return Refuse(IID_IPersistStream, hr,
                      !documentElement ? "its saved configuration does not read as XML"
                                       : "its saved configuration lacks its <scheme>, <default> or <plugin>");

    // A second load replaces the first layout whole: nothing of the old one
    // may leak or keep running.
    DiscardLayout();
    m_pluginId = header[1];
    m_text = std::move(loaded);
    m_textLength = units;

    // The thread touches nothing of the layout, only the counters (zeroed
    // above), so its first count runs while the layout is built. Failing to
    // start it leaves a layout without fresh counters.
    // The thread gathers as many lines per kind as the layout shows.
    m_titles.SetLimit(static_cast<size_t>(HighestTaskIndex(pluginElement.Get())));
    if (m_statistics.Start(StatisticsThread, this)) {
        SetThreadPriority(m_statistics.Thread(), THREAD_PRIORITY_BELOW_NORMAL);
    }
    hr = BuildLayout(defaultElement.Get(), pluginElement.Get());
    if (FAILED(hr)) {
        DiscardLayout();
        return hr;
    }
    // A layout without calendar, mail or modem fields pays nothing for them.
    m_agendaSources = AgendaSourcesOf(m_root);
    if (m_agendaSources && m_agenda.Start(AgendaThread, this)) {
        SetThreadPriority(m_agenda.Thread(), THREAD_PRIORITY_BELOW_NORMAL);
    }
    return S_OK;
}

HRESULT TasksPlugin::BuildLayout(IXMLDOMNode* defaultElement, IXMLDOMNode* pluginElement) {
    // DiscardLayout zeroed the formats and the counters.
    m_imageCache.reset(new (std::nothrow) ImageCache());  // without one the builders get no images
    BuildDefaultFormats(defaultElement, pluginElement, &m_defaultFormats, m_imageCache.get());
    ReadPluginAttributes(pluginElement);

    LONG count = CountTemplateNodes(pluginElement);
    SIZE_T heapSize = (static_cast<SIZE_T>(count) + kSpareHeapNodes) * kTemplateNodeStatedSize;
    m_nodeHeap.Reset(HeapCreate(HEAP_NO_SERIALIZE, heapSize, 0));
    if (!m_nodeHeap) return E_FAIL;
    hs::TraceFormat("Node Count: %ld  Memory: %ld", static_cast<long>(count),
                    static_cast<long>(count) * kTemplateNodeStatedSize);

    PrepareRootNode(&m_root, &m_defaultFormats);
    HRESULT hr = BuildTemplateTree(pluginElement, &m_root, m_nodeHeap.Get(), m_imageCache.get());
    if (FAILED(hr)) return hr;
    m_layoutBuilt = true;
    CreateTreeFonts();
    return S_OK;
}

void TasksPlugin::ReadPluginAttributes(IXMLDOMNode* pluginElement) {
    hs::ComPtr<IXMLDOMNamedNodeMap> attributes;
    if (pluginElement->get_attributes(attributes.Out()) == S_OK && attributes) {
        ReadIntAttribute(attributes.Get(), kHeightAttribute, &m_height);
    }
    attributes.Reset();

    hs::CopyWide(m_launchTarget, kLaunchTargetCapacity, u"tasks.exe");
    m_launchArgument = {};
    hs::ComPtr<IXMLDOMNode> action;
    if (SelectChild(pluginElement, kActionElement, action.Out()) == S_OK &&
        action->get_attributes(attributes.Out()) == S_OK && attributes) {
        // Cut at the target's 255 characters.
        ReadStringAttribute(attributes.Get(), kActionTarget, m_launchTarget, kLaunchTargetCapacity);
        WCHAR argument[kKeywordCapacity] = {};
        TaskArgument& task = m_launchArgument;
        if (ReadStringAttribute(attributes.Get(), kActionArgument, argument) &&
            ReadTaskChoice(action.Get(), &task.kind, &task.index)) {
            task.uid = lstrcmpW(argument, kActionArguments[1]) == 0;
            task.given = task.uid || lstrcmpW(argument, kActionArguments[0]) == 0;
        }
    }
}

void TasksPlugin::CreateTreeFonts() {
    // The cache is empty here: DiscardLayout cleared it before the build.
    for (int32_t i = 0; i < m_root.childCount && i < kMaxChildren; ++i) {
        TemplateNode* row = m_root.children[i];
        if (!row) continue;
        for (int32_t j = 0; j < row->rowItemCount && j < kMaxRowItems; ++j) {
            TemplateNode* item = row->rowItems[j];
            item->normalFormat.font = GetCachedFont(&m_fontCache, &item->normalFormat.fontDescription);
            item->selectedFormat.font = GetCachedFont(&m_fontCache, &item->selectedFormat.fontDescription);
        }
    }
}
