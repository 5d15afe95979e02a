// The tasks band's check knows exactly the names its readers look up: every
// entry of the readers' tables is known to it, and the depth at which it
// stops is the one at which the template reader stops.
#include "template/template_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/base/wide_string.h"
#include "template/attributes.h"
#include "template/formats.h"
#include "template/template_grammar.h"
#include "template/template_tree.h"
#include "tests/support/recorded_findings.h"
#include "tests/support/test_env.h"
#include "tests/template/xml_fixture.h"

namespace {

using template_test::XmlDoc;

const std::string kClsid = "{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}";

// The band's findings for a layout whose one plugin element holds `content`.
hs::ComPtr<hs_test::RecordedFindings> CheckContent(const std::string& content) {
    XmlDoc doc(hs::ToUtf16("<home><scheme/><default/><plugin clsid='" + kClsid + "' height='40'>" + content +
                           "</plugin></home>"));
    EXPECT_EQ(doc.parsed(), S_OK) << content;
    hs::ComPtr<hs_test::RecordedFindings> findings(new hs_test::RecordedFindings);
    hs::ComPtr<IXMLDOMNode> plugin(doc.Select(u"plugin"));
    hs::ComPtr<IXMLDOMNode> def(doc.Select(u"default"));
    const HomeScreenBandPlace place{sizeof(HomeScreenBandPlace), 1, 0, TRUE, TRUE};
    TemplateCheck check;
    check.CheckBand(plugin.Get(), def.Get(), place, findings.Get());
    return findings;
}

std::vector<std::string> Utf8(const std::vector<LPCWSTR>& names) {
    std::vector<std::string> all;
    for (LPCWSTR n : names) all.push_back(hs::ToUtf8(n));
    return all;
}

std::vector<std::string> Utf8(const std::vector<FormatAttributeName>& rows) {
    std::vector<std::string> all;
    for (const FormatAttributeName& row : rows) all.push_back(hs::ToUtf8(row.name));
    return all;
}

struct TableCase {
    const char* table;
    std::vector<std::string> names;
    std::string before, after;  // the element that carries the attribute, around it
};

TEST(TemplateCheck, KnowsEveryNameItsReadersLookUp) {
    const std::vector<TableCase> cases = {
        {"item format", Utf8(ItemFormatAttributes()), "<label ", "/>"},
        {"band format", Utf8(BandFormatAttributes()), "<background ", "/>"},
        {"icon",
         Utf8({kIconFileAttributes[0], kIconFileAttributes[1], kIconSizeAttributes[0], kIconSizeAttributes[1],
               kIconIndexAttributes[0], kIconIndexAttributes[1], kIconThemeNameAttribute}),
         "<label><icon ", "/></label>"},
        {"time field", Utf8(std::vector<LPCWSTR>(std::begin(kTimeFieldAttributes), std::end(kTimeFieldAttributes))),
         "<label><timeString ", "/></label>"},
        {"action", {hs::ToUtf8(kActionTarget)}, "<action ", "/>"},
    };
    for (const TableCase& c : cases) {
        for (const std::string& name : c.names) {
            const auto findings = CheckContent(c.before + name + "='1'" + c.after);
            EXPECT_TRUE(findings->Starting("unknown attribute").empty())
                << c.table << " " << name << ": " << findings->Starting("unknown attribute")[0].text;
        }
    }
    // Not a vacuous pass: a name no table holds is unknown, at that attribute.
    const auto slip = CheckContent("<label fgcolour='#000000'/>");
    ASSERT_EQ(slip->Starting("unknown attribute").size(), 1u);
    EXPECT_EQ(slip->Starting("unknown attribute")[0].node, "fgcolour");
    EXPECT_NE(slip->all[0].text.find("(did you mean 'fgcolor'?)"), std::string::npos) << slip->all[0].text;
}

TEST(TemplateCheck, KnowsEveryElementTheTreeBuilds) {
    std::string row;
    for (int code = 1; code < kDataFieldCount; ++code) row += "<" + hs::ToUtf8(DataFieldName(code)) + "/>";
    row += "<" + hs::ToUtf8(kTextGroupElement) + ">a</" + hs::ToUtf8(kTextGroupElement) + ">";
    const auto findings = CheckContent("<" + hs::ToUtf8(kLabelElement) + ">" + row + "</label>");
    EXPECT_TRUE(findings->Starting("unknown element").empty()) << findings->Starting("unknown element")[0].text;
    EXPECT_EQ(CheckContent("<label><pendingTask/></label>")->Starting("unknown element <pendingTask>").size(), 1u);
}

// Rows: text groups nested inside a label, and whether their innermost text
// lies past the depth the reader reads. The reader's count of nodes is the
// witness: it stops where the check says reading stops.
TEST(TemplateCheck, StopsAtTheDepthTheReaderStops) {
    struct Case {
        int groups;
        bool cut;
    };
    for (const Case c : {Case{kMaxTemplateDepth - 2, false}, Case{kMaxTemplateDepth - 1, true}}) {
        std::string nested;
        for (int i = 0; i < c.groups; ++i) nested += "<text>";
        nested += "x";
        for (int i = 0; i < c.groups; ++i) nested += "</text>";
        const std::string content = "<label>" + nested + "</label>";
        const auto findings = CheckContent(content);
        const auto deep = findings->Starting("nested " + std::to_string(kMaxTemplateDepth) + " elements deep");
        EXPECT_EQ(deep.size(), c.cut ? 1u : 0u) << c.groups;

        XmlDoc doc(hs::ToUtf16("<plugin>" + content + "</plugin>"));
        const LONG read = CountTemplateNodes(doc.root());
        // The label, the groups and the text: all of them, or all but the text.
        EXPECT_EQ(read, c.groups + 2 - (c.cut ? 1 : 0)) << c.groups;
    }
}

// Rows: an icon's size as written, and what the check says of it; the size
// it reports is the one the icon reader takes.
TEST(TemplateCheck, ReadsAnIconSizeAsTheIconReaderDoes) {
    struct Case {
        const char* size;
        const char* says;  // the start of the one finding at the size, or empty
    };
    for (const Case c : {Case{"large", ""}, Case{"24", ""},
                         Case{"huge", "iconsize='huge': not small, large or pixels; the icon is 16 pixels"},
                         Case{"24px", "iconsize='24px': not small, large or pixels; read as 24 pixels"}}) {
        const auto findings =
            CheckContent(std::string("<label><icon name='no-such-icon' iconsize='") + c.size + "'/></label>");
        const auto said = findings->Starting("iconsize=");
        ASSERT_EQ(said.size(), *c.says ? 1u : 0u) << c.size;
        if (*c.says) EXPECT_EQ(said[0].text, c.says);
    }
    // The picture types are the image cache's: its endings, in any case.
    EXPECT_TRUE(
        CheckContent("<label><icon filename='a.PNG'/></label>")->Starting("filename='a.PNG': no such picture").size() ==
        1);
    EXPECT_TRUE(CheckContent("<label><icon filename='a.jpeg'/></label>")
                    ->Starting("filename='a.jpeg': the tasks band reads pictures by their ending")
                    .size() == 1);
}

// A picture whose name reads is said for what it is when the band would
// draw nothing: no regular file, an empty file, a header with no data or
// damaged data behind it. One that decodes has nothing to say.
TEST(TemplateCheck, SaysWhatAPictureIsWhenNothingIsDrawn) {
    const std::string dir = hs_test::MakeTempDir("check-pictures");
    const std::string good = hs_test::ReadFile(std::string(HS_TEST_DATA_DIR) + "/png/icon_alpha_4x4.png");
    ASSERT_GT(good.size(), 60u);
    ASSERT_EQ(mkfifo((dir + "/fifo.png").c_str(), 0600), 0);
    hs_test::WriteFile(dir + "/empty.png", "");
    hs_test::WriteFile(dir + "/header.png", good.substr(0, 33));  // signature and IHDR only
    std::string damaged = good;
    for (size_t i = 41; i < damaged.size() - 12; ++i) damaged[i] = '\xA5';  // the compressed pixels
    hs_test::WriteFile(dir + "/damaged.png", damaged);
    hs_test::WriteFile(dir + "/good.png", good);
    struct Case {
        const char* file;
        std::string says;  // after "filename='PATH': "; empty: nothing
    };
    const Case cases[] = {
        {"fifo.png", dir + "/fifo.png is a FIFO, not a regular file; nothing is drawn"},
        {"empty.png", dir + "/empty.png is empty; nothing is drawn"},
        {"header.png", dir + "/header.png does not decode ("},
        {"damaged.png", dir + "/damaged.png does not decode ("},
        {"good.png", ""},
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.file;
        const auto said = CheckContent("<label><icon filename='" + path + "'/></label>")->Starting("filename=");
        ASSERT_EQ(said.size(), c.says.empty() ? 0u : 1u) << c.file;
        if (!c.says.empty()) EXPECT_EQ(said[0].text.rfind("filename='" + path + "': " + c.says, 0), 0u) << said[0].text;
    }
}

}  // namespace

