/*
 * Checks the template's attribute readers: colour texts, hexadecimal digits, data field names,
 * typed reads from an element's attributes, the loading of a scheme's colours and the resolving of
 * paths against the Home folder. Colour names resolve through one table that GetSchemeColorTable
 * hands out by reference and that outlives a test. Tests that look names up therefore clear it
 * first and then fill it, either entry by entry or by loading a scheme.
 */
#include "template/attributes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/shell/shell.h"
#include "tests/template/xml_fixture.h"

using template_test::AttributesOf;
using template_test::Narrow;
using template_test::XmlDoc;

namespace {

// Zero bytes give the entries empty names and the value 0, so a colour left by an earlier test
// can't be found.
void ClearSchemeTable() { std::memset(&GetSchemeColorTable(), 0, sizeof(SchemeColorTable)); }

// Fills an entry without the XML loader, so that ParseColor is tested on its own. The index is not
// checked and must lie inside the table.
void SetSchemeEntry(int i, const char16_t* name, COLORREF value) {
    SchemeColor& entry = GetSchemeColorTable().entries[i];
    hs::CopyWide(entry.name, kSchemeNameCapacity, name);
    entry.value = value;
}

// A COLORREF keeps red in its lowest byte, so the bytes come out in reverse: #FF8000 is red FF,
// green 80 and blue 00, which makes 0x000080FF.
TEST(ParseColor, HexadecimalNamedAndOtherTexts) {
    ClearSchemeTable();
    SetSchemeEntry(0, u"COLOR_HOMETEXT", 0x00112233);
    SetSchemeEntry(1, u"COLOR_HOMERULE", 0x00445566);
    SetSchemeEntry(2, u"COLOR_HOMETEXT", 0x00FFFFFF);  // a later duplicate never wins
    struct Case {
        const char16_t* text;
        COLORREF expected;
    } cases[] = {
        {u"#FF8000", 0x000080FF},
        {u"#ff8000", 0x000080FF},
        {u"#12", 0x00000012},          // missing digits count 0
        {u"#GG0000", 0},               // not hexadecimal: 0 per digit
        {u"#0A0B0C", 0x000C0B0A},
        {u"#010203FFFF", 0x00030201},  // beyond six digits ignored
        {u"#", 0},
        {u"COLOR_HOMETEXT", 0x00112233},
        {u"COLOR_HOMERULE", 0x00445566},
        {u"COLOR_HOMEHIGHLIGHT", 0},   // not in the table
        {u"COLOR_hometext", 0},        // names compare case-sensitively
        {u"color_hometext", 0},        // no "COLOR" prefix, no number sign
        {u"FF8000", 0},
        {u"transparent", 0},
        {u"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseColor(c.text), c.expected) << Narrow(c.text);
    }
    EXPECT_EQ(ParseColor(nullptr), 0u);
    // A text far longer than the working copy is still read from its start.
    std::u16string longText = u"#102030" + std::u16string(1000, u'F');
    // The six digits after the sign are used up before the first F, which leaves red 10, green 20
    // and blue 30.
    EXPECT_EQ(ParseColor(longText.c_str()), 0x00302010u);
}

// The last six characters are neighbours of the valid ranges: g and G follow f and F, the slash
// and the colon enclose 0 to 9, and the last two come just before A and a. A range check that is
// off by one would give them something other than 0.
TEST(HexDigitValue, DigitsLettersAndOthers) {
    const std::u16string digits = u"0123456789abcdefABCDEFgG/:@`";
    const int expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                            10, 11, 12, 13, 14, 15, 0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < digits.size(); ++i) {
        EXPECT_EQ(HexDigitValue(digits[i]), expected[i]) << i;
    }
}

TEST(LookupDataField, NamesCompareWithoutCase) {
    struct Case {
        const char16_t* name;
        int code;
    } cases[] = {
        {u"pendingTasks", 1}, {u"PendingTasks", 1}, {u"PENDINGTASKS", 1}, {u"overdueTasks", 2},
        {u"timeString", 4},   {u"unreadSMS", 7},    {u"progress", 15},    {u"yesterdaysTasks", 18},
        {u"dateString", 19},  {u"clock", 20},       {u"UNKNOWN", 0},      {u"unknown", 0},
        {u"label", 0},        {u"", 0},             {u"pendingTask", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LookupDataField(c.name), c.code) << Narrow(c.name);
    }
    // Starts at 1 because 0 is the answer for an unknown name. Each code's name must lead back to
    // the same code, so two codes with one name would fail here.
    for (int code = 1; code < kDataFieldCount; ++code) {
        EXPECT_EQ(LookupDataField(DataFieldName(code)), code);
    }
}

// The readers return whether the attribute exists, not whether its text made sense. An absent one
// leaves the destination alone; a present one overwrites it, if need be with 0 or an empty text.
TEST(AttributeReaders, PresentAbsentEmptyAndNumbers) {
    XmlDoc doc(u"<e s='hello' empty='' n=' 42 ' neg='-7' bad='12abc' c='#FF0000' Name='x'/>");
    ASSERT_EQ(doc.parsed(), S_OK);
    hs::ComPtr<IXMLDOMNamedNodeMap> attributes(AttributesOf(doc.root()));
    ASSERT_TRUE(attributes);

    WCHAR text[16] = u"keep";
    EXPECT_FALSE(ReadStringAttribute(attributes.Get(), u"missing", text));
    EXPECT_EQ(Narrow(text), "keep");
    EXPECT_FALSE(ReadStringAttribute(attributes.Get(), u"name", text));  // names are case-sensitive
    EXPECT_EQ(Narrow(text), "keep");
    EXPECT_TRUE(ReadStringAttribute(attributes.Get(), u"s", text));
    EXPECT_EQ(Narrow(text), "hello");
    EXPECT_TRUE(ReadStringAttribute(attributes.Get(), u"empty", text));
    EXPECT_EQ(Narrow(text), "");

    LONG number = 5;
    EXPECT_FALSE(ReadIntAttribute(attributes.Get(), u"missing", &number));
    EXPECT_EQ(number, 5);
    EXPECT_TRUE(ReadIntAttribute(attributes.Get(), u"n", &number));
    EXPECT_EQ(number, 42);
    EXPECT_TRUE(ReadLongAttribute(attributes.Get(), u"neg", &number));
    EXPECT_EQ(number, -7);
    number = 5;
    EXPECT_TRUE(ReadIntAttribute(attributes.Get(), u"bad", &number));  // present, does not convert
    EXPECT_EQ(number, 0);

    COLORREF color = 0x123456;
    EXPECT_FALSE(ReadColorAttribute(attributes.Get(), u"missing", &color));
    EXPECT_EQ(color, 0x123456u);
    EXPECT_TRUE(ReadColorAttribute(attributes.Get(), u"c", &color));
    EXPECT_EQ(color, 0x0000FFu);
    // The variable still holds red from the read before, so the black below shows that an empty
    // attribute is written and not skipped.
    EXPECT_TRUE(ReadColorAttribute(attributes.Get(), u"empty", &color));
    EXPECT_EQ(color, 0u);
}

TEST(AttributeReaders, OverLongTextIsCutAtTheCapacity) {
    std::u16string value(300, u'a');
    XmlDoc doc(u"<e v='" + value + u"'/>");
    ASSERT_EQ(doc.parsed(), S_OK);
    hs::ComPtr<IXMLDOMNamedNodeMap> attributes(AttributesOf(doc.root()));
    // A guard after the 32-unit destination shows any write beyond it.
    struct {
        WCHAR name[kSchemeNameCapacity];
        WCHAR guard[8];
    } buffer;
    // The sign differs both from the letter a and from zero, so a stray character and a stray
    // terminator would both show.
    for (WCHAR& c : buffer.guard) c = u'#';
    EXPECT_TRUE(ReadStringAttribute(attributes.Get(), u"v", buffer.name));
    // One unit of the capacity goes to the terminating zero.
    EXPECT_EQ(hs::WideLength(buffer.name), kSchemeNameCapacity - 1);
    for (WCHAR c : buffer.guard) EXPECT_EQ(c, u'#');
}

// Starts each test from a cleared table, because loading a scheme leaves the entries it does not
// reach as they were.
class SchemeColors : public ::testing::Test {
protected:
    void SetUp() override { ClearSchemeTable(); }
    // May be called several times in one test, each load going on top of the last. The document is
    // gone on return, so the tests read what the table itself holds. A text that does not parse
    // ends this helper, not the test that called it.
    void Load(const std::u16string& xml) {
        XmlDoc doc(xml);
        ASSERT_EQ(doc.parsed(), S_OK);
        EXPECT_EQ(LoadSchemeColors(doc.root()), S_OK);
    }
    static const SchemeColor& Entry(int i) { return GetSchemeColorTable().entries[i]; }
};

// Values are resolved while the table fills, so COLOR_B finds COLOR_A, while COLOR_C asks too
// early, gets 0 and is not looked at again once COLOR_D is stored.
TEST_F(SchemeColors, EarlierNamesResolveLaterOnesDoNot) {
    Load(u"<scheme>"
         u"<color name='COLOR_A' value='#102030'/>"
         u"<color name='COLOR_B' value='COLOR_A'/>"
         u"<color name='COLOR_C' value='COLOR_D'/>"
         u"<color name='COLOR_D' value='#FFFFFF'/>"
         u"</scheme>");
    EXPECT_EQ(Narrow(Entry(0).name), "COLOR_A");
    EXPECT_EQ(Entry(0).value, 0x00302010u);
    EXPECT_EQ(Entry(1).value, 0x00302010u);
    EXPECT_EQ(Entry(2).value, 0u);  // COLOR_D is defined only later
    EXPECT_EQ(Entry(3).value, 0x00FFFFFFu);
    EXPECT_EQ(ParseColor(u"COLOR_B"), 0x00302010u);
}

// The position of an element picks the entry, not its name, and only attributes that are present
// are written. Entry 0 is thus called COLOR_A, COLOR_X and COLOR_Y in turn, while its value stops
// at 0x000A0A0A.
TEST_F(SchemeColors, EntriesBelongToPositionsAndTheLastLoadWins) {
    Load(u"<scheme><color name='COLOR_A' value='#010101'/><color name='COLOR_B' value='#020202'/>"
         u"<color name='COLOR_C' value='#030303'/></scheme>");
    // A shorter scheme overwrites what it reaches; entry 1 lacks its name, so
    // only the value changes; entry 2 is not reached and keeps the old one.
    Load(u"<scheme><color name='COLOR_X' value='#0A0A0A'/><color value='#0B0B0B'/></scheme>");
    EXPECT_EQ(Narrow(Entry(0).name), "COLOR_X");
    EXPECT_EQ(Entry(0).value, 0x000A0A0Au);
    EXPECT_EQ(Narrow(Entry(1).name), "COLOR_B");
    EXPECT_EQ(Entry(1).value, 0x000B0B0Bu);
    EXPECT_EQ(Narrow(Entry(2).name), "COLOR_C");
    EXPECT_EQ(Entry(2).value, 0x00030303u);
    // Another load that only names an entry keeps its value; a scheme without
    // colours changes nothing; the old COLOR_A name is gone.
    Load(u"<scheme><color name='COLOR_Y'/></scheme>");
    Load(u"<scheme/>");
    EXPECT_EQ(Narrow(Entry(0).name), "COLOR_Y");
    EXPECT_EQ(Entry(0).value, 0x000A0A0Au);
    EXPECT_EQ(ParseColor(u"COLOR_A"), 0u);
}

TEST_F(SchemeColors, SixtyColoursFillFiftyEntries) {
    std::u16string xml = u"<scheme>";
    for (int i = 0; i < 60; ++i) {
        char color[64];
        // Puts i into the blue digits, which end up in bits 16 to 23 of the COLORREF: entry 49 is
        // #000031, hence 49u << 16 below.
        snprintf(color, sizeof color, "<color name='COLOR_%d' value='#0000%02x'/>", i, i);
        xml += hs::ToUtf16(color);
    }
    xml += u"</scheme>";
    Load(xml);
    EXPECT_EQ(Narrow(Entry(49).name), "COLOR_49");
    EXPECT_EQ(Entry(49).value, 49u << 16);
    EXPECT_EQ(ParseColor(u"COLOR_55"), 0u);
}

TEST_F(SchemeColors, OverLongNameIsCut) {
    Load(u"<scheme><color name='COLOR_" + std::u16string(100, u'Z') + u"' value='#FFFFFF'/>"
         u"<color name='COLOR_OK' value='#010203'/></scheme>");
    // The name has 106 characters. The intact entry after it shows that the cut one did not run
    // over into its neighbour.
    EXPECT_EQ(hs::WideLength(Entry(0).name), kSchemeNameCapacity - 1);
    EXPECT_EQ(Narrow(Entry(1).name), "COLOR_OK");
}

// Builds the expected folder from the shell's own answer, so the test does not depend on where
// application data lies on the machine.
std::u16string HomeFolder() {
    WCHAR appData[MAX_PATH] = {};
    EXPECT_TRUE(SHGetSpecialFolderPath(0, appData, CSIDL_APPDATA, FALSE));
    std::u16string home(appData);
    for (char16_t& c : home) {
        if (c == u'/') c = u'\\';
    }
    // Without the added separator the folder's last part would run together with Home.
    if (!home.empty() && home.back() != u'\\') home += u'\\';
    return home + u"Home";
}

// A relative name goes under the Home folder, while one that starts with either kind of slash
// stays where it is and only has its slashes turned.
TEST(ResolveHomePath, RelativeAbsoluteAndTooLong) {
    WCHAR path[512];
    hs::CopyWide(path, 512, u"icons/mail.ico");
    EXPECT_TRUE(ResolveHomePath(path));
    EXPECT_EQ(std::u16string(path), HomeFolder() + u"\\icons\\mail.ico");

    hs::CopyWide(path, 512, u"/Windows/calc.exe");
    EXPECT_TRUE(ResolveHomePath(path));
    EXPECT_EQ(std::u16string(path), u"\\Windows\\calc.exe");

    hs::CopyWide(path, 512, u"\\Windows\\a.bmp");
    EXPECT_TRUE(ResolveHomePath(path));
    EXPECT_EQ(std::u16string(path), u"\\Windows\\a.bmp");

    // A relative name whose full path does not fit a 128-unit buffer gives
    // no name at all, and nothing is written beyond the buffer.
    struct {
        WCHAR path[128];
        WCHAR guard[4];
    } small;
    for (WCHAR& c : small.guard) c = u'#';
    // With its zero the name takes 121 of the 128 units, so it fits by itself; the folder put
    // before it, with only 7 units left, makes the path too long.
    std::u16string name(120, u'n');
    hs::CopyWide(small.path, 128, name.c_str());
    EXPECT_FALSE(ResolveHomePath(small.path));
    EXPECT_EQ(small.path[0], 0);
    for (WCHAR c : small.guard) EXPECT_EQ(c, u'#');
}

}  // namespace
