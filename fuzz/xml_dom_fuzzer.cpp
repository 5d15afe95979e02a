// The XML document: any bytes, as text handed to loadXML and as a file
// handed to load (which detects the encoding). Every node of what parses is
// visited through the interfaces the plug-ins use, and the document
// element's XML text must parse again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/base/wide_string.h"
#include "platform/com/com_ptr.h"
#include "platform/xml/xml_dom.h"

namespace {

// A null BSTR is an empty string with length 0. Taking the stored length keeps text that has a
// null character inside it.
std::u16string Text(BSTR b) { return std::u16string(b ? b : u"", SysStringLen(b)); }

std::u16string XmlOf(IXMLDOMNode* node) {
    BSTR b = nullptr;
    if (node->get_xml(&b) != S_OK) abort();  // every node prints
    std::u16string s = Text(b);
    SysFreeString(b);
    return s;
}

// Apart from the XML text, which must print, no result is judged: a getter may refuse a kind of
// node. A reference is released only after S_OK.
void Visit(IXMLDOMNode* node) {
    BSTR name = nullptr;
    node->get_nodeName(&name);
    SysFreeString(name);
    DOMNodeType type = NODE_INVALID;
    node->get_nodeType(&type);
    hs::OwnedVariant value;
    node->get_nodeValue(value.Out());
    XmlOf(node);
    IXMLDOMNamedNodeMap* attrs = nullptr;
    if (node->get_attributes(&attrs) == S_OK) {
        LONG n = 0;
        attrs->get_length(&n);
        // The loop goes one index past the end on purpose, so the map is also asked for an
        // attribute it does not have.
        for (LONG i = 0; i <= n; ++i) {
            IXMLDOMNode* a = nullptr;
            if (attrs->get_item(i, &a) == S_OK) a->Release();
        }
        attrs->Release();
    }
    IXMLDOMNode* parent = nullptr;
    if (node->get_parentNode(&parent) == S_OK) parent->Release();
}

IXMLDOMDocument* NewDocument() {
    IXMLDOMDocument* doc = nullptr;
    if (FAILED(hs::CreateDOMDocument(nullptr, IID_IXMLDOMDocument, reinterpret_cast<void**>(&doc)))) abort();
    // Loading must be finished when load returns, because Check walks the tree right after it.
    doc->put_async(VARIANT_FALSE);
    return doc;
}

// Callers compare with S_OK instead of using SUCCEEDED, since loadXML answers text that does not
// parse with S_FALSE, which is a success code.
HRESULT LoadText(IXMLDOMDocument* doc, const std::u16string& text) {
    BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    VARIANT_BOOL ok = VARIANT_FALSE;
    HRESULT hr = doc->loadXML(b, &ok);
    SysFreeString(b);
    return hr;
}

void Check(IXMLDOMDocument* doc) {
    IXMLDOMElement* root = nullptr;
    if (doc->get_documentElement(&root) != S_OK) return;
    // In XPath node() does not match attributes, so they need the second half of the union.
    BSTR all = SysAllocString(u"//node() | //@*");
    IXMLDOMNodeList* nodes = nullptr;
    if (doc->selectNodes(all, &nodes) == S_OK) {
        IXMLDOMNode* n = nullptr;
        while (nodes->nextNode(&n) == S_OK) {
            Visit(n);
            n->Release();
        }
        nodes->Release();
    }
    SysFreeString(all);

    // Print is compared with print, not with the input, so quoting or spacing the printer changes
    // is no failure as long as a second pass changes nothing more.
    const std::u16string once = XmlOf(root);
    IXMLDOMDocument* again = NewDocument();
    if (LoadText(again, once) != S_OK) abort();  // the printed text parses
    IXMLDOMElement* root2 = nullptr;
    if (again->get_documentElement(&root2) != S_OK) abort();
    if (XmlOf(root2) != once) abort();  // to the same element
    root2->Release();
    again->Release();
    root->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::Scratch();
    IXMLDOMDocument* doc = NewDocument();
    if (LoadText(doc, hs::ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size))) == S_OK) Check(doc);

    const std::u16string path = hs::ToUtf16(hs_fuzz::WriteScratchFile("doc.xml", data, size));
    const hs::OwnedVariant source(hs::BstrPtr(SysAllocStringLen(path.data(), static_cast<UINT>(path.size()))));
    VARIANT_BOOL ok = VARIANT_FALSE;
    // The same document object is used again whether or not the text parsed, so load also runs
    // over a tree that is already filled.
    if (doc->load(*source.Get(), &ok) == S_OK) Check(doc);
    doc->Release();
    return 0;
}
