/*
 * Checks how an element's attributes become item and band formats, how a parent's format passes to
 * a child, how the default and plugin elements combine into normal and selected formats, and how
 * fonts are shared. The usual path is UseScheme to fill the shared colour table, an Init call to
 * lay down starting values and a parse that writes over them. The Init calls take their colours
 * from that table, so the scheme has to be in place before them. The font tests need no XML and
 * ask the handle table whether a font still exists.
 */
#include "template/formats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "image/image_cache.h"
#include "platform/base/handle_table.h"
#include "platform/base/wide_string.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_host.h"
#include "template/attributes.h"
#include "tests/support/fixtures.h"
#include "tests/support/test_env.h"
#include "tests/template/xml_fixture.h"

using template_test::Narrow;
using template_test::XmlDoc;

namespace {

// Clears the table before loading, because a scheme leaves alone the entries it does not mention.
// An empty argument therefore gives a table without colours, in which the scheme's names resolve
// to 0.
void UseScheme(const std::u16string& colors) {
    std::memset(&GetSchemeColorTable(), 0, sizeof(SchemeColorTable));
    XmlDoc scheme(u"<scheme>" + colors + u"</scheme>");
    ASSERT_EQ(scheme.parsed(), S_OK);
    LoadSchemeColors(scheme.root());
}

// The item format parsed from one element's attributes over InitItemFormat.
ItemFormat ParsedItem(const std::u16string& attributes, HRESULT* result = nullptr) {
    ItemFormat format;
    // The parser writes only what the attributes state, so the other fields need their starting
    // values first.
    InitItemFormat(&format);
    XmlDoc doc(u"<e " + attributes + u"/>");
    EXPECT_EQ(doc.parsed(), S_OK) << Narrow(attributes.c_str());
    HRESULT hr = ParseItemFormat(doc.root(), &format, nullptr);
    if (result) *result = hr;
    return format;
}

TEST(ItemFormatDefaults, InitUsesTheSchemeTextColour) {
    UseScheme(u"<color name='COLOR_HOMETEXT' value='#102030'/>");
    ItemFormat format;
    // Fills the format with a pattern that is neither zero nor a sensible value, so a field that
    // Init leaves out shows up and does not pass as a zero by luck.
    std::memset(&format, 0x5A, sizeof(format));
    EXPECT_EQ(InitItemFormat(&format), S_OK);
    EXPECT_TRUE(format.fillTransparent);
    EXPECT_TRUE(format.textBackgroundTransparent);
    EXPECT_FALSE(format.fillSet);
    EXPECT_EQ(format.textColor, 0x00302010u);
    EXPECT_EQ(format.fontDescription.lfCharSet, 1);
    EXPECT_EQ(format.fontDescription.lfHeight, 0);
    EXPECT_EQ(format.fontDescription.lfFaceName[0], 0);
    EXPECT_EQ(format.halign, 0);
    EXPECT_EQ(format.backgroundImage, nullptr);

    // A new scheme does not reach into a format that was already made; the colour changes only
    // because Init runs again.
    UseScheme(u"");
    InitItemFormat(&format);
    EXPECT_EQ(format.textColor, 0u);  // a scheme without it leaves black
}

// The fill receives the highlight colour and yet stays transparent and unset, since colour and
// flags are separate fields. #0000FF is blue, which lies in the high byte of the COLORREF:
// 0x00FF0000.
TEST(BandFormatDefaults, InitUsesHighlightAndRule) {
    UseScheme(u"<color name='COLOR_HOMEHIGHLIGHT' value='#0000FF'/><color name='COLOR_HOMERULE' value='#00FF00'/>");
    BandFormat band;
    std::memset(&band, 0x5A, sizeof(band));
    EXPECT_EQ(InitBandFormat(&band), S_OK);
    EXPECT_EQ(band.fillColor, 0x00FF0000u);
    EXPECT_TRUE(band.fillTransparent);
    EXPECT_FALSE(band.fillSet);
    for (COLORREF c : {band.leftBorderColor, band.topBorderColor, band.rightBorderColor, band.bottomBorderColor}) {
        EXPECT_EQ(c, 0x0000FF00u);
    }
    EXPECT_EQ(band.bottomBorderWidth, 0);
    // The Present flags record what an element itself stated, so a colour that came from the
    // scheme leaves them off.
    EXPECT_FALSE(band.bottomBorderColorPresent);
}

TEST(ParseItemFormat, ColoursAndTheTransparentKeyword) {
    UseScheme(u"");
    ItemFormat inherited;
    InitItemFormat(&inherited);
    // None of the elements below states this colour, so finding it afterwards proves that the
    // parse did not write the field.
    inherited.fillColor = 0x00ABCDEF;

    XmlDoc doc(u"<r><a bgcolor='transparent'/><b bgcolor='Transparent'/><c bgcolor='#FF0000' bgtext='#00FF00' "
               u"fgcolor='#0000FF'/><d bgtext='transparent'/></r>");
    ASSERT_EQ(doc.parsed(), S_OK);
    // Each call parses over a fresh copy of the inherited format, so an element does not see what
    // the one before it set.
    auto parse = [&](const char16_t* name) {
        ItemFormat format = inherited;
        hs::ComPtr<IXMLDOMNode> element(doc.Select(name));
        EXPECT_EQ(ParseItemFormat(element.Get(), &format, nullptr), S_OK);
        return format;
    };
    // The keyword counts as a stated attribute but not as a colour: bgcolorPresent goes on, while
    // fillSet stays off.
    ItemFormat a = parse(u"a");
    EXPECT_TRUE(a.bgcolorPresent);
    EXPECT_TRUE(a.fillTransparent);
    EXPECT_FALSE(a.fillSet);
    EXPECT_EQ(a.fillColor, 0x00ABCDEFu);  // the inherited colour stays

    ItemFormat b = parse(u"b");  // not the keyword: a colour, black
    EXPECT_TRUE(b.fillSet);
    EXPECT_FALSE(b.fillTransparent);
    EXPECT_EQ(b.fillColor, 0u);

    // Pure red, green and blue go to three different fields, so bytes left in the wrong order or a
    // colour in the wrong field would not match.
    ItemFormat c = parse(u"c");
    EXPECT_EQ(c.fillColor, 0x000000FFu);
    EXPECT_TRUE(c.textBackgroundSet && c.bgtextPresent);
    EXPECT_FALSE(c.textBackgroundTransparent);
    EXPECT_EQ(c.textBackgroundColor, 0x0000FF00u);
    EXPECT_TRUE(c.fgcolorPresent);
    EXPECT_EQ(c.textColor, 0x00FF0000u);

    ItemFormat d = parse(u"d");
    EXPECT_TRUE(d.bgtextPresent && d.textBackgroundTransparent);
    EXPECT_FALSE(d.textBackgroundSet);
}

// The keyword bold gives 700 and normal 400; 600 is taken as the number it is, and words that are
// neither give 0. For the style only the exact word italics turns the flag on. Matching is
// case-sensitive, so Bold and Italics do not count.
TEST(ParseItemFormat, FontKeywordsAndNumbers) {
    struct Case {
        const char16_t* attributes;
        LONG weight;
        BYTE italic;
    } cases[] = {
        {u"font-weight='bold'", 700, 0},          {u"font-weight='normal'", 400, 0},
        {u"font-weight='600'", 600, 0},           {u"font-weight='Bold'", 0, 0},
        {u"font-weight='heavy'", 0, 0},           {u"font-style='italics'", 0, 1},
        {u"font-style='italic'", 0, 0},           {u"font-style='Italics'", 0, 0},
    };
    for (const Case& c : cases) {
        ItemFormat format = ParsedItem(c.attributes);
        EXPECT_EQ(format.fontDescription.lfWeight, c.weight) << Narrow(c.attributes);
        EXPECT_EQ(format.fontDescription.lfItalic, c.italic) << Narrow(c.attributes);
    }
    ItemFormat sized = ParsedItem(u"font-face='DejaVu Sans' font-size='-13'");
    EXPECT_TRUE(sized.fontFacePresent && sized.fontSizePresent);
    EXPECT_FALSE(sized.fontStylePresent || sized.fontWeightPresent);
    EXPECT_EQ(Narrow(sized.fontDescription.lfFaceName), "DejaVu Sans");
    // The sign must survive the parse, because GDI reads a negative height as the character height
    // and a positive one as the height of the whole cell.
    EXPECT_EQ(sized.fontDescription.lfHeight, -13);

    // A face longer than the description's 31 characters is cut inside it.
    ItemFormat longFace = ParsedItem(u"font-face='" + std::u16string(60, u'F') + u"'");
    // LF_FACESIZE counts the terminating zero too, hence the one less.
    EXPECT_EQ(hs::WideLength(longFace.fontDescription.lfFaceName), size_t(LF_FACESIZE - 1));
}

// Horizontally left is 0, center 1 and right 2; vertically center is 1 and bottom 2. The words
// must match exactly and belong to their own axis, so centre, Right and a vertical right end as 0.
TEST(ParseItemFormat, AlignmentLangPaddingAndPlacement) {
    struct Case {
        const char16_t* attributes;
        LONG halign;
        LONG valign;
    } cases[] = {
        {u"halign='center'", 1, 0}, {u"halign='right'", 2, 0},  {u"halign='left'", 0, 0},
        {u"halign='centre'", 0, 0}, {u"halign='Right'", 0, 0},  {u"valign='center'", 0, 1},
        {u"valign='bottom'", 0, 2}, {u"valign='right'", 0, 0},
    };
    for (const Case& c : cases) {
        ItemFormat format = ParsedItem(c.attributes);
        EXPECT_EQ(format.halign, c.halign) << Narrow(c.attributes);
        EXPECT_EQ(format.valign, c.valign) << Narrow(c.attributes);
    }
    // The numbers all differ, so two attributes stored in each other's fields would be noticed.
    ItemFormat format = ParsedItem(u"lang='40c' padding-left='1' padding-right='2' padding-top='3' "
                                   u"padding-bottom='4' x='5' y='-6' w='70' h='80'");
    EXPECT_TRUE(format.langPresent);
    // The language is read as hexadecimal without a prefix: 40c is 0x40C, or 1036 in decimal. A
    // text with no such digits, like zz further down, gives 0.
    EXPECT_EQ(format.lang, 0x40C);
    EXPECT_TRUE(format.paddingLeftPresent && format.paddingRightPresent && format.paddingTopPresent &&
                format.paddingBottomPresent && format.xPresent && format.yPresent && format.wPresent &&
                format.hPresent);
    EXPECT_EQ(format.paddingLeft, 1);
    EXPECT_EQ(format.paddingRight, 2);
    EXPECT_EQ(format.paddingTop, 3);
    EXPECT_EQ(format.paddingBottom, 4);
    EXPECT_EQ(format.x, 5);
    EXPECT_EQ(format.y, -6);
    EXPECT_EQ(format.w, 70);
    EXPECT_EQ(format.h, 80);
    EXPECT_EQ(ParsedItem(u"lang='zz'").lang, 0);
}

TEST(ParseItemFormat, MissingPiecesChangeNothing) {
    ItemFormat format;
    InitItemFormat(&format);
    ItemFormat before = format;
    XmlDoc doc(u"<e>text</e>");
    // A missing element or a missing format is an error, whereas an element that merely has no
    // attributes is a success with nothing to change.
    EXPECT_EQ(ParseItemFormat(nullptr, &format, nullptr), E_FAIL);
    EXPECT_EQ(ParseItemFormat(doc.root(), nullptr, nullptr), E_FAIL);
    EXPECT_EQ(ParseItemFormat(doc.root(), &format, nullptr), S_OK);  // no attributes at all
    EXPECT_EQ(std::memcmp(&format, &before, sizeof(format)), 0);

    // A text node has no attribute collection: the parser returns that
    // failure and leaves the format.
    hs::ComPtr<IXMLDOMNode> text(doc.Select(u"text()"));
    // Without this check a selection that found nothing would hand the parsers a null node, and
    // the case of the text node would go untested.
    ASSERT_TRUE(text);
    EXPECT_NE(ParseItemFormat(text.Get(), &format, nullptr), S_OK);
    BandFormat band;
    InitBandFormat(&band);
    BandFormat bandBefore = band;
    EXPECT_NE(ParseBandFormat(text.Get(), &band, nullptr), S_OK);
    EXPECT_EQ(std::memcmp(&format, &before, sizeof(format)), 0);
    EXPECT_EQ(std::memcmp(&band, &bandBefore, sizeof(band)), 0);
}

TEST(ParseItemFormat, BackgroundImageThatDoesNotLoad) {
    const std::string trace = hs_test::MakeTempDir("trace") + "/trace.txt";
    // Must be set before the parse, since the message about the picture is written while the
    // attributes are read.
    setenv("HOMESCREEN_TRACE", trace.c_str(), 1);
    ImageCache cache;
    // The document is gone once the lambda returns, so the checks below rely only on what the
    // format itself holds.
    ItemFormat format = [&] {
        ItemFormat f;
        InitItemFormat(&f);
        XmlDoc doc(u"<e bgimage='pictures/missing.gif'/>");
        ParseItemFormat(doc.root(), &f, &cache);
        return f;
    }();
    EXPECT_TRUE(format.bgimagePresent);
    // The flag does not promise a picture: it is on here although the load failed. Code that draws
    // has to look at the pointer, which is null in that case.
    EXPECT_TRUE(format.backgroundImageLoaded);
    EXPECT_EQ(format.backgroundImage, nullptr);
    // The relative name was resolved under the Home folder and its slashes turned, so the format
    // holds the full path and not the attribute's text.
    EXPECT_NE(std::u16string(format.backgroundImagePath).find(u"\\Home\\pictures\\missing.gif"), std::u16string::npos);
    EXPECT_EQ(cache.GetCount(), 1);  // the failed image stays in the cache
    unsetenv("HOMESCREEN_TRACE");
    // The author of the layout learns which picture failed, and why.
    const std::string traced = hs_test::ReadFile(trace);
    EXPECT_NE(traced.find("Background image "), std::string::npos) << traced;
    EXPECT_NE(traced.find("missing.gif: Null File Handle"), std::string::npos) << traced;
}

// On a screen of scale 2 a band's picture is taken from NAME@2x beside it,
// and from the plain picture when that one does not load, which the trace
// says once.
TEST(ParseItemFormat, BackgroundImageOnADenseScreen) {
    // The dense picture is exactly twice the plain one in each direction, so a width of 16 or 8
    // tells which of the two was taken.
    const fixtures::Bytes plain = fixtures::SolidBmp(8, 4, 0xFF0000), dense = fixtures::SolidBmp(16, 8, 0x0000FF);
    const struct {
        const char* name;
        fixtures::Bytes dense;
        int scale;
        DWORD width;
        // Picture pixels for each unit of layout: 2 when the dense picture is used and 1 for the
        // plain one, even if the screen itself has scale 2.
        LONG pixelScale;
        bool refused;  // the trace says the dense picture did not load
    } cases[] = {
        {"Dense", dense, 2, 16, 2, false},
        {"PlainAtScaleOne", dense, 1, 8, 1, false},
        {"DamagedDense", fixtures::Bytes{'B', 'M', 1, 2}, 2, 8, 1, true},
    };
    for (const auto& c : cases) {
        const std::string dir = hs_test::MakeTempDir(c.name);
        hs_test::WriteFile(dir + "/back.bmp", std::string(plain.begin(), plain.end()));
        // The dense file exists in each case. At scale 1 it must be passed over, and the damaged
        // one has only four bytes, less than a bitmap's file header, so it is found but can't be
        // loaded.
        hs_test::WriteFile(dir + "/back@2x.bmp", std::string(c.dense.begin(), c.dense.end()));
        const std::string trace = dir + "/trace.txt";
        setenv("HOMESCREEN_TRACE", trace.c_str(), 1);
        ASSERT_TRUE(hs::SetScreenScale(c.scale));
        ImageCache cache;
        ItemFormat f;
        InitItemFormat(&f);
        XmlDoc doc(hs::ToUtf16("<e bgimage='" + dir + "/back.bmp'/>"));
        ParseItemFormat(doc.root(), &f, &cache);
        // Scale and trace are put back before the picture is checked, because a failed ASSERT
        // leaves the test at once and would carry them into the tests that follow.
        ASSERT_TRUE(hs::SetScreenScale(1));
        unsetenv("HOMESCREEN_TRACE");
        ASSERT_NE(f.backgroundImage, nullptr) << c.name;
        EXPECT_EQ(f.backgroundImage->GetWidth(), c.width) << c.name;
        EXPECT_EQ(f.backgroundImage->GetPixelScale(), c.pixelScale) << c.name;
        // 16 pixels at scale 2 and 8 pixels at scale 1 both come to 8 units, so the layout does
        // not depend on which picture was taken.
        EXPECT_EQ(f.backgroundImage->GetLayoutWidth(), 8u) << c.name;
        const std::string traced = hs_test::ReadFile(trace);
        EXPECT_EQ(traced.find("Background image ") != std::string::npos, c.refused) << c.name << ": " << traced;
        EXPECT_EQ(traced.find("back@2x.bmp: ") != std::string::npos, c.refused) << c.name << ": " << traced;
        // The first and the last occurrence are the same only if the message stands there once;
        // with no message both searches give npos, which is equal too.
        EXPECT_EQ(traced.find("Background image "), traced.rfind("Background image ")) << c.name << ": " << traced;
    }
}

TEST(ParseBandFormat, BordersAndPlacement) {
    UseScheme(u"<color name='COLOR_HOMERULE' value='#808080'/>");
    BandFormat band;
    InitBandFormat(&band);
    XmlDoc doc(u"<b bgcolor='#010203' halign='center' valign='bottom' b-border-width='2' "
               u"l-border-width='1' t-border-color='#FF0000' fgcolor='#FFFFFF'/>");
    EXPECT_EQ(ParseBandFormat(doc.root(), &band, nullptr), S_OK);
    EXPECT_TRUE(band.fillSet && band.bgcolorPresent);
    EXPECT_FALSE(band.fillTransparent);
    EXPECT_EQ(band.fillColor, 0x00030201u);
    EXPECT_EQ(band.halign, 1);
    EXPECT_EQ(band.valign, 2);
    EXPECT_TRUE(band.bottomBorderWidthPresent && band.leftBorderWidthPresent);
    EXPECT_FALSE(band.rightBorderWidthPresent);
    EXPECT_EQ(band.bottomBorderWidth, 2);
    EXPECT_EQ(band.leftBorderWidth, 1);
    EXPECT_TRUE(band.topBorderColorPresent);
    EXPECT_EQ(band.topBorderColor, 0x000000FFu);
    // The element gives no colour for the bottom border, so the one InitBandFormat took from the
    // scheme remains, although the width of that border was stated.
    EXPECT_EQ(band.bottomBorderColor, 0x00808080u);
}

// A child takes over values but not the Present and Set flags, which speak of its own attributes.
// Padding, placement, alignment and the background picture are not passed on.
TEST(InheritItemFormat, CopiesOnlyColoursLangAndFont) {
    ItemFormat parent = ParsedItem(u"lang='9' bgcolor='#010101' bgtext='#020202' fgcolor='#030303' "
                                   u"bgimage='/a.bmp' padding-left='4' x='1' w='9' font-size='20' "
                                   u"font-face='Serif' halign='right'");
    // Not a real font: the handle is only copied and compared here, so any value that isn't 0 will
    // do.
    parent.font = 77;
    ItemFormat child;
    InitItemFormat(&child);
    InheritItemFormat(&child, &parent);
    EXPECT_EQ(child.lang, 9);
    EXPECT_FALSE(child.langPresent);
    EXPECT_EQ(child.fillColor, 0x00010101u);
    // The transparent flag has to travel with the colour: InitItemFormat left it on in the child,
    // and the inherited fill would otherwise stay switched off.
    EXPECT_FALSE(child.fillTransparent);
    EXPECT_FALSE(child.fillSet);
    EXPECT_EQ(child.textBackgroundColor, 0x00020202u);
    EXPECT_FALSE(child.textBackgroundTransparent);
    EXPECT_EQ(child.textColor, 0x00030303u);
    EXPECT_FALSE(child.fgcolorPresent);
    // The description is copied as a whole, so the size 20 and the face arrive together even
    // though the child's fontSizePresent stays off.
    EXPECT_EQ(std::memcmp(&child.fontDescription, &parent.fontDescription, sizeof(LOGFONTW)), 0);
    EXPECT_FALSE(child.fontSizePresent);
    EXPECT_EQ(child.font, 77u);
    EXPECT_EQ(child.paddingLeft, 0);
    EXPECT_EQ(child.x, 0);
    EXPECT_EQ(child.w, 0);
    EXPECT_EQ(child.halign, 0);
    EXPECT_FALSE(child.bgimagePresent);
    EXPECT_EQ(child.backgroundImagePath[0], 0);
}

class DefaultFormatsTest : public ::testing::Test {
protected:
    // Puts both elements under one root, since a document can have only one, and picks them out
    // again by name. The formats are returned by value after the document is gone.
    DefaultFormats Build(const std::u16string& defaultXml, const std::u16string& pluginXml) {
        XmlDoc doc(u"<pnxml>" + defaultXml + pluginXml + u"</pnxml>");
        EXPECT_EQ(doc.parsed(), S_OK);
        hs::ComPtr<IXMLDOMNode> defaultElement(doc.Select(u"default"));
        hs::ComPtr<IXMLDOMNode> pluginElement(doc.Select(u"plugin"));
        DefaultFormats defaults;
        // Only zeros and no Init call: BuildDefaultFormats has to lay down the starting values
        // itself, such as the transparent fill that later tests expect.
        std::memset(&defaults, 0, sizeof(defaults));
        EXPECT_EQ(BuildDefaultFormats(defaultElement.Get(), pluginElement.Get(), &defaults, nullptr), S_OK);
        return defaults;
    }
    // Without scheme colours the starting text colour is 0, so any other text colour in a result
    // must come from the XML.
    void SetUp() override { UseScheme(u""); }
};

TEST_F(DefaultFormatsTest, DefaultAttributesFillTheBandAndEveryItem) {
    DefaultFormats d = Build(u"<default bgcolor='#112233' fgcolor='#445566' padding-left='3'/>", u"<plugin/>");
    EXPECT_TRUE(d.normalBand.fillSet);
    EXPECT_EQ(d.normalBand.fillColor, 0x00332211u);
    EXPECT_EQ(d.normalItem.fillColor, 0x00332211u);
    EXPECT_EQ(d.normalItem.textColor, 0x00665544u);
    EXPECT_EQ(d.normalItem.paddingLeft, 3);
    // With no selected format given anywhere, the selected item and band are byte for byte copies
    // of the normal ones.
    EXPECT_EQ(std::memcmp(&d.selectedItem, &d.normalItem, sizeof(ItemFormat)), 0);
    EXPECT_EQ(std::memcmp(&d.selectedBand, &d.normalBand, sizeof(BandFormat)), 0);
}

// Of the children of default only the first format is considered, and it must have the state
// selected. In the first document a plain format stands in front, so neither colour arrives; in
// the second the selected one leads and is applied.
TEST_F(DefaultFormatsTest, OnlyAFirstSelectedFormatOfDefaultCounts) {
    DefaultFormats d = Build(u"<default><format fgcolor='#010101'/><format state='selected' fgcolor='#020202'/>"
                             u"</default>",
                             u"<plugin/>");
    EXPECT_EQ(d.normalItem.textColor, 0u);
    EXPECT_EQ(d.selectedItem.textColor, 0u);

    DefaultFormats s = Build(u"<default><format state='selected' fgcolor='#020202' bgcolor='#030303'/></default>",
                             u"<plugin/>");
    EXPECT_EQ(s.normalItem.textColor, 0u);
    EXPECT_EQ(s.selectedItem.textColor, 0x00020202u);
    // One format element serves both the item and the band, so its bgcolor reaches the selected
    // band while the normal band stays transparent.
    EXPECT_EQ(s.selectedBand.fillColor, 0x00030303u);
    EXPECT_TRUE(s.normalBand.fillTransparent);
}

TEST_F(DefaultFormatsTest, PluginFormatsApplyInOrderAndByExactState) {
    DefaultFormats d = Build(u"<default/>",
                             u"<plugin><format fgcolor='#010101' w='5'/><format state='Selected' fgcolor='#020202'/>"
                             u"<format state='selected' fgcolor='#030303'/><format state='selected' "
                             u"padding-top='7'/></plugin>");
    EXPECT_EQ(d.normalItem.textColor, 0x00020202u);  // "Selected" is not the keyword: normal, and later
    EXPECT_EQ(d.normalItem.w, 5);
    EXPECT_EQ(d.selectedItem.textColor, 0x00030303u);
    EXPECT_EQ(d.selectedItem.w, 5);  // the copy of the normal format
    // Several selected formats add up: the last one states only a padding and leaves the colour
    // set by the one before it.
    EXPECT_EQ(d.selectedItem.paddingTop, 7);
    EXPECT_EQ(d.normalItem.paddingTop, 0);
}

// Three layers meet in the selected band: the border width from default, the alignment from
// background and the colour from the selected format inside it. The normal band has the first two
// and the background's own blue.
TEST_F(DefaultFormatsTest, BackgroundSetsTheBandAndItsSelectedFormat) {
    DefaultFormats d = Build(u"<default b-border-width='1'/>",
                             u"<plugin><background bgcolor='#0000FF' halign='right'>"
                             u"<format state='selected' bgcolor='#00FF00'/></background></plugin>");
    EXPECT_EQ(d.normalBand.fillColor, 0x00FF0000u);
    EXPECT_EQ(d.normalBand.halign, 2);
    EXPECT_EQ(d.normalBand.bottomBorderWidth, 1);
    EXPECT_EQ(d.selectedBand.fillColor, 0x0000FF00u);
    EXPECT_EQ(d.selectedBand.halign, 2);
    EXPECT_EQ(d.selectedBand.bottomBorderWidth, 1);
    // The background is the band's, not the items'.
    EXPECT_TRUE(d.normalItem.fillTransparent);
}

// Starts from zeros so that two calls with the same arguments agree in every byte, even behind the
// end of the face name. The cache shares fonts between equal descriptions, and leftover bytes
// could make them differ.
LOGFONTW Description(LONG height, const char16_t* face = u"DejaVu Sans") {
    LOGFONTW font;
    std::memset(&font, 0, sizeof(font));
    font.lfHeight = height;
    font.lfCharSet = 1;
    hs::CopyWide(font.lfFaceName, LF_FACESIZE, face);
    return font;
}

// A deleted font no longer has an entry in the handle table, so a null lookup means that it is
// gone.
bool FontAlive(HFONT font) { return hs::LookupHandle(font, hs::HandleKind::Font) != nullptr; }

TEST(FontCacheTest, EqualDescriptionsShareOneFont) {
    FontCache cache;
    LOGFONTW a = Description(12), b = Description(12), c = Description(14);
    // A null description gets no font and takes no entry, as the count of 2 further down confirms.
    EXPECT_EQ(GetCachedFont(&cache, nullptr), 0u);
    HFONT fa = GetCachedFont(&cache, &a);
    ASSERT_NE(fa, 0u);
    // The two descriptions are separate objects with equal contents, so the match is made by value
    // and not by address.
    EXPECT_EQ(GetCachedFont(&cache, &b), fa);
    HFONT fc = GetCachedFont(&cache, &c);
    EXPECT_NE(fc, fa);
    EXPECT_EQ(cache.count, 2);
    // The entry keeps the address and not a copy, so a description must stay in place for as long
    // as the cache may look at its entry.
    EXPECT_EQ(cache.entries[0].description, &a);  // the first asker's description
    ClearFontCache(&cache);
    EXPECT_EQ(cache.count, 0);
    EXPECT_FALSE(FontAlive(fa));
    EXPECT_FALSE(FontAlive(fc));
}

TEST(FontCacheTest, MoreFontsThanTheTableHoldsAreStillDeleted) {
    // Both arrays stand outside the block: the cache points into the descriptions until it is
    // destroyed, and the handles are looked up once more after that.
    LOGFONTW descriptions[60];
    HFONT fonts[60];
    {
        FontCache cache;
        for (int i = 0; i < 60; ++i) {
            // The heights run from 8 to 67 without a repeat, so no two requests can share a font.
            descriptions[i] = Description(8 + i);
            fonts[i] = GetCachedFont(&cache, &descriptions[i]);
            ASSERT_NE(fonts[i], 0u);
        }
        EXPECT_EQ(cache.count, kFontCacheCapacity);
        // The first 50 of the 60 fonts fill the table, and the remaining 10 are kept only so that
        // they can be deleted later.
        EXPECT_EQ(cache.uncached.size(), 10u);
        // A full table still answers for the descriptions it holds: number 3 is among the first 50
        // and gets its old font back.
        EXPECT_EQ(GetCachedFont(&cache, &descriptions[3]), fonts[3]);
        ClearFontCache(&cache);
        for (HFONT font : fonts) EXPECT_FALSE(FontAlive(font));

        // Refilled, then left to the cache's destructor: it deletes the shared
        // fonts and the unshared ones alike.
        for (int i = 0; i < 60; ++i) fonts[i] = GetCachedFont(&cache, &descriptions[i]);
    }
    // Nothing cleared the cache after it was refilled, so these fonts can only have been deleted
    // by its destructor at the end of the block.
    for (HFONT font : fonts) EXPECT_FALSE(FontAlive(font));
}

}  // namespace
