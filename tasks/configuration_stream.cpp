// Initialize, Save, Load and GetSizeMax of the tasks plug-in: the wrapper
// text, its stream, and the building of the layout from it.
#include "tasks/configuration_stream.h"

#include <cstring>
#include <new>

#include "image/image_cache.h"
#include "platform/com/automation.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/base/trace.h"
#include "platform/base/wide_string.h"
#include "platform/xml/xml_dom.h"
#include "tasks/statistics_thread.h"
#include "tasks/tasks_plugin.h"
#include "template/attributes.h"
#include "template/formats.h"
#include "template/template_tree.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the stream's integers and text are written as they lie");

namespace {

// Holds one interface reference and releases it on every path.
template <class T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { Reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** out() {
        Reset();
        return &p_;
    }
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

// Frees a BSTR on every path.
class BstrHolder {
public:
    explicit BstrHolder(BSTR text = nullptr) : text_(text) {}
    ~BstrHolder() { SysFreeString(text_); }
    BstrHolder(const BstrHolder&) = delete;
    BstrHolder& operator=(const BstrHolder&) = delete;
    BSTR get() const { return text_; }
    BSTR* out() {
        SysFreeString(text_);
        text_ = nullptr;
        return &text_;
    }

private:
    BSTR text_;
};

// selectSingleNode with the caller's rule: anything but S_OK, or no node, is
// a failure of the step (S_FALSE for a missing element).
HRESULT SelectChild(IXMLDOMNode* element, LPCWSTR path, IXMLDOMNode** child) {
    *child = nullptr;
    BstrHolder query(SysAllocString(path));
    if (!query.get()) return E_OUTOFMEMORY;
    HRESULT hr = element->selectSingleNode(query.get(), child);
    if (hr == S_OK && *child) return S_OK;
    if (*child) (*child)->Release();
    *child = nullptr;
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
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Home", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    WCHAR buffer[kColorSchemePathCapacity] = {};
    DWORD type = 0;
    DWORD bytes = sizeof(buffer);
    LONG status = RegQueryValueExW(key, u"ColorScheme", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(key);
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
    ComRef<IXMLDOMNode> parent;
    HRESULT hr = defaultElement->get_parentNode(parent.out());
    // A `default` without a parent has no scheme beside it: as for a scheme
    // file without one, that is S_FALSE.
    if (hr != S_OK || !parent.get()) return FAILED(hr) ? hr : S_FALSE;
    return SelectChild(parent.get(), u"scheme", scheme);
}

HRESULT SchemeFromFile(LPCWSTR path, IXMLDOMNode** scheme) {
    *scheme = nullptr;
    ComRef<IXMLDOMDocument> document;
    HRESULT hr = CreateDocumentFromFile(path, document.out());
    if (hr != S_OK) return hr;
    ComRef<IXMLDOMElement> root;
    hr = document->get_documentElement(root.out());
    if (hr != S_OK || !root.get()) return FAILED(hr) ? hr : S_FALSE;
    return SelectChild(root.get(), u"scheme", scheme);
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

// Gives back everything a load built: the thread (stopped and waited for
// first, since it writes into the object), the fonts, the images, the node
// heap with the tree. The object is empty afterwards, as before its first load.
void DiscardLayout(TasksPlugin& plugin) {
    if (plugin.stopEvent) {
        SetEvent(plugin.stopEvent);
        if (plugin.statisticsThread) WaitForSingleObject(plugin.statisticsThread, INFINITE);
    }
    if (plugin.statisticsThread) CloseHandle(plugin.statisticsThread);
    if (plugin.stopEvent) CloseHandle(plugin.stopEvent);
    plugin.statisticsThread = 0;
    plugin.stopEvent = 0;
    ClearFontCache(&plugin.fontCache);
    delete plugin.imageCache;
    plugin.imageCache = nullptr;
    if (plugin.nodeHeap) HeapDestroy(plugin.nodeHeap);
    plugin.nodeHeap = 0;
    // The root's references pointed into the heap just destroyed.
    std::memset(&plugin.root, 0, sizeof(plugin.root));
    std::memset(&plugin.defaultFormats, 0, sizeof(plugin.defaultFormats));
    std::memset(&plugin.stats, 0, sizeof(plugin.stats));
    plugin.layoutBuilt = false;
    plugin.height = 0;
}

HRESULT CreateDocument(IXMLDOMDocument** document) {
    *document = nullptr;
    ComRef<IXMLDOMDocument> created;
    HRESULT hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                  IID_IXMLDOMDocument, reinterpret_cast<void**>(created.out()));
    if (FAILED(hr)) return hr;
    if (!created.get()) return E_FAIL;
    created->put_async(VARIANT_FALSE);
    // Turn off whatever the document allows beyond plain parsing of untrusted
    // data: every supported option in the mask, none enabled.
    ComRef<IObjectSafety> safety;
    if (SUCCEEDED(created->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(safety.out()))) &&
        safety.get()) {
        DWORD supported = 0, enabled = 0;
        if (SUCCEEDED(safety->GetInterfaceSafetyOptions(IID_IXMLDOMDocument, &supported, &enabled))) {
            safety->SetInterfaceSafetyOptions(IID_IXMLDOMDocument, supported, 0);
        }
    }
    *document = created.get();
    (*document)->AddRef();
    return S_OK;
}

}  // namespace

HRESULT CreateDocumentFromText(LPCWSTR text, IXMLDOMDocument** document) {
    if (!document) return E_POINTER;
    *document = nullptr;
    ComRef<IXMLDOMDocument> created;
    HRESULT hr = CreateDocument(created.out());
    if (hr != S_OK) return hr;
    BstrHolder source(SysAllocString(text ? text : u""));
    if (!source.get()) return E_OUTOFMEMORY;
    VARIANT_BOOL ok = VARIANT_FALSE;
    hr = created->loadXML(source.get(), &ok);
    if (hr != S_OK) return hr;
    *document = created.get();
    (*document)->AddRef();
    return S_OK;
}

HRESULT CreateDocumentFromFile(LPCWSTR path, IXMLDOMDocument** document) {
    if (!document) return E_POINTER;
    *document = nullptr;
    ComRef<IXMLDOMDocument> created;
    HRESULT hr = CreateDocument(created.out());
    if (hr != S_OK) return hr;
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(path ? path : u"");
    if (!source.bstrVal) return E_OUTOFMEMORY;
    VARIANT_BOOL ok = VARIANT_FALSE;
    hr = created->load(source, &ok);
    VariantClear(&source);
    if (hr != S_OK) return hr;
    *document = created.get();
    (*document)->AddRef();
    return S_OK;
}

HRESULT TasksPlugin::Initialize(PluginId id, IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement) {
    pluginId = id;
    height = 0;
    if (!pluginElement || !defaultElement) return E_POINTER;

    ComRef<IXMLDOMNode> scheme;
    WCHAR schemePath[kColorSchemePathCapacity] = {};
    HRESULT hr = ReadColorSchemePath(schemePath) ? SchemeFromFile(schemePath, scheme.out())
                                                 : SchemeBesideDefault(defaultElement, scheme.out());
    if (hr != S_OK) return hr;

    BstrHolder schemeXml, defaultXml, pluginXml;
    if ((hr = XmlOf(scheme.get(), schemeXml.out())) != S_OK) return hr;
    if ((hr = XmlOf(pluginElement, pluginXml.out())) != S_OK) return hr;
    if ((hr = XmlOf(defaultElement, defaultXml.out())) != S_OK) return hr;

    uint64_t schemeUnits = SysStringLen(schemeXml.get());
    uint64_t defaultUnits = SysStringLen(defaultXml.get());
    uint64_t pluginUnits = SysStringLen(pluginXml.get());
    uint64_t units = schemeUnits + defaultUnits + pluginUnits + kConfigurationOverheadUnits;
    // A text that no stream could carry back would be saved only to be refused
    // at the next load.
    if (units > kMaxConfigurationUnits) return E_FAIL;

    WCHAR* buffer = new (std::nothrow) WCHAR[units];
    if (!buffer) return E_OUTOFMEMORY;
    std::memset(buffer, 0, units * sizeof(WCHAR));  // the spare units carry nothing
    WCHAR* at = buffer;
    auto append = [&](const WCHAR* part, uint64_t count) {
        if (count) std::memcpy(at, part, count * sizeof(WCHAR));
        at += count;
    };
    append(u"<pnxml>", 7);
    append(schemeXml.get(), schemeUnits);
    append(defaultXml.get(), defaultUnits);
    append(pluginXml.get(), pluginUnits);
    append(u"</pnxml>", 8);

    delete[] text;
    text = buffer;
    textLength = static_cast<DWORD>(units);
    return S_OK;
}

HRESULT TasksPlugin::Save(IStream* stream, BOOL /*clearDirty*/) {
    if (!stream) return E_POINTER;
    // The text stays held until teardown, so that every Save writes the same
    // stream; without one (no Initialize or Load yet) the stream carries an
    // empty text.
    DWORD units = text ? textLength : 0;
    DWORD header[3] = {static_cast<DWORD>(__atomic_load_n(&refCount, __ATOMIC_SEQ_CST)), pluginId, units};
    WriteAll(stream, header, sizeof(header));
    if (units) WriteAll(stream, text, units * sizeof(WCHAR));
    return S_OK;
}

HRESULT TasksPlugin::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    size->QuadPart = kConfigurationHeaderBytes + 2ull * (text ? textLength : 0);
    return S_OK;
}

