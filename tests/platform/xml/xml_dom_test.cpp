/*
 * Checks the DOM behind hs::CreateDOMDocument purely through its COM interfaces. Most tests take a
 * fresh document from the fixture, load XML text or a file into it, reach nodes by path, list or
 * attribute map, and compare results as UTF-8 strings made by the helpers at the top. HRESULTs are
 * checked as closely as data: S_FALSE with a null pointer means "nothing there", while malformed
 * queries and wrong argument types must give real error codes. The last test makes the document
 * through CoCreateInstance instead.
 */
#include "platform/xml/xml_dom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/wide_string.h"
#include "platform/com/com_ptr.h"
#include "tests/support/test_env.h"

namespace {

// Used as BstrOf("x").Get() in a call's arguments: the temporary owner lives until the full
// expression ends, so the string stays valid for that call, but the raw pointer must not be kept
// beyond it.
hs::BstrPtr BstrOf(const char* utf8) {
    const std::u16string text = hs::ToUtf16(utf8);
    return hs::BstrPtr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

// The length comes from SysStringLen, not from a terminator, so embedded nulls survive. It is 0
// for a null BSTR, which therefore reads as an empty string.
std::string Utf8Of(const hs::BstrPtr& b) {
    return hs::ToUtf8(std::u16string_view(b ? b.Get() : u"", SysStringLen(b.Get())));
}

HRESULT NewDocument(IXMLDOMDocument** doc) {
    return hs::CreateDOMDocument(nullptr, IID_IXMLDOMDocument, reinterpret_cast<void**>(doc));
}

// The flag starts at VARIANT_TRUE so that a load which does not succeed has to write VARIANT_FALSE
// itself. Flag and HRESULT must agree: true goes with S_OK and with no other code. The caller
// judges the returned HRESULT.
HRESULT LoadText(IXMLDOMDocument* doc, const char* utf8) {
    VARIANT_BOOL ok = VARIANT_TRUE;
    HRESULT hr = doc->loadXML(BstrOf(utf8).Get(), &ok);
    EXPECT_EQ(ok, hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE);
    return hr;
}

std::string NameOf(IXMLDOMNode* n) {
    hs::BstrPtr b;
    EXPECT_EQ(n->get_nodeName(b.Out()), S_OK);
    return Utf8Of(b);
}

std::string XmlOf(IXMLDOMNode* n) {
    hs::BstrPtr b;
    EXPECT_EQ(n->get_xml(b.Out()), S_OK);
    return Utf8Of(b);
}

std::string ValueOf(IXMLDOMNode* n) {
    VARIANT v;
    EXPECT_EQ(n->get_nodeValue(&v), S_OK);
    EXPECT_EQ(v.vt, VT_BSTR);
    // The text is copied into a std::string first, because VariantClear frees the BSTR it comes
    // from.
    std::string s = hs::ToUtf8(std::u16string_view(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)));
    VariantClear(&v);
    return s;
}

// Kind and name of every node a list gives through nextNode.
std::vector<std::string> Walk(IXMLDOMNodeList* list) {
    std::vector<std::string> out;
    for (;;) {
        hs::ComPtr<IXMLDOMNode> n;
        HRESULT hr = list->nextNode(n.Out());
        // The end of a list is S_FALSE with a null node. Another code is recorded as a failure but
        // still ends the loop, so a broken list cannot keep the test running forever.
        if (hr != S_OK) {
            EXPECT_EQ(hr, S_FALSE);
            EXPECT_FALSE(n);
            break;
        }
        DOMNodeType type;
        EXPECT_EQ(n->get_nodeType(&type), S_OK);
        // The number is the DOMNodeType value: an element named color gives "1:color", a comment
        // "8:#comment" and a text "3:#text". The walk moves the list's own cursor, so a second
        // walk needs reset() first.
        out.push_back(std::to_string(type) + ":" + NameOf(n.Get()));
    }
    return out;
}

class XmlDom : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so tests may use doc without
    // checking it.
    void SetUp() override { ASSERT_EQ(NewDocument(doc.Out()), S_OK); }

