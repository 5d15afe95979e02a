#include "platform/xml/xml_dom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/wide_string.h"
#include "tests/support/test_env.h"

namespace {

// Owns one reference; enough for these tests.
template <class T>
class Ptr {
public:
    Ptr() = default;
    ~Ptr() { Reset(); }
    Ptr(const Ptr&) = delete;
    Ptr& operator=(const Ptr&) = delete;
    T** operator&() {
        Reset();
        return &m_p;
    }
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void Reset() {
        if (m_p) m_p->Release();
        m_p = nullptr;
    }

private:
    T* m_p = nullptr;
};

class Bstr {
public:
    explicit Bstr(const std::u16string& s) : m_b(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    explicit Bstr(const char* utf8) : Bstr(hs::ToUtf16(utf8)) {}
    ~Bstr() { SysFreeString(m_b); }
    operator BSTR() const { return m_b; }

private:
    BSTR m_b;
};

std::string Take(BSTR b) {
    std::string s = hs::ToUtf8(std::u16string_view(b ? b : u"", SysStringLen(b)));
    SysFreeString(b);
    return s;
}

HRESULT NewDocument(IXMLDOMDocument** doc) {
    return hs::CreateDOMDocument(nullptr, IID_IXMLDOMDocument, reinterpret_cast<void**>(doc));
}

HRESULT LoadText(IXMLDOMDocument* doc, const char* utf8) {
    VARIANT_BOOL ok = VARIANT_TRUE;
    HRESULT hr = doc->loadXML(Bstr(utf8), &ok);
    EXPECT_EQ(ok, hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE);
    return hr;
}

std::string NameOf(IXMLDOMNode* n) {
    BSTR b = nullptr;
    EXPECT_EQ(n->get_nodeName(&b), S_OK);
    return Take(b);
}

std::string XmlOf(IXMLDOMNode* n) {
    BSTR b = nullptr;
    EXPECT_EQ(n->get_xml(&b), S_OK);
    return Take(b);
}

std::string ValueOf(IXMLDOMNode* n) {
    VARIANT v;
    EXPECT_EQ(n->get_nodeValue(&v), S_OK);
    EXPECT_EQ(v.vt, VT_BSTR);
    std::string s = hs::ToUtf8(std::u16string_view(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)));
    VariantClear(&v);
    return s;
}

// Kind and name of every node a list gives through nextNode.
std::vector<std::string> Walk(IXMLDOMNodeList* list) {
    std::vector<std::string> out;
    for (;;) {
        Ptr<IXMLDOMNode> n;
        HRESULT hr = list->nextNode(&n);
        if (hr != S_OK) {
            EXPECT_EQ(hr, S_FALSE);
            EXPECT_FALSE(n);
            break;
        }
        DOMNodeType type;
        EXPECT_EQ(n->get_nodeType(&type), S_OK);
        out.push_back(std::to_string(type) + ":" + NameOf(n.get()));
    }
    return out;
}

class XmlDom : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(NewDocument(&doc), S_OK); }

    void Load(const char* text) {
        ASSERT_EQ(LoadText(doc.get(), text), S_OK) << text;
        ASSERT_EQ(doc->get_documentElement(&root), S_OK);
    }

    Ptr<IXMLDOMDocument> doc;
    Ptr<IXMLDOMElement> root;
};

constexpr const char* kLayout =
    "<home bgcolor=\"#FFFFFF\">\n"
    "  <scheme><color name=\"a\" value=\"#010203\"/><color name=\"b\"/></scheme>\n"
    "  <default font-size=\"12\"/>\n"
    "  <plugin clsid=\"{X}\" height=\"40\">\n"
    "    <format state=\"selected\"/>\n"
    "    <!-- a comment -->\n"
    "    <label>Tasks: <pending/> &amp; more</label>\n"
    "    <format/>\n"
    "    <analogueclock><minutehand length=\"0.8\"/></analogueclock>\n"
    "  </plugin>\n"
    "</home>\n";