HRESULT TasksPlugin::Load(IStream* stream) {
    if (!stream) return E_POINTER;

    // The stream is outside input: its length field is checked before any
    // allocation, and a stream that ends early is refused, so no unit that was
    // never read is ever parsed.
    DWORD header[3] = {};
    if (!ReadExactly(stream, header, sizeof(header))) return E_FAIL;
    DWORD units = header[2];
    if (units > kMaxConfigurationUnits) return E_FAIL;
    WCHAR* loaded = new (std::nothrow) WCHAR[units + 1];
    if (!loaded) return E_OUTOFMEMORY;
    if (units && !ReadExactly(stream, loaded, units * sizeof(WCHAR))) {
        delete[] loaded;
        return E_FAIL;
    }
    loaded[units] = 0;  // readers stop at the first NUL, which now always exists

    // Parse and find the three parts before anything of the object changes.
    ComRef<IXMLDOMDocument> document;
    ComRef<IXMLDOMElement> documentElement;
    ComRef<IXMLDOMNode> scheme, defaultElement, pluginElement;
    HRESULT hr = CreateDocumentFromText(loaded, document.out());
    if (hr == S_OK) {
        hr = document->get_documentElement(documentElement.out());
        if (hr == S_OK && !documentElement.get()) hr = S_FALSE;
    }
    if (hr == S_OK) hr = SelectChild(documentElement.get(), u"scheme", scheme.out());
    if (hr == S_OK) {
        LoadSchemeColors(scheme.get());
        scheme.Reset();
        hr = SelectChild(documentElement.get(), u"default", defaultElement.out());
    }
    if (hr == S_OK) hr = SelectChild(documentElement.get(), u"plugin", pluginElement.out());
    if (hr != S_OK) {
        delete[] loaded;
        return hr;
    }

    // A second load replaces the first layout whole: nothing of the old one
    // may leak or keep running.
    DiscardLayout(*this);
    pluginId = header[1];
    delete[] text;
    text = loaded;
    textLength = units;

    std::memset(&defaultFormats, 0, sizeof(defaultFormats));
    std::memset(&stats, 0, sizeof(stats));
    imageCache = new (std::nothrow) ImageCache();  // without one the builders get no images
    BuildDefaultFormats(defaultElement.get(), pluginElement.get(), &defaultFormats, imageCache);
    defaultElement.Reset();

    ComRef<IXMLDOMNamedNodeMap> attributes;
    if (pluginElement->get_attributes(attributes.out()) == S_OK && attributes.get()) {
        ReadIntAttribute(attributes.get(), u"height", &height);
    }
    attributes.Reset();

    hs::CopyWide(launchTarget, kLaunchTargetCapacity, u"tasks.exe");
    ComRef<IXMLDOMNode> action;
    if (SelectChild(pluginElement.get(), u"action", action.out()) == S_OK &&
        action->get_attributes(attributes.out()) == S_OK && attributes.get()) {
        // Cut at the target's 255 characters.
        ReadStringAttribute(attributes.get(), u"target", launchTarget, kLaunchTargetCapacity);
    }
    attributes.Reset();
    action.Reset();

    LONG count = CountTemplateNodes(pluginElement.get());
    SIZE_T heapSize = (static_cast<SIZE_T>(count) + kSpareHeapNodes) * kTemplateNodeStatedSize;
    nodeHeap = HeapCreate(HEAP_NO_SERIALIZE, heapSize, 0);
    if (!nodeHeap) {
        DiscardLayout(*this);
        return E_FAIL;
    }
    hs::TraceFormat("Node Count: %ld  Memory: %ld", static_cast<long>(count),
                    static_cast<long>(count) * kTemplateNodeStatedSize);

    PrepareRootNode(&root, &defaultFormats);
    hr = BuildTemplateTree(pluginElement.get(), &root, nodeHeap, imageCache);
    pluginElement.Reset();
    documentElement.Reset();
    document.Reset();
    if (FAILED(hr)) {
        DiscardLayout(*this);
        return hr;
    }

    // The cache is empty here: DiscardLayout cleared it before the build.
    layoutBuilt = true;
    for (int32_t i = 0; i < root.childCount && i < kMaxChildren; ++i) {
        TemplateNode* row = root.children[i];
        if (!row) continue;
        for (int32_t j = 0; j < row->rowItemCount && j < kMaxRowItems; ++j) {
            TemplateNode* item = row->rowItems[j];
            item->normalFormat.font = GetCachedFont(&fontCache, &item->normalFormat.fontDescription);
            item->selectedFormat.font = GetCachedFont(&fontCache, &item->selectedFormat.fontDescription);
        }
    }

    // The thread starts last, once the event and the zeroed counters it uses
    // are in place. Failing to start it leaves a layout without fresh counters.
    stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    statisticsThread = CreateThread(nullptr, 0, StatisticsThread, this, 0, nullptr);
    if (statisticsThread) SetThreadPriority(statisticsThread, THREAD_PRIORITY_BELOW_NORMAL);
    return S_OK;
}
