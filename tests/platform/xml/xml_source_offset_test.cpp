// Where the DOM's nodes lie in the bytes it parsed, and the blanks it keeps
// between elements when asked to.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/wide_string.h"
#include "platform/com/automation.h"
#include "platform/com/com_ptr.h"
#include "platform/xml/xml_dom.h"
#include "tests/support/test_env.h"

namespace {

hs::ComPtr<IXMLDOMDocument> LoadFile(const std::string& bytes, bool keepBlanks) {
    const std::string path = hs_test::WriteFile(hs_test::MakeTempDir("offsets") + "/doc.xml", bytes);
    hs::ComPtr<IXMLDOMDocument> doc;
    EXPECT_EQ(hs::CreateDOMDocument(nullptr, IID_IXMLDOMDocument, doc.OutVoid()), S_OK);
    EXPECT_EQ(doc->put_preserveWhiteSpace(keepBlanks ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(hs::ToUtf16(path).c_str());
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(doc->load(source, &ok), S_OK) << bytes;
    VariantClear(&source);
    return doc;
}

hs::ComPtr<IXMLDOMNode> Select(IXMLDOMDocument* doc, const char16_t* path) {
    hs::BstrPtr query(SysAllocString(path));
    hs::ComPtr<IXMLDOMNode> node;
    doc->selectSingleNode(query.Get(), node.Out());
    return node;
}

TEST(XmlSourceOffset, NamesWhereEachKindOfNodeBegins) {
    // A byte order mark and a two-byte character before the nodes: offsets
    // count bytes of the file, the mark included.
    const std::string text = "\xEF\xBB\xBF<a>\xC3\xA9<b x='1'  yy=\"2\">t&amp;u</b></a>";
    const auto doc = LoadFile(text, false);
    struct Case {
        const char16_t* path;
        std::string expected;  // what the file holds from the offset on
    };
    for (const Case& c :
         {Case{u"a", "<a>"}, Case{u"a/b", "<b x"}, Case{u"a/b/@x", "x='1'"}, Case{u"a/b/@yy", "yy=\"2\""},
          Case{u"a/b/text()", "t&amp;u"}, Case{u"a/text()", "\xC3\xA9<b"}}) {
        const auto node = Select(doc.Get(), c.path);
        ASSERT_TRUE(node) << hs::ToUtf8(c.path);
        size_t offset = 0;
        ASSERT_TRUE(hs::GetXmlSourceOffset(node.Get(), &offset)) << hs::ToUtf8(c.path);
        EXPECT_EQ(text.compare(offset, c.expected.size(), c.expected), 0)
            << hs::ToUtf8(c.path) << " at " << offset << ": " << text.substr(offset);
    }
    // The document node is no place in the text, and nothing is no node.
    size_t offset = 7;
    hs::ComPtr<IXMLDOMNode> asNode;
    ASSERT_EQ(doc->QueryInterface(IID_IXMLDOMNode, asNode.OutVoid()), S_OK);
    EXPECT_FALSE(hs::GetXmlSourceOffset(asNode.Get(), &offset));
    EXPECT_FALSE(hs::GetXmlSourceOffset(nullptr, &offset));
    EXPECT_EQ(offset, 7u);
}

TEST(XmlSourceOffset, BlanksBetweenElementsAreTextsOnlyWhenKept) {
    const std::string text = "\n<a> <b/>\n<c/></a>\n";
    for (bool keep : {false, true}) {
        const auto doc = LoadFile(text, keep);
        hs::ComPtr<IXMLDOMNode> root = Select(doc.Get(), u"a");
        ASSERT_TRUE(root) << keep;
        hs::ComPtr<IXMLDOMNodeList> children;
        ASSERT_EQ(root->get_childNodes(children.Out()), S_OK);
        LONG count = 0;
        children->get_length(&count);
        EXPECT_EQ(count, keep ? 4 : 2) << keep;
        VARIANT_BOOL kept = VARIANT_FALSE;
        doc->get_preserveWhiteSpace(&kept);
        EXPECT_EQ(kept != VARIANT_FALSE, keep);
        // The blanks around the document element are no text of the document.
        hs::ComPtr<IXMLDOMNodeList> top;
        ASSERT_EQ(doc->get_childNodes(top.Out()), S_OK);
        top->get_length(&count);
        EXPECT_EQ(count, 1) << keep;
    }
}

}  // namespace