TEST_F(XmlDom, SelectsChildrenByThePathsTheLayoutUses) {
    Load(kLayout);
    EXPECT_EQ(NameOf(root.get()), "home");

    Ptr<IXMLDOMNode> plugin, scheme, analogue, minute, none;
    ASSERT_EQ(root->selectSingleNode(Bstr("plugin"), &plugin), S_OK);
    ASSERT_EQ(root->selectSingleNode(Bstr("scheme"), &scheme), S_OK);
    EXPECT_EQ(root->selectSingleNode(Bstr("missing"), &none), S_FALSE);
    EXPECT_FALSE(none);

    Ptr<IXMLDOMNodeList> formats;
    ASSERT_EQ(plugin->selectNodes(Bstr("./format"), &formats), S_OK);
    LONG length = 0;
    ASSERT_EQ(formats->get_length(&length), S_OK);
    EXPECT_EQ(length, 2);
    Ptr<IXMLDOMNode> first, past;
    ASSERT_EQ(formats->get_item(0, &first), S_OK);
    EXPECT_EQ(XmlOf(first.get()), "<format state=\"selected\"/>");
    EXPECT_EQ(formats->get_item(2, &past), S_FALSE);
    EXPECT_EQ(formats->get_item(-1, &past), S_FALSE);

    Ptr<IXMLDOMNodeList> colors;
    ASSERT_EQ(scheme->selectNodes(Bstr("color"), &colors), S_OK);
    EXPECT_EQ(Walk(colors.get()), (std::vector<std::string>{"1:color", "1:color"}));
    Ptr<IXMLDOMNodeList> empty;
    ASSERT_EQ(scheme->selectNodes(Bstr("nothing"), &empty), S_OK) << "no match is an empty list";
    EXPECT_EQ(empty->get_length(&length), S_OK);
    EXPECT_EQ(length, 0);

    // The trailing blank is XPath whitespace, not part of the name.
    ASSERT_EQ(plugin->selectSingleNode(Bstr("analogueclock"), &analogue), S_OK);
    ASSERT_EQ(analogue->selectSingleNode(Bstr("minutehand "), &minute), S_OK);
    EXPECT_EQ(NameOf(minute.get()), "minutehand");

    Ptr<IXMLDOMNode> bad;
    EXPECT_EQ(root->selectSingleNode(Bstr("]["), &bad), E_FAIL);
    EXPECT_EQ(root->selectSingleNode(Bstr("1+1"), &bad), E_FAIL) << "not a node set";
    EXPECT_FALSE(bad);
}

TEST_F(XmlDom, ChildNodesSkipBlankTextButKeepCommentsAndText) {
    Load(kLayout);
    Ptr<IXMLDOMNode> plugin, label;
    ASSERT_EQ(root->selectSingleNode(Bstr("plugin"), &plugin), S_OK);
    Ptr<IXMLDOMNodeList> children;
    ASSERT_EQ(plugin->selectNodes(Bstr("./node()"), &children), S_OK);
    EXPECT_EQ(Walk(children.get()), (std::vector<std::string>{"1:format", "8:#comment", "1:label", "1:format",
                                                              "1:analogueclock"}));
    EXPECT_EQ(children->reset(), S_OK);
    EXPECT_EQ(Walk(children.get()).size(), 5u);

    ASSERT_EQ(plugin->selectSingleNode(Bstr("label"), &label), S_OK);
    Ptr<IXMLDOMNodeList> items;
    ASSERT_EQ(label->selectNodes(Bstr("./node()"), &items), S_OK);
    EXPECT_EQ(Walk(items.get()), (std::vector<std::string>{"3:#text", "1:pending", "3:#text"}));
    Ptr<IXMLDOMNode> text, last, comment;
    ASSERT_EQ(items->get_item(0, &text), S_OK);
    EXPECT_EQ(ValueOf(text.get()), "Tasks: ");
    ASSERT_EQ(items->get_item(2, &last), S_OK);
    EXPECT_EQ(ValueOf(last.get()), " & more") << "entities are decoded";
    ASSERT_EQ(plugin->selectSingleNode(Bstr("comment()"), &comment), S_OK);
    EXPECT_EQ(ValueOf(comment.get()), " a comment ");

    VARIANT v;
    EXPECT_EQ(label->get_nodeValue(&v), S_FALSE) << "an element has no value";
    EXPECT_EQ(v.vt, VT_NULL);
    Ptr<IXMLDOMElement> asElement;
    EXPECT_EQ(text->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&asElement)), E_NOINTERFACE);
    EXPECT_EQ(label->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&asElement)), S_OK);
}

