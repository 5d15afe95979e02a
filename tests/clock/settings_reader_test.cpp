/*
 * Feeds small XML snippets to ReadClockSettings and compares what ends up in a ClockSettings. Read
 * builds the document for a pair of plug-in and default elements and starts from a newly
 * constructed ClockSettings, so a value the reader refuses shows up as the constructor's default.
 * The table test reaches its fields by byte offset through FieldAt, which lets one loop check
 * sizes, colours, modes and font members alike. The later tests cover what a table of integers
 * cannot: the face name, the italic flag, texts longer than their buffers, and null elements.
 */
#include "clock/settings_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "clock/colour_scheme.h"
#include "clock_test_support.h"
#include "platform/base/wide_string.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"

namespace {

using clock_test::ClockXml;

// The offset is in bytes and exactly four are copied, so the field there must be four bytes wide;
// a narrower one would bring its neighbours' bytes into the result. memcpy reads the bits without
// aliasing trouble, whether the field is signed or a colour.
int32_t FieldAt(const ClockSettings& s, size_t offset) {
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(&s) + offset, 4);
    return v;
}

// The document has to live until ReadClockSettings returns, because the two elements passed in
// come from it. The settings are returned by value and can be used after it is gone.
ClockSettings Read(const std::u16string& plugin, const std::u16string& defaults = u"<default/>") {
    ClockXml xml(plugin, defaults);
    ClockSettings s;
    ReadClockSettings(xml.Plugin(), xml.Default(), s);
    return s;
}

#define AT(field) offsetof(ClockSettings, field)
// LOGFONTW is embedded in ClockSettings, so a font member's offset is the structure's own offset
// plus the member's offset inside it.
constexpr size_t kLfHeight = AT(mlf) + offsetof(LOGFONTW, lfHeight);
constexpr size_t kLfWeight = AT(mlf) + offsetof(LOGFONTW, lfWeight);

// A row checks a single field. An element that sets several is therefore repeated with another
// offset, as with image_x and image_y.
struct FieldCase {
    const char16_t* plugin;
    const char16_t* defaults;
    size_t offset;
    int32_t expected;
};

