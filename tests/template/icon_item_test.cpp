/*
 * Checks how an icon element's attributes become the size, resolved file name, index, image type
 * and image of a TemplateNode. The tests feed a short XML text through ParseIcon and compare the
 * filled node, and often the ImageCache count, with a table row or fixed values. The dense-screen
 * test also writes picture files to disk and reads back a trace file. It changes process-wide
 * state, the screen scale and an environment variable, which has to be put back before the next
 * case or test runs.
 */
#include "template/icon_item.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "image/image_cache.h"
#include "platform/base/wide_string.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi_host.h"
#include "platform/gdi/png_writer.h"
#include "platform/kernel/files.h"
#include "template/template_tree.h"
#include "tests/support/pe_fixture.h"
#include "tests/support/test_env.h"
#include "tests/template/xml_fixture.h"

using template_test::Narrow;
using template_test::XmlDoc;

namespace {

// Keeps the result code beside the node, so a test can check the two separately: an icon whose
// name is too long still parses with S_OK.
struct Parsed {
    HRESULT result;
    TemplateNode node;
};

// Zeroes the node first, so a field the parser leaves alone reads as 0 or null instead of stack
// garbage. The XML document is gone once this returns, so tests may use only what the node itself
// holds.
Parsed ParseIcon(const std::u16string& element, ImageCache* cache) {
    Parsed parsed;
    std::memset(&parsed.node, 0, sizeof(parsed.node));
    XmlDoc doc(element);
    // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function that returns
    // void.
    EXPECT_EQ(doc.parsed(), S_OK) << Narrow(element.c_str());
    parsed.result = ParseIconItem(doc.root(), &parsed.node, cache);
    return parsed;
}

// The words match by exact case, so 'Large' falls back to 16 just as 'big' does. A number is read
// from its leading digits, so '24px' gives 24, while one too large for the field gives the default
// 16 and not a wrapped value.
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

// When both spellings of an attribute are present, filename and iconindex win over icon-file and
// icon-index. An index that is no number counts as 0, and an element without a file name resolves
// to the home-screen folder itself.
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
        // One cache serves all rows, so each row checks the growth and not the total. The two
        // mail.ico rows resolve to the same name, and each must still add one image.
        LONG before = cache.GetCount();
        Parsed parsed = ParseIcon(c.element, &cache);
        std::string what = Narrow(c.element);
        EXPECT_EQ(parsed.result, S_OK) << what;
        std::u16string name(parsed.node.text);
        std::u16string end(c.nameEnd);
        // Stops the test before the subtraction below could wrap around and make substr throw.
        ASSERT_GE(name.size(), end.size()) << what;
        EXPECT_EQ(name.substr(name.size() - end.size()), end) << what;
        // A relative file has the folder's path in front of the expected ending, so the name is
        // longer than the ending. '/Windows/calc.exe' resolves to exactly its ending, so the
        // lengths are equal and the result is false.
        EXPECT_EQ(name.front() == u'\\' && name.size() > end.size(), c.relative) << what;
        EXPECT_EQ(parsed.node.imageType, static_cast<int32_t>(c.type)) << what;
        EXPECT_EQ(parsed.node.iconIndex, c.index) << what;
        // An image is made for every known type, whether its file loads or not.
        EXPECT_EQ(parsed.node.image != nullptr, c.type != IMAGE_TYPE_NONE) << what;
        EXPECT_EQ(cache.GetCount() - before, c.type != IMAGE_TYPE_NONE ? 1 : 0) << what;
    }
}

// The name is 605 characters: the slash, 600 letters and ".ico". The parse still succeeds, but the
// text kept must stay strictly below the capacity and nothing may enter the cache.
TEST(ParseIconItem, OverLongNameGivesNoImage) {
    ImageCache cache;
    Parsed parsed = ParseIcon(u"<icon filename='/" + std::u16string(600, u'a') + u".ico'/>", &cache);
    EXPECT_EQ(parsed.result, S_OK);
    EXPECT_EQ(parsed.node.image, nullptr);
    EXPECT_LT(hs::WideLength(parsed.node.text), kNodeTextCapacity);
    EXPECT_EQ(cache.GetCount(), 0);
}