    // May be called repeatedly in one test; root then refers to the newest tree. The ASSERTs leave
    // only this helper, not the test that called it.
    void Load(const char* text) {
        ASSERT_EQ(LoadText(doc.Get(), text), S_OK) << text;
        ASSERT_EQ(doc->get_documentElement(root.Out()), S_OK);
    }

    hs::ComPtr<IXMLDOMDocument> doc;
    hs::ComPtr<IXMLDOMElement> root;
};

// Tests count on the details of this text: blanks between elements, two format children of which
// only the first has an attribute, a comment among elements, and a label that mixes text, an
// element and an entity. Changing it changes expected lists and counts below.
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

// Relative paths start at the node they are called on, so the test first fetches plugin and scheme
// and then queries below each of them.
TEST_F(XmlDom, SelectsChildrenByThePathsTheLayoutUses) {
    Load(kLayout);
    EXPECT_EQ(NameOf(root.Get()), "home");

    hs::ComPtr<IXMLDOMNode> plugin, scheme, analogue, minute, none;
    ASSERT_EQ(root->selectSingleNode(BstrOf("plugin").Get(), plugin.Out()), S_OK);
    ASSERT_EQ(root->selectSingleNode(BstrOf("scheme").Get(), scheme.Out()), S_OK);
    // A single-node query without a match answers S_FALSE and leaves the pointer null, unlike
    // selectNodes, which answers S_OK with a list of length 0.
    EXPECT_EQ(root->selectSingleNode(BstrOf("missing").Get(), none.Out()), S_FALSE);
    EXPECT_FALSE(none);

    hs::ComPtr<IXMLDOMNodeList> formats;
    ASSERT_EQ(plugin->selectNodes(BstrOf("./format").Get(), formats.Out()), S_OK);
    LONG length = 0;
    ASSERT_EQ(formats->get_length(&length), S_OK);
    EXPECT_EQ(length, 2);
    hs::ComPtr<IXMLDOMNode> first, past;
    ASSERT_EQ(formats->get_item(0, first.Out()), S_OK);
    EXPECT_EQ(XmlOf(first.Get()), "<format state=\"selected\"/>");
    // With two matches the valid indexes are 0 and 1. One past the end and a negative index both
    // count as "no such item", S_FALSE, and not as an error.
    EXPECT_EQ(formats->get_item(2, past.Out()), S_FALSE);
    EXPECT_EQ(formats->get_item(-1, past.Out()), S_FALSE);

    hs::ComPtr<IXMLDOMNodeList> colors;
    ASSERT_EQ(scheme->selectNodes(BstrOf("color").Get(), colors.Out()), S_OK);
    EXPECT_EQ(Walk(colors.Get()), (std::vector<std::string>{"1:color", "1:color"}));
    hs::ComPtr<IXMLDOMNodeList> empty;
    ASSERT_EQ(scheme->selectNodes(BstrOf("nothing").Get(), empty.Out()), S_OK) << "no match is an empty list";
    EXPECT_EQ(empty->get_length(&length), S_OK);
    EXPECT_EQ(length, 0);

    // The trailing blank is XPath whitespace, not part of the name.
    ASSERT_EQ(plugin->selectSingleNode(BstrOf("analogueclock").Get(), analogue.Out()), S_OK);
    ASSERT_EQ(analogue->selectSingleNode(BstrOf("minutehand ").Get(), minute.Out()), S_OK);
    EXPECT_EQ(NameOf(minute.Get()), "minutehand");

    hs::ComPtr<IXMLDOMNode> bad;
    // Two different failures share E_FAIL: "][" is no XPath at all, while "1+1" is valid XPath
    // that yields a number instead of nodes.
    EXPECT_EQ(root->selectSingleNode(BstrOf("][").Get(), bad.Out()), E_FAIL);
    EXPECT_EQ(root->selectSingleNode(BstrOf("1+1").Get(), bad.Out()), E_FAIL) << "not a node set";
    EXPECT_FALSE(bad);
}