TEST(ReadClockSettings, EveryAttributeReachesItsField) {
    // Colours are written red first but stored with red in the lowest byte: "#FF8000" becomes
    // 0x0080FF. A bad digit pair costs only its own channel, so "#G0FF00" gives red 0 and keeps
    // green, 0x00FF00. Hand centres accept C prefixes: "0x20,010" is 32 and, in octal, 8. With
    // "40" alone there is no pair, and x stays at its default of 32. Date modes ignore case
    // ("SHORT" gives 1), while font weights do not ("Bold" gives 400, "bold" 700).
    const FieldCase cases[] = {
        // The default element.
        {u"<plugin/>", u"<default padding-left=\"9\"/>", AT(m_paddingLeft), 9},
        {u"<plugin/>", u"<default b-border-color=\"#010203\"/>", AT(m_borderColour), 0x030201},
        {u"<plugin/>", u"<default fgcolor=\"#0000FF\"/>", AT(m_textColour), 0xFF0000},
        // The plug-in element.
        {u"<plugin height=\"80\"/>", u"<default/>", AT(m_height), 80},
        {u"<plugin height=\"abc\"/>", u"<default/>", AT(m_height), 64},
        {u"<plugin b-border-width=\"3\"/>", u"<default/>", AT(m_borderWidth), 3},
        {u"<plugin font-size=\"-13\"/>", u"<default/>", kLfHeight, -13},
        {u"<plugin font-weight=\"600\"/>", u"<default/>", kLfWeight, 600},
        {u"<plugin font-weight=\"bold\"/>", u"<default/>", kLfWeight, 700},
        {u"<plugin font-weight=\"Bold\"/>", u"<default/>", kLfWeight, 400},
        {u"<plugin font-weight=\"light\"/>", u"<default/>", kLfWeight, 400},
        {u"<plugin font-weight=\"normal\"/>", u"<default/>", kLfWeight, 400},
        {u"<plugin fgcolor=\"#FF8000\"/>", u"<default fgcolor=\"#00FF00\"/>", AT(m_textColour), 0x0080FF},
        // Only the default element gives the border colour, only the plug-in
        // element the border width.
        {u"<plugin b-border-color=\"#FFFFFF\"/>", u"<default/>", AT(m_borderColour), 0},
        {u"<plugin/>", u"<default b-border-width=\"5\"/>", AT(m_borderWidth), 1},
        // The analogue clock.
        {u"<plugin><analogueclock hand-center=\"0x20,010\"/></plugin>", u"<default/>", AT(m_analogueClockCentre_x), 32},
        {u"<plugin><analogueclock hand-center=\"0x20,010\"/></plugin>", u"<default/>", AT(m_analogueClockCentre_y), 8},
        {u"<plugin><analogueclock hand-center=\"40\"/></plugin>", u"<default/>", AT(m_analogueClockCentre_x), 32},
        {u"<plugin><analogueclock hand-center=\"x,y\"/></plugin>", u"<default/>", AT(m_analogueClockCentre_y), 32},
        {u"<plugin><analogueclock radius=\"20\"/></plugin>", u"<default/>", AT(m_analogueclockRadius), 20},
        {u"<plugin><analogueclock transparentColour=\"#FFFFFF\"/></plugin>", u"<default/>", AT(m_transparentColour),
         0xFFFFFF},
        {u"<plugin><analogueclock image_x=\"5\" image_y=\"6\"/></plugin>", u"<default/>", AT(m_image_x), 5},
        {u"<plugin><analogueclock image_x=\"5\" image_y=\"6\"/></plugin>", u"<default/>", AT(m_image_y), 6},
        // Hands: only inside "analogueclock".
        {u"<plugin><analogueclock><hourhand lengthscale=\"40\" widthscale=\"9\" fill-color=\"#112233\" "
         u"outline-color=\"#445566\"/></analogueclock></plugin>",
         u"<default/>", AT(m_hour_lengthscale), 40},
        {u"<plugin><analogueclock><hourhand widthscale=\"9\"/></analogueclock></plugin>", u"<default/>",
         AT(m_hour_widthscale), 9},
        {u"<plugin><analogueclock><hourhand fill-color=\"#112233\"/></analogueclock></plugin>", u"<default/>",
         AT(m_hour_fill_color), 0x332211},
        {u"<plugin><analogueclock><hourhand outline-color=\"#445566\"/></analogueclock></plugin>", u"<default/>",
         AT(m_hour_outline_color), 0x665544},
        {u"<plugin><analogueclock><minutehand lengthscale=\"90\"/></analogueclock></plugin>", u"<default/>",
         AT(m_minute_lengthscale), 90},
        {u"<plugin><analogueclock><minutehand widthscale=\"3\"/></analogueclock></plugin>", u"<default/>",
         AT(m_minute_widthscale), 3},
        {u"<plugin><analogueclock><minutehand fill-color=\"#0A0B0C\"/></analogueclock></plugin>", u"<default/>",
         AT(m_minute_fill_color), 0x0C0B0A},
        {u"<plugin><analogueclock><minutehand outline-color=\"#G0FF00\"/></analogueclock></plugin>", u"<default/>",
         AT(m_minute_outline_color), 0x00FF00},
        {u"<plugin><hourhand lengthscale=\"40\"/></plugin>", u"<default/>", AT(m_hour_lengthscale), 55},
        // Digital time, date, Internet Time.
        {u"<plugin><clock mode=\"24\" x=\"3\" y=\"4\"/></plugin>", u"<default/>", AT(m_clock_type), 2},
        {u"<plugin><clock mode=\"12\"/></plugin>", u"<default/>", AT(m_clock_type), 1},
        {u"<plugin><clock mode=\"24H\"/></plugin>", u"<default/>", AT(m_clock_type), 0},
        {u"<plugin><clock mode=\"24\" x=\"3\" y=\"4\"/></plugin>", u"<default/>", AT(m_clock_x), 3},
        {u"<plugin><clock mode=\"24\" x=\"3\" y=\"4\"/></plugin>", u"<default/>", AT(m_clock_y), 4},
        {u"<plugin><date mode=\"SHORT\"/></plugin>", u"<default/>", AT(m_date_type), 1},
        {u"<plugin><date mode=\"Long\" x=\"7\" y=\"8\"/></plugin>", u"<default/>", AT(m_date_type), 2},
        {u"<plugin><date mode=\"medium\"/></plugin>", u"<default/>", AT(m_date_type), 0},
        {u"<plugin><date mode=\"Long\" x=\"7\" y=\"8\"/></plugin>", u"<default/>", AT(m_date_x), 7},
        {u"<plugin><date mode=\"Long\" x=\"7\" y=\"8\"/></plugin>", u"<default/>", AT(m_date_y), 8},
        {u"<plugin><internetTime mode=\"1\" x=\"9\" y=\"10\"/></plugin>", u"<default/>", AT(m_at_type), 1},
        {u"<plugin><internetTime mode=\"2\"/></plugin>", u"<default/>", AT(m_at_type), 2},
        {u"<plugin><internetTime mode=\"on\"/></plugin>", u"<default/>", AT(m_at_type), 0},
        {u"<plugin><internetTime mode=\"1\" x=\"9\" y=\"10\"/></plugin>", u"<default/>", AT(m_at_x), 9},
        {u"<plugin><internetTime mode=\"1\" x=\"9\" y=\"10\"/></plugin>", u"<default/>", AT(m_at_y), 10},
        // Names compare case-sensitively.
        {u"<plugin Height=\"80\"/>", u"<default/>", AT(m_height), 64},
        {u"<plugin><Clock mode=\"24\"/></plugin>", u"<default/>", AT(m_clock_type), 0},
    };
    for (const FieldCase& c : cases) {
        ClockSettings s = Read(c.plugin, c.defaults);
        // Rows have no names, so the message prints both elements to identify the failing one.
        // EXPECT lets the remaining rows run after a failure.
        EXPECT_EQ(FieldAt(s, c.offset), c.expected) << hs::ToUtf8(c.plugin) << " " << hs::ToUtf8(c.defaults);
    }
}