// A text node carries no attributes, so the parse must report something other than S_OK and still
// leave usable defaults. No cache is needed on this path.
TEST(ParseIconItem, WithoutAttributesTheDefaultsStay) {
    XmlDoc doc(u"<icon>text</icon>");
    hs::ComPtr<IXMLDOMNode> text(doc.Select(u"text()"));
    TemplateNode node;
    // Filled with a non-zero pattern so that a default the parser forgot to write would show up;
    // zeroed memory would hide it for the index, text and image.
    std::memset(&node, 0x11, sizeof(node));
    EXPECT_NE(ParseIconItem(text.Get(), &node, nullptr), S_OK);
    EXPECT_EQ(node.size, 16);
    EXPECT_EQ(node.iconIndex, 0);
    EXPECT_EQ(node.text[0], 0);
    EXPECT_EQ(node.image, nullptr);
}

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa". An empty part would be found once more than the text has characters.
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// On a screen of scale N the icon is taken with a pixel for each device
// pixel where the files offer it (an icon file's entry of N times the size,
// a NAME@Nx picture beside it), and measures its layout size all the same.
TEST(ParseIconItem, OnADenseScreenThePictureMadeForItsScale) {
    using fixtures::IcoFile;
    using fixtures::SolidBmp;
    using fixtures::SolidIconImage;
    // Starts with the BMP signature but ends after eight bytes, too short even for the file
    // header.
    const fixtures::Bytes damaged = {'B', 'M', 0xFF, 0xFF, 0xFF, 0x7F, 0, 0};
    const struct Case {
        const char* name;
        int scale;
        std::vector<std::pair<const char*, fixtures::Bytes>> files;
        const char* element;  // attributes after the file name
        const char* file;
        DWORD width;  // of the image's pixels
        LONG pixelScale;
        DWORD layoutWidth;
        const char* traced;  // a dense picture that was refused; "" for none
    } cases[] = {
        {"IconEntryOfTheScale",
         2,
         {{"i.ico", IcoFile({SolidIconImage(16, 0xFF0000), SolidIconImage(32, 0x0000FF)})}},
         "",
         "i.ico",
         32,
         2,
         16,
         ""},
        {"IconEntryOfTheSizeAtScaleOne",
         1,
         {{"i.ico", IcoFile({SolidIconImage(16, 0xFF0000), SolidIconImage(32, 0x0000FF)})}},
         "",
         "i.ico",
         16,
         1,
         16,
         ""},
        {"IconWithoutTheDenseEntry",
         2,
         {{"i.ico", IcoFile({SolidIconImage(16, 0xFF0000)})}},
         "",
         "i.ico",
         16,
         1,
         16,
         ""},
        {"LargeIconAtScaleTwo",
         2,
         {{"i.ico",
           IcoFile({SolidIconImage(16, 0xFF0000), SolidIconImage(32, 0x00FF00), SolidIconImage(64, 0x0000FF)})}},
         " iconsize='large'",
         "i.ico",
         64,
         2,
         32,
         ""},
        {"DenseIconFileBeside",
         2,
         {{"i.ico", IcoFile({SolidIconImage(16, 0xFF0000)})}, {"i@2x.ico", IcoFile({SolidIconImage(32, 0x0000FF)})}},
         "",
         "i.ico",
         32,
         2,
         16,
         ""},
        {"DensePictureBeside",
         2,
         {{"p.bmp", SolidBmp(8, 6, 0xFF0000)}, {"p@2x.bmp", SolidBmp(16, 12, 0x0000FF)}},
         "",
         "p.bmp",
         16,
         2,
         8,
         ""},
        {"NotAtScaleOne",
         1,
         {{"p.bmp", SolidBmp(8, 6, 0xFF0000)}, {"p@2x.bmp", SolidBmp(16, 12, 0x0000FF)}},
         "",
         "p.bmp",
         8,
         1,
         8,
         ""},
        {"TheNearestDenser",
         2,
         {{"p.bmp", SolidBmp(8, 6, 0xFF0000)}, {"p@3x.bmp", SolidBmp(24, 18, 0x0000FF)}},
         "",
         "p.bmp",
         24,
         3,
         8,
         ""},
        {"NoDensePictureThere", 2, {{"p.bmp", SolidBmp(8, 6, 0xFF0000)}}, "", "p.bmp", 8, 1, 8, ""},
        {"DamagedDensePicture",
         2,
         {{"p.bmp", SolidBmp(8, 6, 0xFF0000)}, {"p@2x.bmp", damaged}},
         "",
         "p.bmp",
         8,
         1,
         8,
         "p@2x.bmp: "},
        {"DamagedDenseIconFile",
         2,
         {{"i.ico", IcoFile({SolidIconImage(16, 0xFF0000), SolidIconImage(32, 0x0000FF)})},
          {"i@2x.ico", fixtures::Bytes{0, 0, 3, 0}}},
         "",
         "i.ico",
         32,
         2,
         16,
         "i@2x.ico: "},
    };
    for (const Case& c : cases) {
        const std::string dir = hs_test::MakeTempDir(c.name);
        for (const auto& [name, bytes] : c.files)
            hs_test::WriteFile(dir + "/" + name, std::string(bytes.begin(), bytes.end()));
        const std::string trace = dir + "/trace.txt";
        setenv("HOMESCREEN_TRACE", trace.c_str(), 1);
        // Must be set before the parse, which is when the picture for the scale is chosen.
        ASSERT_TRUE(hs::SetScreenScale(c.scale));
        ImageCache cache;
        Parsed parsed =
            ParseIcon(hs::ToUtf16("<icon filename='" + dir + "/" + c.file + "'" + c.element + "/>"), &cache);
        // Scale and trace are put back before the null check below, since a failed ASSERT leaves
        // the test at once and later tests would inherit them.
        ASSERT_TRUE(hs::SetScreenScale(1));
        unsetenv("HOMESCREEN_TRACE");
        ASSERT_NE(parsed.node.image, nullptr) << c.name;
        // The screen is back at scale 1 by now, so these values must come from the image itself
        // and not from the current screen.
        const PxImage& image = *parsed.node.image;
        EXPECT_NE(image.GetBitmap(), 0u) << c.name;
        EXPECT_EQ(image.GetWidth(), c.width) << c.name;
        EXPECT_EQ(image.GetPixelScale(), c.pixelScale) << c.name;
        EXPECT_EQ(image.GetLayoutWidth(), c.layoutWidth) << c.name;
        // The node keeps the name the layout gives.
        EXPECT_EQ(hs::HostPath(parsed.node.text), dir + "/" + c.file) << c.name;
        // A refused dense picture is said once, with its reason; the plain
        // picture that took its place is not, nor an icon file's missing
        // dense entry.
        const std::string traced = hs_test::ReadFile(trace);
        EXPECT_EQ(Occurrences(traced, "Icon "), c.traced[0] ? 1u : 0u) << c.name << ": " << traced;
        // The guard matters because an empty string would be counted at every position of the
        // trace.
        if (c.traced[0]) EXPECT_EQ(Occurrences(traced, c.traced), 1u) << c.name << ": " << traced;
    }
}

