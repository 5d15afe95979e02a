// The lines of `homescreen status`: its three formats, its template and the
// template's mistakes, from fields given directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "homescreen/status_fields.h"

namespace {

using homescreen::StatusField;
using homescreen::StatusFormat;
using homescreen::StatusStyle;

// Order matters here: the first field supplies the text when no template is given, and the Waybar
// test slices off the first two as pure counters.
const std::vector<StatusField> kFields = {
    {"pendingTasks", 3, std::nullopt},
    {"overdueTasks", 0, std::nullopt},
    {"calSubject", 1, std::string("Tea \"at\" 5\n\tback\\\x01 caf\xC3\xA9")},
};

TEST(StatusLines, JsonGivesEveryFieldWithTextsEscaped) {
    EXPECT_EQ(homescreen::FormatStatus({StatusFormat::kJson, "", ""}, kFields),
              "{\"pendingTasks\":3,\"overdueTasks\":0,"
              "\"calSubject\":\"Tea \\\"at\\\" 5\\n\\tback\\\\\\u0001 caf\xC3\xA9\"}");
    EXPECT_EQ(homescreen::FormatStatus({StatusFormat::kJson, "", ""}, {}), "{}");
}

TEST(StatusLines, WaybarHasTextTooltipAClassPerNonzeroFieldAndAPercentage) {
    const std::vector<StatusField> counters(kFields.begin(), kFields.begin() + 2);
    // overdueTasks is 0, so it keeps its tooltip line but adds no class; with no percentage field
    // named, that member is left out.
    EXPECT_EQ(homescreen::FormatStatus({StatusFormat::kWaybar, "", ""}, counters),
              "{\"text\":\"3\",\"tooltip\":\"pendingTasks: 3\\noverdueTasks: 0\",\"class\":[\"pendingTasks\"]}");
    struct Case {
        LONG number;
        const char* percentage;
    };
    // The percentage is clamped to 0..100, so 150 gives 100 and -3 gives 0, while the text keeps
    // the raw number.
    for (const Case c : {Case{42, "42"}, Case{150, "100"}, Case{-3, "0"}}) {
        const std::vector<StatusField> fields = {{"progress", c.number, std::nullopt}};
        const std::string line = homescreen::FormatStatus({StatusFormat::kWaybar, "{progress}%", "progress"}, fields);
        // The closing brace in the searched string keeps 42 from matching a longer number such as
        // 420.
        EXPECT_NE(line.find(std::string("\"percentage\":") + c.percentage + "}"), std::string::npos) << line;
        EXPECT_NE(line.find("\"text\":\"" + std::to_string(c.number) + "%\""), std::string::npos) << line;
    }
}

TEST(StatusLines, TextExpandsTheTemplateOnOneLine) {
    struct Case {
        const char* text;
        const char* line;
    };
    // Triple braces read as an escaped brace around a field, giving {0}. In calSubject only the
    // newline turns into a space; the tab and 0x01 stay.
    for (const Case c : {Case{"{pendingTasks} due", "3 due"},
                         Case{"{{{overdueTasks}}} late", "{0} late"},
                         Case{"{calSubject}", "Tea \"at\" 5 \tback\\\x01 caf\xC3\xA9"},
                         Case{"[{gone}]", "[]"},  // a field a reloaded layout no longer gives
                         Case{"", "3"}}) {        // none given: the first field's value
        EXPECT_EQ(homescreen::FormatStatus({StatusFormat::kText, c.text, ""}, kFields), c.line) << c.text;
    }
}

TEST(StatusLines, TemplateMistakesAndUnknownNamesAreFound) {
    for (const char* bad : {"{", "a}", "{}", "{a{b}}", "x {pendingTasks"}) {
        std::string why;
        EXPECT_FALSE(homescreen::CheckTemplate(bad, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
    std::string why;
    // Only the form is checked here: a and b pass though no field has those names.
    EXPECT_TRUE(homescreen::CheckTemplate("{{}} {a} {b}", &why)) << why;
    // The repeated nope is reported once, and the percentage's name follows those of the template.
    const StatusStyle style{StatusFormat::kWaybar, "{pendingTasks} {nope} {nope}", "later"};
    EXPECT_EQ(homescreen::UnknownNames(style, kFields), (std::vector<std::string>{"nope", "later"}));
}

}  // namespace