TEST_F(XmlDom, AttributesByExactName) {
    Load("<e Size=\"1\" size=\" 12 \" q='a&quot;b&lt;c'/>");
    Ptr<IXMLDOMNamedNodeMap> attrs;
    ASSERT_EQ(root->get_attributes(&attrs), S_OK);
    Ptr<IXMLDOMNode> size, upper, missing, q;
    ASSERT_EQ(attrs->getNamedItem(Bstr("size"), &size), S_OK);
    EXPECT_EQ(ValueOf(size.get()), " 12 ");
    ASSERT_EQ(attrs->getNamedItem(Bstr("Size"), &upper), S_OK);
    EXPECT_EQ(ValueOf(upper.get()), "1");
    EXPECT_EQ(attrs->getNamedItem(Bstr("SIZE"), &missing), S_FALSE);
    EXPECT_FALSE(missing);
    ASSERT_EQ(attrs->getNamedItem(Bstr("q"), &q), S_OK);
    EXPECT_EQ(ValueOf(q.get()), "a\"b<c");
    DOMNodeType type;
    EXPECT_EQ(q->get_nodeType(&type), S_OK);
    EXPECT_EQ(type, NODE_ATTRIBUTE);
    LONG n = 0;
    EXPECT_EQ(attrs->get_length(&n), S_OK);
    EXPECT_EQ(n, 3);

    // A text node has no attribute collection.
    Load("<e>t</e>");
    Ptr<IXMLDOMNode> text;
    ASSERT_EQ(root->get_firstChild(&text), S_OK);
    Ptr<IXMLDOMNamedNodeMap> none;
    EXPECT_EQ(text->get_attributes(&none), S_FALSE);
    EXPECT_FALSE(none);
}

TEST_F(XmlDom, XmlTextParsesAgainToTheSameElement) {
    const char* texts[] = {
        "<plugin clsid=\"{A}\" a=\"x &amp; &lt;y&gt; &quot;z&quot; 'w'\"><label>1 &lt; 2 &amp; 3<b/></label></plugin>",
        "<t>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 <![CDATA[<raw>]]></t>",
        "<a><!--c--><?pi data?><b x=\"1\">text</b></a>",
        "<a b=\"x&#10;y&#9;z&#13;w\">t&#13;u</a>",
    };
    for (const char* text : texts) {
        Load(text);
        const std::string once = XmlOf(root.get());
        Ptr<IXMLDOMDocument> again;
        ASSERT_EQ(NewDocument(&again), S_OK);
        ASSERT_EQ(LoadText(again.get(), once.c_str()), S_OK) << once;
        Ptr<IXMLDOMElement> root2;
        ASSERT_EQ(again->get_documentElement(&root2), S_OK);
        EXPECT_EQ(XmlOf(root2.get()), once);
        EXPECT_EQ(once.find('\n'), std::string::npos) << "no indentation added";
    }
    Load("<a x=\"1\"/>");
    EXPECT_EQ(XmlOf(root.get()), "<a x=\"1\"/>");
}

TEST_F(XmlDom, ParentsLeadBackToTheDocument) {
    Load(kLayout);
    Ptr<IXMLDOMNode> def, parent, scheme, top, none;
    ASSERT_EQ(root->selectSingleNode(Bstr("default"), &def), S_OK);
    ASSERT_EQ(def->get_parentNode(&parent), S_OK);
    EXPECT_EQ(NameOf(parent.get()), "home");
    ASSERT_EQ(parent->selectSingleNode(Bstr("scheme"), &scheme), S_OK);
    ASSERT_EQ(root->get_parentNode(&top), S_OK);
    DOMNodeType type;
    EXPECT_EQ(top->get_nodeType(&type), S_OK);
    EXPECT_EQ(type, NODE_DOCUMENT);
    EXPECT_EQ(top->get_parentNode(&none), S_FALSE);
    EXPECT_FALSE(none);
}

