// The DOMDocument class over pugixml.
//
// The parsed tree is shared by the document and every node, list and
// attribute collection taken from it; each of them holds the tree (and the
// document object) alive, so a node stays valid after the document is
// released and even after the document loads another text.
//
// pugixml reads only the bytes it is given: it never fetches a document
// type, never expands an entity other than the five predefined ones and
// character references, and has no network code at all. Its document type
// declarations are skipped, not processed.
#include "platform/xml/xml_dom.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "platform/base/wide_string.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/files.h"

namespace {

// Comments and processing instructions are nodes; whitespace-only text
// between elements is not (parse_ws_pcdata stays off). Parsing as a fragment
// keeps text outside the element, so that a text with some can be refused.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute |
                                   pugi::parse_eol | pugi::parse_comments | pugi::parse_pi | pugi::parse_fragment;

// Held as a long so that ReadFileBytes can compare it directly with what ftell returns. It bounds
// files read by load; text handed to loadXML does not pass through this check.
constexpr long kMaxFileBytes = hs::kMaxXmlFileBytes;

using Tree = std::shared_ptr<pugi::xml_document>;
// Answered by our own node objects only, with the object itself.
constexpr IID kIID_OwnNode = {0x6B0F2C51, 0x94D3, 0x4E27, {0x8A, 0x1E, 0x53, 0xC7, 0x02, 0xB9, 0x4D, 0x6F}};

// Declared ahead because NodeBase and the builders below pass Document pointers around before the
// class is defined. Code up here can carry such a pointer but not call through it, hence the small
// DocumentAsNode and DocumentAsInterface helpers.
class Document;

// Null text is treated as empty, so a null result means that the allocation failed and nothing
// else. The length is passed explicitly, counted in UTF-16 units. The caller owns the string.
BSTR AllocUtf8(const char* text) {
    const std::u16string wide = hs::ToUtf16(text ? text : "");
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// A null BSTR is a legal empty string and reads as one. The length comes from the BSTR's own
// prefix rather than from a terminator, so an embedded NUL survives into the std::string, although
// callers that go on through c_str() stop there.
std::string BstrToUtf8(BSTR text) { return hs::ToUtf8(std::u16string_view(text ? text : u"", SysStringLen(text))); }

// The out pointer is tested before anything is allocated, so a null one leaks nothing. Missing
// text comes back as an allocated empty string, not as a null BSTR; methods that mean "no value"
// set null themselves and return S_FALSE.
HRESULT ReturnBstr(const char* text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = AllocUtf8(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// One node of the tree: an ordinary node, or an attribute with its element.
struct NodeRef {
    // For an attribute this is the element that carries it, not the attribute's own node. Code
    // must therefore ask IsAttribute before using it, or it would answer for the element. Both
    // handles are bare pointers into the tree and keep nothing alive, so whoever stores a NodeRef
    // must store the Tree as well.
    pugi::xml_node node;
    pugi::xml_attribute attribute;
    bool IsAttribute() const { return static_cast<bool>(attribute); }
};

// Collects the printed XML. A carriage return can only have come from a
// character reference in text (parsing turns literal ones into line feeds,
// and the printer escapes attribute values itself), so it goes out as a
// reference again: printed raw, the next parse would make it a line feed.
struct StringWriter : pugi::xml_writer {
    std::string text;
    // The printer may deliver its output in several pieces, so each call appends. Looking at
    // single bytes works because the output is asked for in UTF-8, where no byte of a multi-byte
    // character equals a carriage return. The text a, carriage return, b goes out as a&#13;b.
    void write(const void* data, size_t size) override {
        const char* bytes = static_cast<const char*>(data);
        for (size_t i = 0; i < size; ++i) {
            if (bytes[i] == '\r') text += "&#13;";
            else text.push_back(bytes[i]);
        }
    }
};

// Common IDispatch answers: no type information, no late binding.
template <class Interface>
class DispatchBase : public Interface {
public:
    // Answering zero with S_OK is how an object tells automation clients that it has no type
    // information to fetch.
    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
        if (ppTInfo) *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

// These builders make the concrete objects for NodeBase, whose methods are written before Node,
// NodeList and AttributeMap exist. Each hands its caller an object carrying one reference, and
// each object keeps the document and the tree it was given.
HRESULT MakeNode(Document* doc, const Tree& tree, const NodeRef& ref, IXMLDOMNode** out);
HRESULT MakeNodeList(Document* doc, const Tree& tree, std::vector<NodeRef> items, IXMLDOMNodeList** out);
HRESULT MakeAttributeMap(Document* doc, const Tree& tree, pugi::xml_node element, IXMLDOMNamedNodeMap** out);
HRESULT ElementsByTagName(Document* doc, const Tree& tree, pugi::xml_node from, BSTR tagName, IXMLDOMNodeList** out);
IXMLDOMNode* DocumentAsNode(Document* doc);
HRESULT DocumentAsInterface(Document* doc, IXMLDOMDocument** out);

// Everything IXMLDOMNode offers, for any node of the tree (the document
// node included). Subclasses say which node they are.
template <class Interface>
class NodeBase : public DispatchBase<Interface> {
protected:
    // Asked afresh on every call rather than cached here: a Node returns the reference it was
    // built with, while the Document returns the root of whichever tree it holds at that moment.
    virtual NodeRef Ref() const = 0;
    virtual const Tree& GetTree() const = 0;
    virtual Document* Owner() const = 0;

    // Wraps a node of the same tree; the document node is the document
    // object itself.
    HRESULT Wrap(const NodeRef& ref, IXMLDOMNode** out) {
        // A null reference is the normal "no such node" and gives S_FALSE with a null result. The
        // navigation methods rely on this: they pass on whatever pugixml returned, so the first
        // child of an empty element needs no test of its own.
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!ref.node && !ref.attribute) return S_FALSE;
        // Without this case the parent of the top element would be a second, separate object for
        // the document, lacking the document interface. The attribute test comes first because an
        // attribute's node field is its element.
        if (!ref.IsAttribute() && ref.node.type() == pugi::node_document) {
            *out = DocumentAsNode(Owner());
            (*out)->AddRef();
            return S_OK;
        }
        return MakeNode(Owner(), GetTree(), ref, out);
    }

public:
    // A null out pointer is caught inside ReturnBstr. Names come back as written in the source,
    // prefix included; get_prefix and get_baseName split them later.
    HRESULT get_nodeName(BSTR* name) override {
        NodeRef r = Ref();
        if (r.IsAttribute()) return ReturnBstr(r.attribute.name(), name);
        switch (r.node.type()) {
            case pugi::node_element:
            case pugi::node_pi: return ReturnBstr(r.node.name(), name);
            case pugi::node_pcdata: return ReturnBstr("#text", name);
            case pugi::node_cdata: return ReturnBstr("#cdata-section", name);
            case pugi::node_comment: return ReturnBstr("#comment", name);
            case pugi::node_document: return ReturnBstr("#document", name);
            default: return ReturnBstr("", name);
        }
    }

    // Attributes, texts, CDATA sections, comments and processing instructions have a value.
    // Elements and the document do not: they give VT_NULL with S_FALSE, and their text is reached
    // through get_text instead.
    HRESULT get_nodeValue(VARIANT* value) override {
        if (!value) return E_POINTER;
        VariantInit(value);
        NodeRef r = Ref();
        const char* text = nullptr;
        if (r.IsAttribute()) {
            text = r.attribute.value();
        } else {
            switch (r.node.type()) {
                case pugi::node_pcdata:
                case pugi::node_cdata:
                case pugi::node_comment:
                case pugi::node_pi: text = r.node.value(); break;
                default: break;
            }
        }
        if (!text) {
            value->vt = VT_NULL;
            return S_FALSE;
        }
        // The type is set only after the allocation has succeeded. On failure the variant still
        // has the empty type from VariantInit, so a caller that clears it does not free a null or
        // stale string.
        value->bstrVal = AllocUtf8(text);
        if (!value->bstrVal) return E_OUTOFMEMORY;
        value->vt = VT_BSTR;
        return S_OK;
    }

    HRESULT put_nodeValue(VARIANT) override { return E_NOTIMPL; }

    HRESULT get_nodeType(DOMNodeType* type) override {
        if (!type) return E_POINTER;
        // The attribute test must precede the switch, since the node type of an attribute's
        // reference is that of its element. The parse options keep neither XML declarations nor
        // document types, so those two cases do not arise from a parsed text.
        NodeRef r = Ref();
        if (r.IsAttribute()) {
            *type = NODE_ATTRIBUTE;
            return S_OK;
        }
        switch (r.node.type()) {
            case pugi::node_element: *type = NODE_ELEMENT; break;
            case pugi::node_pcdata: *type = NODE_TEXT; break;
            case pugi::node_cdata: *type = NODE_CDATA_SECTION; break;
            case pugi::node_comment: *type = NODE_COMMENT; break;
            case pugi::node_pi:
            case pugi::node_declaration: *type = NODE_PROCESSING_INSTRUCTION; break;
            case pugi::node_doctype: *type = NODE_DOCUMENT_TYPE; break;
            case pugi::node_document: *type = NODE_DOCUMENT; break;
            default: *type = NODE_INVALID; break;
        }
        return S_OK;
    }

    HRESULT get_parentNode(IXMLDOMNode** parent) override {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        NodeRef r = Ref();
        // In the DOM an attribute is not a child of its element, so it has no parent although the
        // reference knows the element. For the top element, parent() is the tree's document node,
        // which Wrap turns into the document object.
        if (r.IsAttribute() || r.node.type() == pugi::node_document) return S_FALSE;
        return Wrap({r.node.parent(), {}}, parent);
    }

    HRESULT get_childNodes(IXMLDOMNodeList** children) override {
        if (!children) return E_POINTER;
        *children = nullptr;
        // The list is filled now and holds its own references, one per direct child. An attribute
        // gives an empty list with S_OK, not S_FALSE, so callers can loop over the result without
        // a special case.
        std::vector<NodeRef> items;
        NodeRef r = Ref();
        if (!r.IsAttribute())
            for (pugi::xml_node c : r.node.children()) items.push_back({c, {}});
        return MakeNodeList(Owner(), GetTree(), std::move(items), children);
    }

    HRESULT get_firstChild(IXMLDOMNode** child) override {
        // An attribute is replaced by a null node so that Wrap answers S_FALSE. Using r.node
        // directly would return a child of the element that owns the attribute. The three methods
        // below do the same for the same reason.
        NodeRef r = Ref();
        return Wrap({r.IsAttribute() ? pugi::xml_node() : r.node.first_child(), {}}, child);
    }
    HRESULT get_lastChild(IXMLDOMNode** child) override {
        NodeRef r = Ref();
        return Wrap({r.IsAttribute() ? pugi::xml_node() : r.node.last_child(), {}}, child);
    }
    HRESULT get_previousSibling(IXMLDOMNode** sibling) override {
        NodeRef r = Ref();
        return Wrap({r.IsAttribute() ? pugi::xml_node() : r.node.previous_sibling(), {}}, sibling);
    }
    HRESULT get_nextSibling(IXMLDOMNode** sibling) override {
        NodeRef r = Ref();
        return Wrap({r.IsAttribute() ? pugi::xml_node() : r.node.next_sibling(), {}}, sibling);
    }

    HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) override {
        if (!attributes) return E_POINTER;
        *attributes = nullptr;
        NodeRef r = Ref();
        // S_FALSE with a null result means that this kind of node cannot have attributes. An
        // element that merely has none gets a collection of length zero.
        if (r.IsAttribute() || r.node.type() != pugi::node_element) return S_FALSE;
        return MakeAttributeMap(Owner(), GetTree(), r.node, attributes);
    }

    // The tree is read-only through these interfaces: the editing methods here, in Node and in
    // AttributeMap give E_NOTIMPL. Lists, cursors and node references depend on that, as they hold
    // handles into a tree shared with other objects and have no means of learning of a change.
    HRESULT insertBefore(IXMLDOMNode*, VARIANT, IXMLDOMNode**) override { return E_NOTIMPL; }
    HRESULT replaceChild(IXMLDOMNode*, IXMLDOMNode*, IXMLDOMNode**) override { return E_NOTIMPL; }
    HRESULT removeChild(IXMLDOMNode*, IXMLDOMNode**) override { return E_NOTIMPL; }
    HRESULT appendChild(IXMLDOMNode*, IXMLDOMNode**) override { return E_NOTIMPL; }

    HRESULT hasChildNodes(VARIANT_BOOL* hasChild) override {
        if (!hasChild) return E_POINTER;
        NodeRef r = Ref();
        // The answer is given twice, in the flag and in the return code, because callers may test
        // either: S_OK with children, S_FALSE without.
        bool has = !r.IsAttribute() && r.node.first_child();
        *hasChild = has ? VARIANT_TRUE : VARIANT_FALSE;
        return has ? S_OK : S_FALSE;
    }

    HRESULT get_ownerDocument(IXMLDOMDocument** document) override {
        if (!document) return E_POINTER;
        *document = nullptr;
        if (!Ref().IsAttribute() && Ref().node.type() == pugi::node_document) return S_FALSE;
        // Goes through QueryInterface, so the caller receives its own reference to release.
        return DocumentAsInterface(Owner(), document);
    }

    HRESULT cloneNode(VARIANT_BOOL, IXMLDOMNode** clone) override {
        if (clone) *clone = nullptr;
        return E_NOTIMPL;
    }

    HRESULT get_nodeTypeString(BSTR* typeString) override {
        // Always written, because get_nodeType fails only for a null pointer. The name table is
        // indexed by the DOMNodeType number, so the order of its entries must follow the
        // enumeration: a text node is type 3 and gives "text". NODE_INVALID or a number outside 0
        // to 12 falls back to the empty entry.
        DOMNodeType type;
        get_nodeType(&type);
        static const char* const kNames[] = {"",           "element",  "attribute", "text",         "cdatasection",
                                             "entityreference", "entity", "processinginstruction", "comment",
                                             "document",   "documenttype", "documentfragment", "notation"};
        return ReturnBstr(kNames[type >= 0 && type <= 12 ? type : 0], typeString);
    }

    // For an element or the document, the texts and CDATA sections at every depth are joined in
    // document order, with comments and processing instructions left out.
    // <a>x<b>y</b><!--c-->z</a> gives xyz. For other kinds of node it is the node's own value.
    HRESULT get_text(BSTR* text) override {
        NodeRef r = Ref();
        if (r.IsAttribute()) return ReturnBstr(r.attribute.value(), text);
        if (r.node.type() != pugi::node_element && r.node.type() != pugi::node_document)
            return ReturnBstr(r.node.value(), text);
        std::string all;
        CollectText(r.node, &all);
        return ReturnBstr(all.c_str(), text);
    }

    HRESULT put_text(BSTR) override { return E_NOTIMPL; }
    HRESULT get_specified(VARIANT_BOOL* specified) override {
        if (!specified) return E_POINTER;
        *specified = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT get_definition(IXMLDOMNode** definition) override {
        if (!definition) return E_POINTER;
        *definition = nullptr;
        return S_FALSE;
    }
    // No data types are supported, so the typed value is the plain one; for an element that means
    // VT_NULL and S_FALSE.
    HRESULT get_nodeTypedValue(VARIANT* value) override { return get_nodeValue(value); }
    HRESULT put_nodeTypedValue(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_dataType(VARIANT* dataType) override {
        if (!dataType) return E_POINTER;
        VariantInit(dataType);
        dataType->vt = VT_NULL;
        return S_FALSE;
    }
    HRESULT put_dataType(BSTR) override { return E_NOTIMPL; }

    HRESULT get_xml(BSTR* xml) override {
        if (!xml) return E_POINTER;
        *xml = nullptr;
        NodeRef r = Ref();
        // Appending to the output and building the scratch document can throw, and an exception
        // must not cross a COM method. It is turned into a return code, with *xml already null.
        try {
            StringWriter out;
            if (r.IsAttribute()) {
                // An attribute alone prints as name="value", escaped as the
                // printer escapes it inside an element.
                pugi::xml_document scratch;
                // The element name is arbitrary, as it is cut away again below. For id="7" the
                // print starts <a id="7": the first space is at 2 and the last quote at 8, so six
                // characters from position 3 are kept, which is id="7". Spaces in the value come
                // after the first one, and quotes inside it are printed as references, so neither
                // search can stop at the wrong place.
                pugi::xml_node e = scratch.append_child("a");
                e.append_attribute(r.attribute.name()) = r.attribute.value();
                e.print(out, "", pugi::format_raw, pugi::encoding_utf8);
                const size_t open = out.text.find(' ');
                const size_t close = out.text.rfind('"');
                out.text = open == std::string::npos || close == std::string::npos
                               ? std::string()
                               : out.text.substr(open + 1, close - open);
            } else {
                // Raw format adds no indentation or line breaks, so the result holds just the text
                // that is in the tree. Printing the document node prints its children.
                r.node.print(out, "", pugi::format_raw, pugi::encoding_utf8);
            }
            return ReturnBstr(out.text.c_str(), xml);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT transformNode(IXMLDOMNode*, BSTR* result) override {
        if (result) *result = nullptr;
        return E_NOTIMPL;
    }

    HRESULT selectNodes(BSTR query, IXMLDOMNodeList** result) override {
        if (!result) return E_POINTER;
        *result = nullptr;
        std::vector<NodeRef> items;
        // A query that matches nothing is not an error here: the caller gets S_OK and an empty
        // list, unlike selectSingleNode, which reports S_FALSE and null.
        HRESULT hr = Evaluate(query, &items);
        if (FAILED(hr)) return hr;
        return MakeNodeList(Owner(), GetTree(), std::move(items), result);
    }

    HRESULT selectSingleNode(BSTR query, IXMLDOMNode** result) override {
        if (!result) return E_POINTER;
        *result = nullptr;
        // The whole set is collected and its first entry taken, so "first" means first in document
        // order. That holds because Evaluate sorts the set.
        std::vector<NodeRef> items;
        HRESULT hr = Evaluate(query, &items);
        if (FAILED(hr)) return hr;
        if (items.empty()) return S_FALSE;
        return Wrap(items.front(), result);
    }

    HRESULT get_parsed(VARIANT_BOOL* parsed) override {
        if (!parsed) return E_POINTER;
        *parsed = VARIANT_TRUE;
        return S_OK;
    }
    // Namespaces are not resolved: a prefix is no more than part of the name, and no node reports
    // a URI.
    HRESULT get_namespaceURI(BSTR* uri) override {
        if (!uri) return E_POINTER;
        *uri = nullptr;
        return S_FALSE;
    }
    // Splits at the first colon of the node's name: x:item gives x. A name without a colon, such
    // as #text, has no prefix and gives S_FALSE with null.
    HRESULT get_prefix(BSTR* prefix) override {
        if (!prefix) return E_POINTER;
        *prefix = nullptr;
        hs::BstrPtr name;
        get_nodeName(name.Out());
        std::string n = BstrToUtf8(name.Get());
        size_t colon = n.find(':');
        if (colon == std::string::npos) return S_FALSE;
        return ReturnBstr(n.substr(0, colon).c_str(), prefix);
    }
    // The counterpart of get_prefix: x:item gives item, and a name without a colon is returned
    // whole.
    HRESULT get_baseName(BSTR* baseName) override {
        if (!baseName) return E_POINTER;
        *baseName = nullptr;
        hs::BstrPtr name;
        get_nodeName(name.Out());
        std::string n = BstrToUtf8(name.Get());
        size_t colon = n.find(':');
        return ReturnBstr(colon == std::string::npos ? n.c_str() : n.c_str() + colon + 1, baseName);
    }
    HRESULT transformNodeToObject(IXMLDOMNode*, VARIANT) override { return E_NOTIMPL; }

private:
    // Works depth first and appends in place, so the order of the text is the order of the source.
    // Comments and processing instructions match neither branch and add nothing.
    static void CollectText(pugi::xml_node node, std::string* out) {
        for (pugi::xml_node c : node.children()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out->append(c.value());
            else if (c.type() == pugi::node_element) CollectText(c, out);
        }
    }

    // Paths are XPath 1.0, evaluated with this node as the context. A path
    // that does not compile, or that gives no node set, is the caller's
    // error (E_FAIL); the query text itself is not trusted to be sane.
    HRESULT Evaluate(BSTR query, std::vector<NodeRef>* items) {
        NodeRef r = Ref();
        try {
            pugi::xpath_query compiled(BstrToUtf8(query).c_str());
            // A valid expression may yield a number, string or boolean, as count(item) does. Such
            // a result cannot become a node list, so it is refused before the evaluation.
            if (compiled.return_type() != pugi::xpath_type_node_set) return E_FAIL;
            // pugixml needs the element together with the attribute as context, otherwise steps
            // from the attribute, such as .. to its element, have nowhere to go.
            pugi::xpath_node context = r.IsAttribute() ? pugi::xpath_node(r.attribute, r.node) : pugi::xpath_node(r.node);
            pugi::xpath_node_set set = compiled.evaluate_node_set(context);
            // pugixml does not promise any order for an evaluated set. Both callers need document
            // order: selectNodes for its list, selectSingleNode for its choice.
            set.sort();
            for (const pugi::xpath_node& n : set) {
                // For an attribute result n.node() is null and the element is n.parent(). Storing
                // the element keeps the rule that an attribute's NodeRef names its owner.
                if (n.attribute()) items->push_back({n.parent(), n.attribute()});
                else items->push_back({n.node(), {}});
            }
            return S_OK;
        } catch (const pugi::xpath_exception&) {
            return E_FAIL;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }
};

// ---- The document --------------------------------------------------------

class Document final : public hs::ComObject<Document, NodeBase<IXMLDOMDocument>, IObjectSafety> {
public:
    // Starts with an empty tree, so m_tree is never null and the methods work before any load:
    // there are no children and no document element.
    Document() : m_tree(std::make_shared<pugi::xml_document>()) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // The object has two interface bases, each with its own IUnknown, so the pointer for every
        // identifier is picked explicitly. IID_IUnknown always gets the document one, because COM
        // clients compare that pointer to tell whether two interfaces belong to the same object.
        IXMLDOMDocument* document = this;
        IObjectSafety* safety = this;
        return hs::FindInterface(riid, ppv,
                                 {{IID_IUnknown, document},
                                  {IID_IDispatch, document},
                                  {IID_IXMLDOMNode, document},
                                  {IID_IXMLDOMDocument, document},
                                  {IID_IObjectSafety, safety}});
    }

    // IObjectSafety: the document is safe for untrusted callers and data
    // whatever is asked, since it never reaches beyond the bytes and the
    // local file it is given; the options are kept and reported only.
    HRESULT GetInterfaceSafetyOptions(REFIID riid, DWORD* supported, DWORD* enabled) override {
        if (!supported || !enabled) return E_POINTER;
        if (!IsOurInterface(riid)) {
            *supported = *enabled = 0;
            return E_NOINTERFACE;
        }
        *supported = kSafetySupported;
        *enabled = m_safety;
        return S_OK;
    }
    HRESULT SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabledOptions) override {
        if (!IsOurInterface(riid)) return E_NOINTERFACE;
        // Bits that are not supported are refused as a whole and the stored options stay as they
        // were.
        if (mask & ~kSafetySupported) return E_FAIL;
        // The mask selects which bits change. With 1 stored, a mask of 2 and options of 2, this
        // gives (1 & ~2) | (2 & 2), that is 3. Option bits outside the mask are ignored, and bits
        // not named in the mask keep their value.
        m_safety = (m_safety & ~mask) | (enabledOptions & mask);
        return S_OK;
    }

    HRESULT get_doctype(IXMLDOMDocumentType** documentType) override {
        if (!documentType) return E_POINTER;
        *documentType = nullptr;
        return S_FALSE;
    }
    HRESULT get_implementation(IXMLDOMImplementation** impl) override {
        if (impl) *impl = nullptr;
        return E_NOTIMPL;
    }
    // Defined further down, after Node, because it creates one.
    HRESULT get_documentElement(IXMLDOMElement** element) override;
    HRESULT putref_documentElement(IXMLDOMElement*) override { return E_NOTIMPL; }
    HRESULT createElement(BSTR, IXMLDOMElement** element) override { return NotImplemented(element); }
    HRESULT createDocumentFragment(IXMLDOMDocumentFragment** fragment) override { return NotImplemented(fragment); }
    HRESULT createTextNode(BSTR, IXMLDOMText** text) override { return NotImplemented(text); }
    HRESULT createComment(BSTR, IXMLDOMComment** comment) override { return NotImplemented(comment); }
    HRESULT createCDATASection(BSTR, IXMLDOMCDATASection** cdata) override { return NotImplemented(cdata); }
    HRESULT createProcessingInstruction(BSTR, BSTR, IXMLDOMProcessingInstruction** pi) override {
        return NotImplemented(pi);
    }
    HRESULT createAttribute(BSTR, IXMLDOMAttribute** attribute) override { return NotImplemented(attribute); }
    HRESULT createEntityReference(BSTR, IXMLDOMEntityReference** entityRef) override { return NotImplemented(entityRef); }
    // Starts from the document node, so the top element itself can match. The method of the same
    // name on Node looks only below its element.
    HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** result) override {
        return ElementsByTagName(this, m_tree, m_tree->root(), tagName, result);
    }
    HRESULT createNode(VARIANT, BSTR, BSTR, IXMLDOMNode** node) override { return NotImplemented(node); }
    HRESULT nodeFromID(BSTR, IXMLDOMNode** node) override {
        if (!node) return E_POINTER;
        *node = nullptr;
        return S_FALSE;
    }

    // Takes a path in a string variant. Any other type is a caller's error and leaves the present
    // tree in place. A file that cannot be read gives S_FALSE and empties the document, just as
    // one that cannot be parsed does. The encoding is detected from the bytes.
    HRESULT load(VARIANT source, VARIANT_BOOL* isSuccessful) override {
        if (isSuccessful) *isSuccessful = VARIANT_FALSE;
        if (source.vt != VT_BSTR) return E_INVALIDARG;
        const std::string path = hs::HostPath(source.bstrVal ? source.bstrVal : u"");
        std::vector<char> bytes;
        if (!ReadFileBytes(path, &bytes)) {
            Reset();
            return S_FALSE;
        }
        return Parse(bytes.data(), bytes.size(), pugi::encoding_auto, isSuccessful);
    }
    HRESULT get_readyState(LONG* value) override {
        if (!value) return E_POINTER;
        *value = 4;  // completed: loading is synchronous
        return S_OK;
    }
    // There is no error object: callers learn of a failed load from S_FALSE or from the success
    // flag.
    HRESULT get_parseError(IXMLDOMParseError** errorObj) override { return NotImplemented(errorObj); }
    HRESULT get_url(BSTR* url) override { return url ? (*url = nullptr, S_FALSE) : E_POINTER; }
    HRESULT get_async(VARIANT_BOOL* isAsync) override { return GetFlag(m_async, isAsync); }
    // The flag is kept so that it reads back as set, but nothing consults it: load and loadXML
    // have finished by the time they return. That is also why abort has nothing to stop.
    HRESULT put_async(VARIANT_BOOL isAsync) override {
        m_async = isAsync != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT abort() override { return S_OK; }
    // The size passed on is in bytes, not characters. A null string is an empty text; it has no
    // top element, so it gives S_FALSE and leaves the document empty.
    HRESULT loadXML(BSTR xml, VARIANT_BOOL* isSuccessful) override {
        if (isSuccessful) *isSuccessful = VARIANT_FALSE;
        // The text is UTF-16 whatever its declaration says.
        return Parse(xml ? xml : u"", static_cast<size_t>(SysStringByteLen(xml)), pugi::encoding_utf16_le,
                     isSuccessful);
    }
    HRESULT save(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_validateOnParse(VARIANT_BOOL* validate) override { return GetFlag(m_validate, validate); }
    // Stored and reported back; parsing does not look at it.
    HRESULT put_validateOnParse(VARIANT_BOOL validate) override {
        m_validate = validate != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_resolveExternals(VARIANT_BOOL* resolve) override { return GetFlag(false, resolve); }
    // Accepted so that callers which set it as a matter of routine do not fail, but not stored:
    // the getter always reports false.
    HRESULT put_resolveExternals(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_preserveWhiteSpace(VARIANT_BOOL* preserve) override { return GetFlag(m_preserveWhiteSpace, preserve); }
    // Kept, blanks between elements are texts of the next load: how a check
    // of a layout sees where its reader drops them.
    HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) override { return m_preserveWhiteSpace = preserve, S_OK; }
    HRESULT put_onreadystatechange(VARIANT) override { return E_NOTIMPL; }
    HRESULT put_ondataavailable(VARIANT) override { return E_NOTIMPL; }
    HRESULT put_ontransformnode(VARIANT) override { return E_NOTIMPL; }

    // Adds no reference; Wrap does that before handing the pointer out.
    IXMLDOMNode* AsNode() { return static_cast<IXMLDOMDocument*>(this); }

protected:
    // Built from m_tree on each call, so after a load the document's own navigation shows the new
    // tree while nodes taken earlier stay in theirs.
    NodeRef Ref() const override { return {m_tree->root(), {}}; }
    const Tree& GetTree() const override { return m_tree; }
    Document* Owner() const override { return const_cast<Document*>(this); }

private:
    static constexpr DWORD kSafetySupported = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

    static bool IsOurInterface(REFIID riid) {
        return riid == IID_IXMLDOMDocument || riid == IID_IXMLDOMNode || riid == IID_IDispatch || riid == IID_IUnknown;
    }
    template <class T>
    static HRESULT NotImplemented(T** out) {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    static HRESULT GetFlag(bool flag, VARIANT_BOOL* out) {
        if (!out) return E_POINTER;
        *out = flag ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    // True only when the whole file was read. The file is closed on every path after a successful
    // open, whichever step failed.
    static bool ReadFileBytes(const std::string& path, std::vector<char>* bytes) {
        FILE* f = hs::OpenContentStream(path);
        if (!f) return false;
        bool ok = false;
        if (std::fseek(f, 0, SEEK_END) == 0) {
            long size = std::ftell(f);
            // A failed ftell gives -1 and is caught by the first test. The limit is checked before
            // the buffer is sized, so an oversized file costs no memory.
            if (size >= 0 && size <= kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0) {
                bytes->resize(static_cast<size_t>(size));
                // An empty file counts as read; fread is skipped because an empty vector may have
                // no buffer to point to. A short read is a failure, so a truncated text is never
                // parsed.
                ok = size == 0 || std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
            }
        }
        std::fclose(f);
        return ok;
    }

    // A document has exactly one element at its top and no text beside it;
    // blanks kept there are no text of the document and are dropped.
    static bool IsWellFormedDocument(pugi::xml_document& tree) {
        int elements = 0;
        // The next sibling is fetched before the body runs, because removing c destroys the handle
        // the loop would step from.
        for (pugi::xml_node c = tree.first_child(), next; c; c = next) {
            next = c.next_sibling();
            // strspn gives the length of the leading blanks, so the character at that position is
            // the terminator exactly when the text is all blanks. For a space and a line feed that
            // is index 2, the end, and the node goes. For two spaces and x it is x, and the text
            // is refused below. Comments and processing instructions fall through uncounted.
            if (c.type() == pugi::node_pcdata && !c.value()[std::strspn(c.value(), " \t\r\n")])
                tree.remove_child(c);
            else if (c.type() == pugi::node_element)
                ++elements;
            else if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) return false;
        }
        return elements == 1;
    }

    // A new tree each time: nodes handed out earlier keep the old one.
    void Reset() { m_tree = std::make_shared<pugi::xml_document>(); }

    // The new tree is built aside and becomes the document's only once it has parsed and passed
    // the check, so a half-built tree is never visible. Any failure leaves an empty document
    // rather than the previous one. pugixml copies the bytes, so the caller's buffer need not
    // outlive the call.
    HRESULT Parse(const void* data, size_t size, pugi::xml_encoding encoding, VARIANT_BOOL* isSuccessful) {
        try {
            auto tree = std::make_shared<pugi::xml_document>();
            // Read at parse time, so changing the property affects the next load and not the tree
            // already held.
            const unsigned options = kParseOptions | (m_preserveWhiteSpace ? pugi::parse_ws_pcdata : 0u);
            pugi::xml_parse_result result = tree->load_buffer(data, size, options, encoding);
            // Both tests are needed. Parsing as a fragment accepts several top elements, none at
            // all, or text beside them, and IsWellFormedDocument turns those down.
            if (!result || !IsWellFormedDocument(*tree)) {
                Reset();
                return S_FALSE;
            }
            m_tree = std::move(tree);
            if (isSuccessful) *isSuccessful = VARIANT_TRUE;
            return S_OK;
        } catch (const std::bad_alloc&) {
            Reset();
            return E_OUTOFMEMORY;
        }
    }

    // Replaced as a whole and never edited once it is here. The nodes, lists and attribute
    // collections share ownership of it, so it is freed when the last of them goes.
    Tree m_tree;
    bool m_async = true;
    bool m_validate = true;
    bool m_preserveWhiteSpace = false;
    DWORD m_safety = 0;
};

// ---- Nodes ---------------------------------------------------------------

class Node final : public hs::ComObject<Node, NodeBase<IXMLDOMElement>> {
public:
    // Both are kept because they can part ways: after another load the document holds a new tree,
    // while this node still needs the old one for its handles. The document is kept to answer
    // get_ownerDocument.
    Node(Document* doc, Tree tree, NodeRef ref)
        : m_doc(hs::ComPtr<Document>::Retain(doc)), m_tree(std::move(tree)), m_ref(ref) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // Returns the object itself and not an interface, with a reference added as for any query.
        // This lets GetXmlSourceOffset tell our nodes from another implementation's before it uses
        // the class directly.
        if (riid == kIID_OwnNode && ppv) return AddRef(), *ppv = this, S_OK;
        // Only an element node answers for the element interface.
        if (riid == IID_IXMLDOMElement && !IsElement()) return hs::FindInterface(riid, ppv, {});
        return hs::FindInterface(
            riid, ppv,
            {{IID_IUnknown, this}, {IID_IDispatch, this}, {IID_IXMLDOMNode, this}, {IID_IXMLDOMElement, this}});
    }

    HRESULT get_tagName(BSTR* tagName) override { return get_nodeName(tagName); }

    HRESULT getAttribute(BSTR name, VARIANT* value) override {
        if (!value) return E_POINTER;
        VariantInit(value);
        value->vt = VT_NULL;
        pugi::xml_attribute a = m_ref.node.attribute(BstrToUtf8(name).c_str());
        // The element test matters for attribute nodes: their m_ref.node is the owning element, so
        // the lookup above could succeed on the wrong object. A missing attribute gives VT_NULL
        // with S_FALSE, which differs from an attribute that is present but empty.
        if (!IsElement() || !a) return S_FALSE;
        value->bstrVal = AllocUtf8(a.value());
        // The variant was already marked VT_NULL, which would read as a missing attribute, so it
        // is set back to empty.
        if (!value->bstrVal) return value->vt = VT_EMPTY, E_OUTOFMEMORY;
        value->vt = VT_BSTR;
        return S_OK;
    }
    HRESULT setAttribute(BSTR, VARIANT) override { return E_NOTIMPL; }
    HRESULT removeAttribute(BSTR) override { return E_NOTIMPL; }
    HRESULT getAttributeNode(BSTR, IXMLDOMAttribute** attributeNode) override {
        if (attributeNode) *attributeNode = nullptr;
        return E_NOTIMPL;
    }
    HRESULT setAttributeNode(IXMLDOMAttribute*, IXMLDOMAttribute** attributeNode) override {
        if (attributeNode) *attributeNode = nullptr;
        return E_NOTIMPL;
    }
    HRESULT removeAttributeNode(IXMLDOMAttribute*, IXMLDOMAttribute** attributeNode) override {
        if (attributeNode) *attributeNode = nullptr;
        return E_NOTIMPL;
    }
    HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** result) override;
    // Nothing to merge or tidy, since the tree cannot be edited through these interfaces.
    HRESULT normalize() override { return S_OK; }

    // pugixml knows where a node's name or text lies in the buffer it parsed,
    // not an attribute's: that is measured from the document element's name.
    bool SourceOffset(size_t* offset) const {
        const pugi::xml_node root = m_tree->document_element();
        // This is the position of the element's name, one past its opening bracket. It is negative
        // when pugixml has no position to give, for instance when there is no document element.
        ptrdiff_t at = root.offset_debug();
        if (at < 0) return false;
        // The names lie in one parsed buffer, so their pointer difference is a distance in it. In
        // <a id="7"/> the root name is at 1 and id lies 2 further on, giving 3. For an element, 1
        // is taken off to point at the bracket: a gives 0. Positions count bytes of pugixml's
        // UTF-8 buffer, which is not the byte position in a UTF-16 source.
        at = m_ref.IsAttribute() ? at + (m_ref.attribute.name() - root.name())
                                 : m_ref.node.offset_debug() - (m_ref.node.type() == pugi::node_element ? 1 : 0);
        // An unknown position is negative and gives false, with *offset left untouched.
        return at >= 0 && (*offset = static_cast<size_t>(at), true);
    }

protected:
    NodeRef Ref() const override { return m_ref; }
    const Tree& GetTree() const override { return m_tree; }
    Document* Owner() const override { return m_doc.Get(); }

private:
    bool IsElement() const { return !m_ref.IsAttribute() && m_ref.node.type() == pugi::node_element; }

    hs::ComPtr<Document> m_doc;
    Tree m_tree;
    NodeRef m_ref;
};

HRESULT ElementsByTagName(Document* doc, const Tree& tree, pugi::xml_node from, BSTR tagName, IXMLDOMNodeList** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const std::string name = BstrToUtf8(tagName);
    std::vector<NodeRef> items;
    // traverse calls for_each for each descendant in document order, but not for the starting
    // node. Returning true keeps the walk going.
    struct Walker : pugi::xml_tree_walker {
        const std::string* name;
        std::vector<NodeRef>* items;
        bool for_each(pugi::xml_node& n) override {
            // Compares the full name, prefix included and case-sensitive; * matches every element.
            if (n.type() == pugi::node_element && (*name == "*" || *name == n.name())) items->push_back({n, {}});
            return true;
        }
    } walker;
    walker.name = &name;
    walker.items = &items;
    from.traverse(walker);
    return MakeNodeList(doc, tree, std::move(items), out);
}

HRESULT Node::getElementsByTagName(BSTR tagName, IXMLDOMNodeList** result) {
    // An attribute is passed as a null node, which has no descendants, so the result is an empty
    // list and not the matches below its element.
    return ElementsByTagName(m_doc.Get(), m_tree, m_ref.IsAttribute() ? pugi::xml_node() : m_ref.node, tagName, result);
}

// ---- Lists ---------------------------------------------------------------

// What a node list and an attribute collection share: the cursor nextNode
// walks, and no enumerator object.
template <class Interface>
class CollectionBase : public DispatchBase<Interface> {
public:
    HRESULT reset() override {
        // The cursor belongs to nextNode alone; get_item neither reads nor moves it.
        m_cursor = 0;
        return S_OK;
    }
    HRESULT get__newEnum(IUnknown** enumerator) override {
        if (enumerator) *enumerator = nullptr;
        return E_NOTIMPL;
    }

protected:
    size_t Cursor() const { return m_cursor; }
    void Advance() { ++m_cursor; }

private:
    size_t m_cursor = 0;
};

class NodeList final : public hs::ComObject<NodeList, CollectionBase<IXMLDOMNodeList>> {
public:
    NodeList(Document* doc, Tree tree, std::vector<NodeRef> items)
        : m_doc(hs::ComPtr<Document>::Retain(doc)), m_tree(std::move(tree)), m_items(std::move(items)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return hs::FindInterface(riid, ppv, {{IID_IUnknown, this}, {IID_IDispatch, this}, {IID_IXMLDOMNodeList, this}});
    }

    HRESULT get_item(LONG index, IXMLDOMNode** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        // Indexes count from 0. One outside the list is not an error: it gives S_FALSE and null,
        // so a caller can loop until that answer.
        if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return S_FALSE;
        return MakeNode(m_doc.Get(), m_tree, m_items[static_cast<size_t>(index)], item);
    }
    HRESULT get_length(LONG* length) override {
        if (!length) return E_POINTER;
        *length = static_cast<LONG>(m_items.size());
        return S_OK;
    }
    HRESULT nextNode(IXMLDOMNode** next) override {
        if (!next) return E_POINTER;
        *next = nullptr;
        if (Cursor() >= m_items.size()) return S_FALSE;
        const NodeRef& item = m_items[Cursor()];
        // Advanced before the node is made, so a failed allocation skips this item on the next
        // call instead of offering it again.
        Advance();
        return MakeNode(m_doc.Get(), m_tree, item, next);
    }

private:
    hs::ComPtr<Document> m_doc;
    Tree m_tree;
    std::vector<NodeRef> m_items;
};

class AttributeMap final : public hs::ComObject<AttributeMap, CollectionBase<IXMLDOMNamedNodeMap>> {
public:
    // Keeps the element and no copy of its attributes. Lookups walk the live attribute list, which
    // stays the same because the tree is not edited.
    AttributeMap(Document* doc, Tree tree, pugi::xml_node element)
        : m_doc(hs::ComPtr<Document>::Retain(doc)), m_tree(std::move(tree)), m_element(element) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return hs::FindInterface(riid, ppv,
                                 {{IID_IUnknown, this}, {IID_IDispatch, this}, {IID_IXMLDOMNamedNodeMap, this}});
    }

    HRESULT getNamedItem(BSTR name, IXMLDOMNode** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        const std::string wanted = BstrToUtf8(name);
        // An exact, case-sensitive match on the full name; the first one wins if the source
        // repeats an attribute.
        for (pugi::xml_attribute a : m_element.attributes())
            if (wanted == a.name()) return MakeNode(m_doc.Get(), m_tree, {m_element, a}, item);
        return S_FALSE;
    }
    HRESULT setNamedItem(IXMLDOMNode*, IXMLDOMNode** nameItem) override {
        if (nameItem) *nameItem = nullptr;
        return E_NOTIMPL;
    }
    HRESULT removeNamedItem(BSTR, IXMLDOMNode** namedItem) override {
        if (namedItem) *namedItem = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_item(LONG index, IXMLDOMNode** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        pugi::xml_attribute a = At(index);
        return a ? MakeNode(m_doc.Get(), m_tree, {m_element, a}, item) : S_FALSE;
    }
    HRESULT get_length(LONG* length) override {
        if (!length) return E_POINTER;
        // Counted by walking, as pugixml keeps attributes in a linked list without a stored
        // length.
        LONG n = 0;
        for (pugi::xml_attribute a : m_element.attributes()) {
            (void)a;
            ++n;
        }
        *length = n;
        return S_OK;
    }
    HRESULT getQualifiedItem(BSTR baseName, BSTR namespaceURI, IXMLDOMNode** item) override {
        // No attribute has a namespace URI here, so a non-empty one can match nothing. With a null
        // or empty one this is getNamedItem, and a prefixed attribute must be asked for by its
        // full name.
        if (SysStringLen(namespaceURI) != 0) {
            if (item) *item = nullptr;
            return S_FALSE;
        }
        return getNamedItem(baseName, item);
    }
    HRESULT removeQualifiedItem(BSTR, BSTR, IXMLDOMNode** item) override {
        if (item) *item = nullptr;
        return E_NOTIMPL;
    }
    HRESULT nextNode(IXMLDOMNode** next) override {
        if (!next) return E_POINTER;
        *next = nullptr;
        // Each step walks from the first attribute again, which is a small cost at the usual
        // length of an attribute list. The cursor stays put once the end is reached, so further
        // calls keep giving S_FALSE.
        pugi::xml_attribute a = At(static_cast<LONG>(Cursor()));
        if (!a) return S_FALSE;
        Advance();
        return MakeNode(m_doc.Get(), m_tree, {m_element, a}, next);
    }

private:
    // Counts the index down while walking: for 2 it passes two attributes and returns the third.
    // Past the end, or for a negative index, the result is an empty handle that tests false.
    pugi::xml_attribute At(LONG index) const {
        if (index < 0) return {};
        for (pugi::xml_attribute a : m_element.attributes())
            if (index-- == 0) return a;
        return {};
    }

    hs::ComPtr<Document> m_doc;
    Tree m_tree;
    pugi::xml_node m_element;
};

HRESULT MakeNode(Document* doc, const Tree& tree, const NodeRef& ref, IXMLDOMNode** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Every call makes a new object, so two requests for the same node give different pointers,
    // and comparing them does not tell whether the nodes are the same. There is no AddRef here:
    // the reference the object starts with passes to the caller.
    Node* n = new (std::nothrow) Node(doc, tree, ref);
    if (!n) return E_OUTOFMEMORY;
    *out = static_cast<IXMLDOMElement*>(n);
    return S_OK;
}

HRESULT MakeNodeList(Document* doc, const Tree& tree, std::vector<NodeRef> items, IXMLDOMNodeList** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) NodeList(doc, tree, std::move(items));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT MakeAttributeMap(Document* doc, const Tree& tree, pugi::xml_node element, IXMLDOMNamedNodeMap** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) AttributeMap(doc, tree, element);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT Document::get_documentElement(IXMLDOMElement** element) {
    if (!element) return E_POINTER;
    *element = nullptr;
    // Skips comments and processing instructions before the top element. It is null while nothing
    // has been loaded or after a failed load.
    pugi::xml_node root = m_tree->document_element();
    if (!root) return S_FALSE;
    hs::ComPtr<Node> node(new (std::nothrow) Node(this, m_tree, {root, {}}));
    if (!node) return E_OUTOFMEMORY;
    *element = node.Detach();
    return S_OK;
}

IXMLDOMNode* DocumentAsNode(Document* doc) { return doc->AsNode(); }
HRESULT DocumentAsInterface(Document* doc, IXMLDOMDocument** out) {
    return doc->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(out));
}

}  // namespace

namespace hs {
HRESULT CreateDOMDocument(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Aggregation is refused because the object answers IUnknown itself and would not defer to an
    // outer one.
    if (outer) return CLASS_E_NOAGGREGATION;
    hs::ComPtr<Document> doc(new (std::nothrow) Document());
    if (!doc) return E_OUTOFMEMORY;
    // The query adds the caller's reference and the local pointer then drops its own. If the
    // interface is not supported, that drop frees the document.
    return doc->QueryInterface(riid, ppv);
}

bool GetXmlSourceOffset(IXMLDOMNode* node, size_t* offset) {
    hs::ComPtr<Node> own;
    // The document object does not answer the private identifier, so asking for its position gives
    // false, as does a node of another implementation. The null tests come first because the query
    // is made through the node. The reference obtained is released by the local pointer.
    return node && offset && node->QueryInterface(kIID_OwnNode, own.OutVoid()) == S_OK && own->SourceOffset(offset);
}
}  // namespace hs

namespace {
// The class is built into the platform: CoCreateInstance finds it without
// any registration in the registry.
const bool kDomDocumentRegistered = hs::RegisterBuiltinClass(CLSID_DOMDocument, hs::CreateDOMDocument);
}  // namespace