TEST_F(XmlDom, ChildNodesSkipBlankTextButKeepCommentsAndText) {
    Load(kLayout);
    hs::ComPtr<IXMLDOMNode> plugin, label;
    ASSERT_EQ(root->selectSingleNode(BstrOf("plugin").Get(), plugin.Out()), S_OK);
    hs::ComPtr<IXMLDOMNodeList> children;
    ASSERT_EQ(plugin->selectNodes(BstrOf("./node()").Get(), children.Out()), S_OK);
    // The line breaks and indentation between plugin's children would be text nodes of their own
    // if they were kept; exactly these five nodes may appear, in document order.
    EXPECT_EQ(Walk(children.Get()),
              (std::vector<std::string>{"1:format", "8:#comment", "1:label", "1:format", "1:analogueclock"}));
    // The first walk left the cursor at the end, so without the reset the second would find
    // nothing.
    EXPECT_EQ(children->reset(), S_OK);
    EXPECT_EQ(Walk(children.Get()).size(), 5u);

    ASSERT_EQ(plugin->selectSingleNode(BstrOf("label").Get(), label.Out()), S_OK);
    hs::ComPtr<IXMLDOMNodeList> items;
    ASSERT_EQ(label->selectNodes(BstrOf("./node()").Get(), items.Out()), S_OK);
    // Text with visible characters stays, its outer blanks included: the label splits around
    // pending into "Tasks: " and " & more".
    EXPECT_EQ(Walk(items.Get()), (std::vector<std::string>{"3:#text", "1:pending", "3:#text"}));
    hs::ComPtr<IXMLDOMNode> text, last, comment;
    ASSERT_EQ(items->get_item(0, text.Out()), S_OK);
    EXPECT_EQ(ValueOf(text.Get()), "Tasks: ");
    ASSERT_EQ(items->get_item(2, last.Out()), S_OK);
    EXPECT_EQ(ValueOf(last.Get()), " & more") << "entities are decoded";
    ASSERT_EQ(plugin->selectSingleNode(BstrOf("comment()").Get(), comment.Out()), S_OK);
    EXPECT_EQ(ValueOf(comment.Get()), " a comment ");

    VARIANT v;
    // v is not initialised beforehand, so VT_NULL has to be written by the call even though it
    // returns S_FALSE.
    EXPECT_EQ(label->get_nodeValue(&v), S_FALSE) << "an element has no value";
    EXPECT_EQ(v.vt, VT_NULL);
    hs::ComPtr<IXMLDOMElement> asElement;
    // Only element nodes may offer IXMLDOMElement: the text node refuses it, and the label, asked
    // next through the same variable, grants it.
    EXPECT_EQ(text->QueryInterface(IID_IXMLDOMElement, asElement.OutVoid()), E_NOINTERFACE);
    EXPECT_EQ(label->QueryInterface(IID_IXMLDOMElement, asElement.OutVoid()), S_OK);
}

// Size and size differ only in case and must stay two attributes with their own values, while SIZE
// matches neither. Blanks inside a value are kept, and its entities are decoded.
TEST_F(XmlDom, AttributesByExactName) {
    Load("<e Size=\"1\" size=\" 12 \" q='a&quot;b&lt;c'/>");
    hs::ComPtr<IXMLDOMNamedNodeMap> attrs;
    ASSERT_EQ(root->get_attributes(attrs.Out()), S_OK);
    hs::ComPtr<IXMLDOMNode> size, upper, missing, q;
    ASSERT_EQ(attrs->getNamedItem(BstrOf("size").Get(), size.Out()), S_OK);
    EXPECT_EQ(ValueOf(size.Get()), " 12 ");
    ASSERT_EQ(attrs->getNamedItem(BstrOf("Size").Get(), upper.Out()), S_OK);
    EXPECT_EQ(ValueOf(upper.Get()), "1");
    EXPECT_EQ(attrs->getNamedItem(BstrOf("SIZE").Get(), missing.Out()), S_FALSE);
    EXPECT_FALSE(missing);
    ASSERT_EQ(attrs->getNamedItem(BstrOf("q").Get(), q.Out()), S_OK);
    EXPECT_EQ(ValueOf(q.Get()), "a\"b<c");
    DOMNodeType type;
    EXPECT_EQ(q->get_nodeType(&type), S_OK);
    EXPECT_EQ(type, NODE_ATTRIBUTE);
    LONG n = 0;
    EXPECT_EQ(attrs->get_length(&n), S_OK);
    EXPECT_EQ(n, 3);

    // A text node has no attribute collection.
    Load("<e>t</e>");
    hs::ComPtr<IXMLDOMNode> text;
    ASSERT_EQ(root->get_firstChild(text.Out()), S_OK);
    hs::ComPtr<IXMLDOMNamedNodeMap> none;
    EXPECT_EQ(text->get_attributes(none.Out()), S_FALSE);
    EXPECT_FALSE(none);
}