TEST(ReadClockSettings, FontFaceAndStyle) {
    ClockSettings s = Read(u"<plugin font-face=\"DejaVu Sans\" font-style=\"italics\"/>");
    EXPECT_EQ(std::u16string(s.mlf.lfFaceName), u"DejaVu Sans");
    EXPECT_EQ(s.mlf.lfItalic, 1);
    // Only the exact word "italics" sets the flag; the singular and the capitalised form both
    // leave it at 0.
    EXPECT_EQ(Read(u"<plugin font-style=\"italic\"/>").mlf.lfItalic, 0);
    EXPECT_EQ(Read(u"<plugin font-style=\"Italics\"/>").mlf.lfItalic, 0);

    // Without the attribute the field is left alone.
    ClockXml xml(u"<plugin/>");
    // The flag is set to 1 beforehand because a new ClockSettings holds 0, which would look the
    // same whether the reader skipped the field or wrote 0. Read cannot be used here, as it makes
    // its own settings.
    s = ClockSettings();
    s.mlf.lfItalic = 1;
    ReadClockSettings(xml.Plugin(), xml.Default(), s);
    EXPECT_EQ(s.mlf.lfItalic, 1);
}

TEST(ReadClockSettings, OverLongTextsAreCutAtTheirCapacity) {
    // lfFaceName holds 32 characters including the terminator, so 31 of these 40 remain.
    std::u16string face(40, u'F');
    ClockSettings s = Read(u"<plugin font-face=\"" + face + u"\"/>");
    EXPECT_EQ(std::u16string(s.mlf.lfFaceName), std::u16string(31, u'F'));

    // An attribute text longer than the reading buffer: the colour name is
    // cut, not overrun, and still resolves (to the fallback here).
    std::u16string name(600, u'n');
    s = Read(u"<plugin fgcolor=\"" + name + u"\"/>");
    // The expected colour is asked of the system at run time, so the test does not depend on a
    // particular colour scheme.
    EXPECT_EQ(s.m_textColour, GetSysColor(static_cast<int>(kSchemeFallbackSysColour)));

    WCHAR buffer[8];
    ClockXml xml(u"<plugin font-face=\"abcdefghijk\"/>");
    hs::ComPtr<IXMLDOMNamedNodeMap> attributes;
    // The calls below all need this map, so a failure here ends the test at once.
    ASSERT_EQ(xml.Plugin()->get_attributes(attributes.Out()), S_OK);
    // The capacity counts the terminator: 8 leaves room for the seven letters "abcdefg". A cut
    // text still counts as read and returns true.
    EXPECT_TRUE(ReadTextAttr(attributes.Get(), u"font-face", buffer, 8));
    EXPECT_EQ(std::u16string(buffer), u"abcdefg");
    // The 5 is a marker. The attribute exists but its text is no number, so the reader must return
    // false and leave the caller's value as it was.
    LONG value = 5;
    EXPECT_FALSE(ReadIntAttr(attributes.Get(), u"font-face", &value));
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(ReadTextAttr(attributes.Get(), u"missing", buffer, 8));
}

// Null elements are valid input and mean that nothing was configured. Comparing the whole
// structure with a new one catches a write to any field, without a list that must grow with
// ClockSettings.
TEST(ReadClockSettings, NoElementsReadNothing) {
    ClockSettings s;
    ReadClockSettings(nullptr, nullptr, s);
    ClockSettings fresh;
    EXPECT_EQ(std::memcmp(&s, &fresh, sizeof(s)), 0);
}

}  // namespace
