#include "template/icon_item.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/image_cache.h"
#include "platform/com/com_ptr.h"
#include "template/template_tree.h"
#include "tests/template/xml_fixture.h"

using template_test::Narrow;
using template_test::XmlDoc;

namespace {

struct Parsed {
    HRESULT result;
    TemplateNode node;
};

Parsed ParseIcon(const std::u16string& element, ImageCache* cache) {
    Parsed parsed;
    std::memset(&parsed.node, 0, sizeof(parsed.node));
    XmlDoc doc(element);
    EXPECT_EQ(doc.parsed(), S_OK) << Narrow(element.c_str());
    parsed.result = ParseIconItem(doc.root(), &parsed.node, cache);
    return parsed;
}

TEST(ParseIconItem, SizeTexts) {
    ImageCache cache;
    struct Case {
        const char16_t* attributes;
        int32_t size;
    } cases[] = {
        {u"", 16},
        {u"iconsize='large'", 32},
        {u"iconsize='small'", 16},
        {u"iconsize='24'", 24},
        {u"iconsize='24px'", 24},
        {u"iconsize='big'", 16},
        {u"iconsize='Large'", 16},
        {u"iconsize=''", 16},
        {u"icon-size='large'", 32},
        {u"iconsize='small' icon-size='large'", 16},  // only the first name counts
        {u"iconsize='99999999999'", 16},
    };
    for (const Case& c : cases) {
        Parsed parsed = ParseIcon(u"<icon " + std::u16string(c.attributes) + u"/>", &cache);
        EXPECT_EQ(parsed.result, S_OK);
        EXPECT_EQ(parsed.node.size, c.size) << Narrow(c.attributes);
    }
}

TEST(ParseIconItem, FilesIndicesAndImages) {
    ImageCache cache;
    struct Case {
        const char16_t* element;
        const char16_t* nameEnd;  // how the resolved name ends
        bool relative;            // whether it lies in the home-screen folder
        uint32_t type;
        int32_t index;
    } cases[] = {
        {u"<icon filename='icons/mail.ico'/>", u"\\Home\\icons\\mail.ico", true, IMAGE_TYPE_ICO, 0},
        {u"<image filename='icons/mail.ico'/>", u"\\Home\\icons\\mail.ico", true, IMAGE_TYPE_ICO, 0},
        {u"<icon filename='/Windows/calc.exe' iconindex='3'/>", u"\\Windows\\calc.exe", false, IMAGE_TYPE_ICR, 3},
        {u"<icon icon-file='a.gif' icon-index='2'/>", u"\\Home\\a.gif", true, IMAGE_TYPE_GIF, 2},
        {u"<icon filename='a.bmp' icon-file='b.gif' iconindex='1' icon-index='5'/>", u"\\Home\\a.bmp", true,
         IMAGE_TYPE_BMP, 1},
        {u"<icon filename='a.png'/>", u"\\Home\\a.png", true, IMAGE_TYPE_PNG, 0},
        {u"<icon filename='a.svg'/>", u"\\Home\\a.svg", true, IMAGE_TYPE_NONE, 0},
        {u"<icon iconindex='x'/>", u"Home", true, IMAGE_TYPE_NONE, 0},
    };
    for (const Case& c : cases) {
        LONG before = cache.GetCount();
        Parsed parsed = ParseIcon(c.element, &cache);
        std::string what = Narrow(c.element);
        EXPECT_EQ(parsed.result, S_OK) << what;
        std::u16string name(parsed.node.text);
        std::u16string end(c.nameEnd);
        ASSERT_GE(name.size(), end.size()) << what;
        EXPECT_EQ(name.substr(name.size() - end.size()), end) << what;
        EXPECT_EQ(name.front() == u'\\' && name.size() > end.size(), c.relative) << what;
        EXPECT_EQ(parsed.node.imageType, static_cast<int32_t>(c.type)) << what;
        EXPECT_EQ(parsed.node.iconIndex, c.index) << what;
        // An image is made for every known type, whether its file loads or not.
        EXPECT_EQ(parsed.node.image != nullptr, c.type != IMAGE_TYPE_NONE) << what;
        EXPECT_EQ(cache.GetCount() - before, c.type != IMAGE_TYPE_NONE ? 1 : 0) << what;
    }
}

TEST(ParseIconItem, OverLongNameGivesNoImage) {
    ImageCache cache;
    Parsed parsed = ParseIcon(u"<icon filename='/" + std::u16string(600, u'a') + u".ico'/>", &cache);
    EXPECT_EQ(parsed.result, S_OK);
    EXPECT_EQ(parsed.node.image, nullptr);
    EXPECT_LT(hs::WideLength(parsed.node.text), kNodeTextCapacity);
    EXPECT_EQ(cache.GetCount(), 0);
}

TEST(ParseIconItem, WithoutAttributesTheDefaultsStay) {
    XmlDoc doc(u"<icon>text</icon>");
    hs::ComPtr<IXMLDOMNode> text(doc.Select(u"text()"));
    TemplateNode node;
    std::memset(&node, 0x11, sizeof(node));
    EXPECT_NE(ParseIconItem(text.Get(), &node, nullptr), S_OK);
    EXPECT_EQ(node.size, 16);
    EXPECT_EQ(node.iconIndex, 0);
    EXPECT_EQ(node.text[0], 0);
    EXPECT_EQ(node.image, nullptr);
}

}  // namespace