TEST_F(XmlDom, XmlTextParsesAgainToTheSameElement) {
    // The inputs cover escapes, characters of two, three and four UTF-8 bytes, CDATA, comments and
    // processing instructions. The last one needs character references on output: a raw line feed
    // or tab in an attribute would be read back as a space, and a raw carriage return in text as a
    // line feed.
    const char* texts[] = {
        "<plugin clsid=\"{A}\" a=\"x &amp; &lt;y&gt; &quot;z&quot; 'w'\"><label>1 &lt; 2 &amp; 3<b/></label></plugin>",
        "<t>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 <![CDATA[<raw>]]></t>",
        "<a><!--c--><?pi data?><b x=\"1\">text</b></a>",
        "<a b=\"x&#10;y&#9;z&#13;w\">t&#13;u</a>",
    };
    for (const char* text : texts) {
        Load(text);
        const std::string once = XmlOf(root.Get());
        hs::ComPtr<IXMLDOMDocument> again;
        ASSERT_EQ(NewDocument(again.Out()), S_OK);
        ASSERT_EQ(LoadText(again.Get(), once.c_str()), S_OK) << once;
        hs::ComPtr<IXMLDOMElement> root2;
        ASSERT_EQ(again->get_documentElement(root2.Out()), S_OK);
        // Compares the first output with the second, not with the input, since the same element
        // may be written in several ways. Any loss in writing or reading shows up as a difference.
        EXPECT_EQ(XmlOf(root2.Get()), once);
        // This also covers the &#10; in the last input, which must come out as a reference and not
        // as a real line break.
        EXPECT_EQ(once.find('\n'), std::string::npos) << "no indentation added";
    }
    Load("<a x=\"1\"/>");
    EXPECT_EQ(XmlOf(root.Get()), "<a x=\"1\"/>");
}

TEST_F(XmlDom, ParentsLeadBackToTheDocument) {
    Load(kLayout);
    hs::ComPtr<IXMLDOMNode> def, parent, scheme, top, none;
    ASSERT_EQ(root->selectSingleNode(BstrOf("default").Get(), def.Out()), S_OK);
    ASSERT_EQ(def->get_parentNode(parent.Out()), S_OK);
    EXPECT_EQ(NameOf(parent.Get()), "home");
    // The node reached by going up must be fully usable, so a new query runs from it.
    ASSERT_EQ(parent->selectSingleNode(BstrOf("scheme").Get(), scheme.Out()), S_OK);
    ASSERT_EQ(root->get_parentNode(top.Out()), S_OK);
    DOMNodeType type;
    EXPECT_EQ(top->get_nodeType(&type), S_OK);
    EXPECT_EQ(type, NODE_DOCUMENT);
    EXPECT_EQ(top->get_parentNode(none.Out()), S_FALSE);
    EXPECT_FALSE(none);
}

// References are dropped one at a time, and after each step the nodes still held must work. In the
// end the attribute map alone keeps the first tree alive, after the reload, the document's release
// and the release of its own element.
TEST_F(XmlDom, NodesOutliveTheDocumentAndItsReload) {
    Load(kLayout);
    hs::ComPtr<IXMLDOMNode> plugin;
    ASSERT_EQ(root->selectSingleNode(BstrOf("plugin").Get(), plugin.Out()), S_OK);
    root.Reset();
    ASSERT_EQ(LoadText(doc.Get(), "<other/>"), S_OK);  // the old tree must stay for plugin
    doc.Reset();
    hs::ComPtr<IXMLDOMNamedNodeMap> attrs;
    ASSERT_EQ(plugin->get_attributes(attrs.Out()), S_OK);
    plugin.Reset();
    hs::ComPtr<IXMLDOMNode> height;
    ASSERT_EQ(attrs->getNamedItem(BstrOf("height").Get(), height.Out()), S_OK);
    EXPECT_EQ(ValueOf(height.Get()), "40");
}