TEST_F(XmlDom, NodesOutliveTheDocumentAndItsReload) {
    Load(kLayout);
    Ptr<IXMLDOMNode> plugin;
    ASSERT_EQ(root->selectSingleNode(Bstr("plugin"), &plugin), S_OK);
    root.Reset();
    ASSERT_EQ(LoadText(doc.get(), "<other/>"), S_OK);  // the old tree must stay for plugin
    doc.Reset();
    Ptr<IXMLDOMNamedNodeMap> attrs;
    ASSERT_EQ(plugin->get_attributes(&attrs), S_OK);
    plugin.Reset();
    Ptr<IXMLDOMNode> height;
    ASSERT_EQ(attrs->getNamedItem(Bstr("height"), &height), S_OK);
    EXPECT_EQ(ValueOf(height.get()), "40");
}

TEST_F(XmlDom, TextThatDoesNotParseGivesSFalseAndAnEmptyDocument) {
    const char* bad[] = {"", "   ", "plain text", "<a>", "<a></b>", "<a x=1/>", "<a/><b/>", "<a/>tail", "<a></a>x<"};
    for (const char* text : bad) {
        Load("<good/>");
        EXPECT_EQ(LoadText(doc.get(), text), S_FALSE) << "'" << text << "'";
        Ptr<IXMLDOMElement> none;
        EXPECT_EQ(doc->get_documentElement(&none), S_FALSE) << text;
        EXPECT_FALSE(none);
    }
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(doc->loadXML(nullptr, &ok), S_FALSE);
    EXPECT_EQ(ok, VARIANT_FALSE);
}

HRESULT LoadFile(IXMLDOMDocument* doc, const std::u16string& path) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
    VARIANT_BOOL ok = VARIANT_FALSE;
    HRESULT hr = doc->load(v, &ok);
    EXPECT_EQ(ok, hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE);
    VariantClear(&v);
    return hr;
}

TEST_F(XmlDom, LoadsFilesInUtf8AndUtf16) {
    const std::string dir = hs_test::MakeTempDir("xmlfiles");
    const std::u16string body = u"<scheme><color name=\"\u00e9\"/></scheme>";
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    for (char16_t c : body) {
        le.push_back(static_cast<char>(c & 0xFF));
        le.push_back(static_cast<char>(c >> 8));
        be.push_back(static_cast<char>(c >> 8));
        be.push_back(static_cast<char>(c & 0xFF));
    }
    const std::string files[] = {
        hs_test::WriteFile(dir + "/plain.xml", "<?xml version=\"1.0\"?>\n" + hs::ToUtf8(body)),
        hs_test::WriteFile(dir + "/bom8.xml", "\xEF\xBB\xBF" + hs::ToUtf8(body)),
        hs_test::WriteFile(dir + "/le.xml", le),
        hs_test::WriteFile(dir + "/be.xml", be),
    };
    for (const std::string& f : files) {
        ASSERT_EQ(LoadFile(doc.get(), hs::ToUtf16(f)), S_OK) << f;
        ASSERT_EQ(doc->get_documentElement(&root), S_OK);
        EXPECT_EQ(XmlOf(root.get()), "<scheme><color name=\"\xC3\xA9\"/></scheme>") << f;
    }

    // Backslashes are folder separators.
    std::u16string backslashed = hs::ToUtf16(files[0]);
    for (char16_t& c : backslashed)
        if (c == u'/') c = u'\\';
    EXPECT_EQ(LoadFile(doc.get(), backslashed), S_OK);

    EXPECT_EQ(LoadFile(doc.get(), hs::ToUtf16(dir + "/missing.xml")), S_FALSE);
    hs_test::WriteFile(dir + "/broken.xml", "<scheme>");
    EXPECT_EQ(LoadFile(doc.get(), hs::ToUtf16(dir + "/broken.xml")), S_FALSE);
    EXPECT_EQ(LoadFile(doc.get(), u"http://127.0.0.1:9/remote.xml"), S_FALSE) << "never fetched";

    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    VARIANT_BOOL ok;
    EXPECT_EQ(doc->load(number, &ok), E_INVALIDARG);
}

