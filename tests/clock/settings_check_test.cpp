// The clock band's check knows exactly the names its settings reader looks
// up: every entry of the reader's tables, and nothing else.
#include "clock/settings_check.h"

#include <gtest/gtest.h>

#include <string>

#include "clock/setting_values.h"
#include "clock/settings_grammar.h"
#include "platform/base/wide_string.h"
#include "platform/com/automation.h"
#include "platform/xml/xml_dom.h"
#include "tests/support/recorded_findings.h"

namespace {

hs::ComPtr<hs_test::RecordedFindings> CheckPlugin(const std::string& plugin) {
    hs::ComPtr<IXMLDOMDocument> doc;
    EXPECT_EQ(hs::CreateDOMDocument(nullptr, IID_IXMLDOMDocument, doc.OutVoid()), S_OK);
    hs::BstrPtr text(SysAllocString(hs::ToUtf16("<home><default/>" + plugin + "</home>").c_str()));
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(doc->loadXML(text.Get(), &ok), S_OK) << plugin;
    hs::BstrPtr query(SysAllocString(u"home/plugin"));
    hs::ComPtr<IXMLDOMNode> element;
    doc->selectSingleNode(query.Get(), element.Out());
    hs::ComPtr<hs_test::RecordedFindings> findings(new hs_test::RecordedFindings);
    const HomeScreenBandPlace place{sizeof(HomeScreenBandPlace), 1, 0, TRUE, TRUE};
    CheckClockBand(element.Get(), nullptr, place, findings.Get());
    return findings;
}

template <size_t N>
void ExpectKnown(const LPCWSTR (&names)[N], const std::string& before, const std::string& after) {
    for (LPCWSTR name : names) {
        const auto findings = CheckPlugin(before + hs::ToUtf8(name) + "='1'" + after);
        EXPECT_TRUE(findings->Starting("unknown").empty()) << hs::ToUtf8(name) << ": " << findings->all[0].text;
    }
}

TEST(ClockSettingsCheck, KnowsEveryNameTheReaderLooksUp) {
    const std::string face = "<analogueclock/>";
    ExpectKnown(kPluginAttributes, "<plugin ", ">" + face + "</plugin>");
    ExpectKnown(kFaceAttributes, "<plugin><analogueclock ", "/></plugin>");
    ExpectKnown(kHandAttributes, "<plugin><analogueclock><hourhand ", "/></analogueclock></plugin>");
    ExpectKnown(kPlacedTextAttributes, "<plugin>" + face + "<date ", "/></plugin>");
    std::string children;
    for (LPCWSTR name : kPluginElements) children += "<" + hs::ToUtf8(name) + "/>";
    EXPECT_TRUE(CheckPlugin("<plugin>" + children + "</plugin>")->Starting("unknown").empty());
    // Not a vacuous pass: a name the reader does not look up is unknown.
    const auto slip = CheckPlugin("<plugin>" + face + "<date mode='short' xx='1'/><time/></plugin>");
    ASSERT_EQ(slip->Starting("unknown").size(), 2u);
    EXPECT_EQ(slip->Starting("unknown attribute 'xx' on <date>")[0].node, "xx");
    EXPECT_EQ(slip->Starting("unknown element <time>")[0].node, "time");
}

// What the reader makes of a mode is what the check takes: each of the
// reader's choices is clean, anything else is said.
TEST(ClockSettingsCheck, TakesTheModesTheReaderTakes) {
    for (const ModeChoice& m : kTimeModes)
        EXPECT_TRUE(
            CheckPlugin("<plugin><analogueclock/><clock mode='" + hs::ToUtf8(m.text) + "'/></plugin>")->all.empty());
    for (const ModeChoice& m : kDateModes)
        EXPECT_TRUE(
            CheckPlugin("<plugin><analogueclock/><date mode='" + hs::ToUtf8(m.text) + "'/></plugin>")->all.empty());
    EXPECT_EQ(CheckPlugin("<plugin><analogueclock/><date mode='medium'/></plugin>")->Starting("mode='medium'").size(),
              1u);
}

// Rows: a hand centre and an Internet Time mode, and whether the check says
// the reader leaves its default: exactly when the reader does not take it.
TEST(ClockSettingsCheck, SaysADefaultStaysWhenTheReaderKeepsIt) {
    struct Case {
        const char* centre;
        bool kept;
    };
    for (const Case c : {Case{"40,30", false}, Case{" 0x20,-5", false}, Case{"40,30 and more", false},
                         Case{"40;30", true}, Case{"40,", true}, Case{"", true}}) {
        const auto findings =
            CheckPlugin(std::string("<plugin><analogueclock hand-center='") + c.centre + "'/></plugin>");
        LONG x = 0, y = 0;
        EXPECT_EQ(!ParseHandCentre(hs::ToUtf16(c.centre), &x, &y), c.kept) << c.centre;
        EXPECT_EQ(findings->Starting("hand-center=").size(), c.kept ? 1u : 0u) << c.centre;
    }
    struct Mode {
        const char* mode;
        bool shown;
    };
    for (const Mode m : {Mode{"1", true}, Mode{" 1 ", true}, Mode{"2", false}, Mode{"one", false}}) {
        const auto findings =
            CheckPlugin(std::string("<plugin><analogueclock/><internetTime mode='") + m.mode + "'/></plugin>");
        EXPECT_EQ(findings->Starting("mode=").empty(), m.shown) << m.mode;
    }
}

}  // namespace