TEST_F(XmlDom, TextThatDoesNotParseGivesSFalseAndAnEmptyDocument) {
    const char* bad[] = {"", "   ", "plain text", "<a>", "<a></b>", "<a x=1/>", "<a/><b/>", "<a/>tail", "<a></a>x<"};
    for (const char* text : bad) {
        // A good document is loaded before each bad text, so an empty result proves that the
        // failed load discarded the former tree instead of leaving it in place.
        Load("<good/>");
        EXPECT_EQ(LoadText(doc.Get(), text), S_FALSE) << "'" << text << "'";
        hs::ComPtr<IXMLDOMElement> none;
        EXPECT_EQ(doc->get_documentElement(none.Out()), S_FALSE) << text;
        EXPECT_FALSE(none);
    }
    VARIANT_BOOL ok = VARIANT_TRUE;
    // A null string counts as text that does not parse, S_FALSE, and the flag must change from
    // true to false.
    EXPECT_EQ(doc->loadXML(nullptr, &ok), S_FALSE);
    EXPECT_EQ(ok, VARIANT_FALSE);
}

// Passes the path as a BSTR in a VARIANT. The argument goes by value, but the string stays the
// caller's, hence the VariantClear after the load. As in LoadText, the flag must be true exactly
// when the result is S_OK.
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
    // Both strings open with the byte order mark of their encoding; nothing else in these two
    // files tells the byte order.
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    for (char16_t c : body) {
        // Each UTF-16 unit is split by hand, so the files do not depend on the machine's byte
        // order: U+00E9 becomes E9 00 in le and 00 E9 in be.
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
        ASSERT_EQ(LoadFile(doc.Get(), hs::ToUtf16(f)), S_OK) << f;
        ASSERT_EQ(doc->get_documentElement(root.Out()), S_OK);
        // Whatever the file's encoding, the DOM must give the same text: U+00E9 comes back as the
        // UTF-8 bytes C3 A9.
        EXPECT_EQ(XmlOf(root.Get()), "<scheme><color name=\"\xC3\xA9\"/></scheme>") << f;
    }

    // Backslashes are folder separators.
    std::u16string backslashed = hs::ToUtf16(files[0]);
    for (char16_t& c : backslashed)
        if (c == u'/') c = u'\\';
    EXPECT_EQ(LoadFile(doc.Get(), backslashed), S_OK);

    // A missing file, a file that does not parse and a remote address all answer S_FALSE, like bad
    // text given to loadXML.
    EXPECT_EQ(LoadFile(doc.Get(), hs::ToUtf16(dir + "/missing.xml")), S_FALSE);
    hs_test::WriteFile(dir + "/broken.xml", "<scheme>");
    EXPECT_EQ(LoadFile(doc.Get(), hs::ToUtf16(dir + "/broken.xml")), S_FALSE);
    EXPECT_EQ(LoadFile(doc.Get(), u"http://127.0.0.1:9/remote.xml"), S_FALSE) << "never fetched";

    VARIANT number;
    VariantInit(&number);
    // A number cannot name a file. This is a misuse of the call and so an error code, not the
    // S_FALSE of a failed load.
    number.vt = VT_I4;
    VARIANT_BOOL ok;
    EXPECT_EQ(doc->load(number, &ok), E_INVALIDARG);
}