// A small file that promises a large picture, drawn as twenty icons, is
// decoded once: every icon of the file holds the one image.
TEST(ParseIconItem, IconsOfOneFileShareOneDecode) {
    const std::string dir = hs_test::MakeTempDir("icons-one-file");
    std::vector<uint8_t> png;
    // One zero byte for each of 2048 x 2048 pixels, 4 MiB that compress to very little.
    const std::vector<uint8_t> zeros(2048 * 2048, 0);
    ASSERT_TRUE(hs::EncodePngSamples(2048, 2048, 1, false, zeros.data(), 2048, &png));
    const std::string path = hs_test::WriteFile(dir + "/large.png", std::string(png.begin(), png.end()));
    ImageCache cache;
    std::vector<Parsed> icons;
    for (int i = 0; i < 20; ++i) icons.push_back(ParseIcon(hs::ToUtf16("<icon filename='" + path + "'/>"), &cache));
    ASSERT_NE(icons[0].node.image, nullptr);
    // Makes sure the shared image really decoded, so the test doesn't pass on twenty references to
    // a failed load.
    EXPECT_NE(icons[0].node.image->GetBitmap(), 0u) << icons[0].node.image->GetLastError();
    // Compares pointers, so separate images with equal pixels would fail.
    for (const Parsed& icon : icons) EXPECT_EQ(icon.node.image, icons[0].node.image);
    EXPECT_EQ(cache.GetCount(), 1);
    // Another size drawn is another picture.
    ParseIcon(hs::ToUtf16("<icon filename='" + path + "' iconsize='32'/>"), &cache);
    // The first twenty used the default size 16, so asking for 32 must add a second entry even
    // though the file is the same.
    EXPECT_EQ(cache.GetCount(), 2);
}

}  // namespace