// Text rules and task items: each mistake is said at its attribute or
// element, in the band's words; a layout that uses them right is clean.
TEST(TemplateCheck, TextRulesAndTaskItems) {
    struct Case {
        const char* name;
        std::string content;
        std::string node, text;  // the one finding expected; none when empty
    };
    const std::vector<Case> cases = {
        {"Clean",
         "<action target='sh -c true' argument='file' kind='today' index='1'/>"
         "<label collapse='yes' when='overdueTasks' above='1'><format when='overdueTasks' fgcolor='#C82828'/>"
         "<pendingTasks one='# task' other='# tasks'/><taskTitle kind='today' index='2'/><taskDue kind='high'/>"
         "<progress when='pendingTasks'/><timeString/><dateString format='long'/></label>",
         "", ""},
        {"MisspeltCounter", "<label when='overdueTask'/>", "when",
         "when='overdueTask': no counter of that name (did you mean 'overdueTasks'?); what it is on never shows"},
        {"FieldWithoutNumber", "<label><text when='timeString'/></label>", "when",
         "when='timeString': 'timeString' has no number to compare; what it is on never shows"},
        {"UnknownKind", "<label><taskTitle kind='tody'/></label>", "kind", "kind='tody'"},
        {"IndexOutOfRange", "<label><taskDue kind='today' index='0'/></label>", "index", "index='0'"},
        {"TaskWithoutKind", "<label><taskTitle/></label>", "taskTitle", "<taskTitle> without kind=: it shows no task"},
        {"TaskOutsideRows", "<taskTitle kind='today'/>", "taskTitle",
         "<taskTitle> outside every <label>: it is never painted"},
        {"CollapseKeyword", "<label collapse='no'/>", "collapse", "collapse='no'"},
        {"ArgumentKeyword", "<action argument='path' kind='today'/>", "argument", "argument='path'"},
        {"ArgumentWithoutKind", "<action argument='uid'/>", "action",
         "<action> with argument= but no kind=: the program is given no task"},
        {"FormsWithoutOther", "<label><overdueTasks one='# late'/></label>", "overdueTasks",
         "<overdueTasks> has plural forms but no other=: numbers of the other categories show as the number alone"},
        {"FormsOnAText", "<label><timeString one='#'/></label>", "one", "unknown attribute 'one' on <timeString>"},
        {"ConditionalFormatAttributes", "<label><format when='pendingTasks' font-size='9'/></label>", "font-size",
         "unknown attribute 'font-size' on <format> with when="},
        {"StillNotCounted", "<label><clock/></label>", "clock", "<clock> is not counted"},
        {"ThresholdWithoutField", "<label><text above='2'>x</text></label>", "above",
         "above='2' without when=: it is not read"},
    };
    for (const Case& c : cases) {
        const auto findings = CheckContent(c.content);
        std::string said;
        for (const auto& f : findings->all) said += "\n  " + f.text;
        if (c.text.empty()) {
            EXPECT_TRUE(findings->all.empty()) << c.name << ":" << said;
            continue;
        }
        ASSERT_EQ(findings->all.size(), 1u) << c.name << ":" << said;
        EXPECT_EQ(findings->all[0].node, c.node) << c.name;
        EXPECT_EQ(findings->all[0].text.rfind(c.text, 0), 0u) << c.name << ": " << findings->all[0].text;
    }
}