// Document types are skipped, never processed: neither an external entity
// (a local file here) nor an internal one is expanded, and nothing beyond
// the given bytes is read.
TEST_F(XmlDom, NoDocumentTypeProcessingNoExternalEntities) {
    const std::string dir = hs_test::MakeTempDir("xxe");
    const std::string secret = hs_test::WriteFile(dir + "/secret.txt", "SECRET-CONTENT");
    const std::string text = "<!DOCTYPE r [\n<!ENTITY ext SYSTEM \"file://" + secret +
                             "\">\n<!ENTITY big \"BIGBIGBIG\">\n<!ENTITY dtd SYSTEM \"http://127.0.0.1:9/x.dtd\">\n]>"
                             "<r a=\"&big;\">&ext;&big;</r>";
    for (int viaFile = 0; viaFile < 2; ++viaFile) {
        if (viaFile) {
            const std::string path = hs_test::WriteFile(dir + "/doc.xml", text);
            ASSERT_EQ(LoadFile(doc.get(), hs::ToUtf16(path)), S_OK);
            ASSERT_EQ(doc->get_documentElement(&root), S_OK);
        } else {
            Load(text.c_str());
        }
        BSTR all = nullptr;
        ASSERT_EQ(doc->get_xml(&all), S_OK);
        const std::string xml = Take(all);
        EXPECT_EQ(xml.find("SECRET"), std::string::npos) << xml;
        EXPECT_EQ(xml.find("BIGBIGBIG"), std::string::npos) << xml;
        VARIANT_BOOL resolve = VARIANT_TRUE;
        EXPECT_EQ(doc->get_resolveExternals(&resolve), S_OK);
        EXPECT_EQ(resolve, VARIANT_FALSE);
    }
}

TEST_F(XmlDom, AnswersObjectSafetyAndRefusesOtherInterfaces) {
    Ptr<IObjectSafety> safety;
    ASSERT_EQ(doc->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&safety)), S_OK);
    DWORD supported = 0, enabled = 0;
    ASSERT_EQ(safety->GetInterfaceSafetyOptions(IID_IXMLDOMDocument, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, DWORD(INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA));
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IXMLDOMDocument, supported, 0), S_OK);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IXMLDOMDocument, supported, INTERFACESAFE_FOR_UNTRUSTED_DATA), S_OK);
    ASSERT_EQ(safety->GetInterfaceSafetyOptions(IID_IXMLDOMDocument, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, DWORD(INTERFACESAFE_FOR_UNTRUSTED_DATA));
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IXMLDOMDocument, 0x100, 0x100), E_FAIL);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IStream, &supported, &enabled), E_NOINTERFACE);

    EXPECT_EQ(doc->put_async(VARIANT_FALSE), S_OK);
    VARIANT_BOOL async = VARIANT_TRUE;
    EXPECT_EQ(doc->get_async(&async), S_OK);
    EXPECT_EQ(async, VARIANT_FALSE);

    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(doc->QueryInterface(IID_IStream, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    Ptr<IXMLDOMDocument> viaNode;
    EXPECT_EQ(hs::CreateDOMDocument(nullptr, IID_IXMLDOMNode, reinterpret_cast<void**>(&viaNode)), S_OK);
    Ptr<IXMLDOMDocument> aggregated;
    EXPECT_EQ(hs::CreateDOMDocument(viaNode.get(), IID_IXMLDOMDocument, reinterpret_cast<void**>(&aggregated)),
              CLASS_E_NOAGGREGATION);
}

}  // namespace

namespace {
TEST(XmlDomClass, IsBuiltIntoTheComRuntime) {
    IXMLDOMDocument* doc = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                               IID_IXMLDOMDocument, reinterpret_cast<void**>(&doc)),
              S_OK);
    ASSERT_NE(doc, nullptr);
    VARIANT_BOOL ok = VARIANT_FALSE;
    BSTR text = SysAllocString(u"<a/>");
    EXPECT_EQ(doc->loadXML(text, &ok), S_OK);
    SysFreeString(text);
    doc->Release();
}
}  // namespace