// Document types are skipped, never processed: neither an external entity
// (a local file here) nor an internal one is expanded, and nothing beyond
// the given bytes is read.
TEST_F(XmlDom, NoDocumentTypeProcessingNoExternalEntities) {
    const std::string dir = hs_test::MakeTempDir("xxe");
    // The entity points to a file that really exists, so the absence of its content cannot be put
    // down to a failed open.
    const std::string secret = hs_test::WriteFile(dir + "/secret.txt", "SECRET-CONTENT");
    const std::string text = "<!DOCTYPE r [\n<!ENTITY ext SYSTEM \"file://" + secret +
                             "\">\n<!ENTITY big \"BIGBIGBIG\">\n<!ENTITY dtd SYSTEM \"http://127.0.0.1:9/x.dtd\">\n]>"
                             "<r a=\"&big;\">&ext;&big;</r>";
    // The first pass goes through loadXML, the second through load, as both ways in must treat the
    // document type alike.
    for (int viaFile = 0; viaFile < 2; ++viaFile) {
        if (viaFile) {
            const std::string path = hs_test::WriteFile(dir + "/doc.xml", text);
            ASSERT_EQ(LoadFile(doc.Get(), hs::ToUtf16(path)), S_OK);
            ASSERT_EQ(doc->get_documentElement(root.Out()), S_OK);
        } else {
            Load(text.c_str());
        }
        hs::BstrPtr all;
        // Takes the whole document, not just the root: BIGBIGBIG also stands in the declaration
        // itself, so the check fails if the document type is written back out, too.
        ASSERT_EQ(doc->get_xml(all.Out()), S_OK);
        const std::string xml = Utf8Of(all);
        EXPECT_EQ(xml.find("SECRET"), std::string::npos) << xml;
        EXPECT_EQ(xml.find("BIGBIGBIG"), std::string::npos) << xml;
        VARIANT_BOOL resolve = VARIANT_TRUE;
        EXPECT_EQ(doc->get_resolveExternals(&resolve), S_OK);
        EXPECT_EQ(resolve, VARIANT_FALSE);
    }
}

// The second argument of SetInterfaceSafetyOptions selects the bits to change and the third gives
// their values. Setting both bits to 0 and then only the data bit to 1 must read back as the data
// bit alone.
TEST_F(XmlDom, AnswersObjectSafetyAndRefusesOtherInterfaces) {
    hs::ComPtr<IObjectSafety> safety;
    ASSERT_EQ(doc->QueryInterface(IID_IObjectSafety, safety.OutVoid()), S_OK);
    DWORD supported = 0, enabled = 0;
    ASSERT_EQ(safety->GetInterfaceSafetyOptions(IID_IXMLDOMDocument, &supported, &enabled), S_OK);
    EXPECT_EQ(supported, DWORD(INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA));
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IXMLDOMDocument, supported, 0), S_OK);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IXMLDOMDocument, supported, INTERFACESAFE_FOR_UNTRUSTED_DATA), S_OK);
    ASSERT_EQ(safety->GetInterfaceSafetyOptions(IID_IXMLDOMDocument, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, DWORD(INTERFACESAFE_FOR_UNTRUSTED_DATA));
    // A bit outside the supported set is refused, not silently ignored.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IXMLDOMDocument, 0x100, 0x100), E_FAIL);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IStream, &supported, &enabled), E_NOINTERFACE);

    EXPECT_EQ(doc->put_async(VARIANT_FALSE), S_OK);
    VARIANT_BOOL async = VARIANT_TRUE;
    EXPECT_EQ(doc->get_async(&async), S_OK);
    EXPECT_EQ(async, VARIANT_FALSE);

    // Starts non-null so that the check below proves a refused QueryInterface writes a null
    // pointer.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(doc->QueryInterface(IID_IStream, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    hs::ComPtr<IXMLDOMDocument> viaNode;
    EXPECT_EQ(hs::CreateDOMDocument(nullptr, IID_IXMLDOMNode, viaNode.OutVoid()), S_OK);
    hs::ComPtr<IXMLDOMDocument> aggregated;
    // Any outer object is refused, because the document does not support aggregation; the one made
    // above serves as that outer.
    EXPECT_EQ(hs::CreateDOMDocument(viaNode.Get(), IID_IXMLDOMDocument, aggregated.OutVoid()), CLASS_E_NOAGGREGATION);
}

}  // namespace

namespace {
// Finds the class by its CLSID through the COM runtime instead of calling the factory function,
// and loads a small text to show that the object obtained works.
TEST(XmlDomClass, IsBuiltIntoTheComRuntime) {
    hs::ComPtr<IXMLDOMDocument> doc;
    ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                               IID_IXMLDOMDocument, doc.OutVoid()),
              S_OK);
    ASSERT_NE(doc.Get(), nullptr);
    VARIANT_BOOL ok = VARIANT_FALSE;
    hs::BstrPtr text(SysAllocString(u"<a/>"));
    EXPECT_EQ(doc->loadXML(text.Get(), &ok), S_OK);
}
}  // namespace
