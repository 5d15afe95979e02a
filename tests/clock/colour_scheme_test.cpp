#include "clock/colour_scheme.h"

#include <gtest/gtest.h>

#include "clock/settings_reader.h"
#include "clock_test_support.h"
#include "platform/gdi/gdi.h"
#include "platform/base/wide_string.h"

namespace {

using clock_test::SetSchemeValues;
using clock_test::WriteTempFile;

COLORREF Fallback() { return GetSysColor(static_cast<int>(kSchemeFallbackSysColour)); }

// Resolves one name the way Initialize does: the scheme text held only
// between LoadSchemeText and FreeSchemeText.
COLORREF Resolve(const char16_t* name) {
    HANDLE file = LoadSchemeText();
    COLORREF colour = SchemeColour(name);
    FreeSchemeText(file);
    return colour;
}

const char kScheme[] =
    "<?xml version=\"1.0\"?>\n"
    "<!-- ALPHA before the marker: #FFFFFF -->\n"
    "<scheme>\n"
    "  <color name=\"ALPHABET\" value=\"#010203\"/>\n"
    "  <color name=\"ALPHA\" value=\"#102030\"/>\n"
    "  <color name=\"BETA\" value=\"#A0B0C0\"/>\n"
    "  <color name=\"Café\" value=\"#0A0B0C\"/>\n"
    "</scheme>\n";

TEST(SchemeColour, NamesFromTheFileTheRegistryNames) {
    std::u16string path = hs::ToUtf16(WriteTempFile("scheme-a.xml", kScheme));
    SetSchemeValues(path.c_str(), nullptr);
    EXPECT_EQ(Resolve(u"BETA"), 0x00C0B0A0u);
    // A prefix of a longer name written earlier matches the longer entry.
    EXPECT_EQ(Resolve(u"ALPHA"), 0x00030201u);
    EXPECT_EQ(Resolve(u"Café"), 0x000C0B0Au);  // the file is UTF-8 text
    EXPECT_EQ(Resolve(u"beta"), Fallback());
    EXPECT_EQ(Resolve(u"GAMMA"), Fallback());
    // Outside Initialize's window there is no scheme text.
    EXPECT_EQ(SchemeColour(u"BETA"), Fallback());
}

TEST(SchemeColour, ANameOnlyBeforeTheMarkerIsNotFound) {
    std::u16string path = hs::ToUtf16(WriteTempFile("scheme-b.xml", "GAMMA #123456\n<scheme>\n</scheme>\n"));
    SetSchemeValues(path.c_str(), nullptr);
    EXPECT_EQ(Resolve(u"GAMMA"), Fallback());
}

TEST(SchemeColour, EmptyColorSchemeFallsBackToScheme) {
    std::u16string path = hs::ToUtf16(WriteTempFile("scheme-c.xml", "<scheme> DELTA #0000FF"));
    SetSchemeValues(u"", path.c_str());
    EXPECT_EQ(Resolve(u"DELTA"), 0x00FF0000u);
    // "ColorScheme" wins when it names a file.
    std::u16string other = hs::ToUtf16(WriteTempFile("scheme-d.xml", "<scheme> DELTA #00FF00"));
    SetSchemeValues(other.c_str(), path.c_str());
    EXPECT_EQ(Resolve(u"DELTA"), 0x0000FF00u);
}

TEST(SchemeColour, UnreadableSchemesGiveTheFallback) {
    // A UTF-16 file: its bytes as 8-bit text hold no match.
    std::string utf16;
    for (char c : std::string("<scheme> DELTA #0000FF")) {
        utf16.push_back(c);
        utf16.push_back('\0');
    }
    std::u16string wide = hs::ToUtf16(WriteTempFile("scheme-utf16.xml", "\xFF\xFE" + utf16));
    SetSchemeValues(wide.c_str(), nullptr);
    EXPECT_EQ(Resolve(u"DELTA"), Fallback());

    SetSchemeValues(u"/nonexistent/scheme.xml", nullptr);
    HANDLE file = LoadSchemeText();
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SchemeColour(u"DELTA"), Fallback());
    FreeSchemeText(file);

    SetSchemeValues(nullptr, nullptr);
    EXPECT_EQ(Resolve(u"DELTA"), Fallback());
}

TEST(ColourFromText, NumberSignOrSchemeName) {
    std::u16string path = hs::ToUtf16(WriteTempFile("scheme-e.xml", "<scheme> EPSILON #203040"));
    SetSchemeValues(path.c_str(), nullptr);
    HANDLE file = LoadSchemeText();
    EXPECT_EQ(ColourFromText(u"#FF8000"), 0x000080FFu);
    EXPECT_EQ(ColourFromText(u"EPSILON"), 0x00403020u);
    EXPECT_EQ(ColourFromText(u""), 0x00403020u);  // the empty name matches at the marker
    FreeSchemeText(file);
}

}  // namespace
