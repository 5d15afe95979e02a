// Text that reads right, from the layout to the painted band: plural forms
// by the locale's rules, items and rows shown only while a counter passes a
// threshold, colours that apply past one, the next tasks' titles and due
// times, collapsing rows, progress and the clock's texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/image_cache.h"
#include "platform/base/wide_string.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/locale.h"
#include "template/formats.h"
#include "template/node_rules.h"
#include "template/paint.h"
#include "template/template_grammar.h"
#include "template/template_tree.h"
#include "tests/support/surface.h"
#include "tests/template/xml_fixture.h"

using template_test::XmlDoc;

namespace {

// The locale of the texts for one test.
class Locale {
public:
    explicit Locale(const char* name) { setenv("LC_ALL", name, 1); }
    ~Locale() { unsetenv("LC_ALL"); }
};

// A band built from a `plugin` element as a load builds it, painted from the
// sources a test gives.
class Band {
public:
    explicit Band(const std::string& content)
        : m_doc(
              hs::ToUtf16("<pnxml><default fgcolor='#000001'/><plugin height='60'>" + content + "</plugin></pnxml>")) {
        EXPECT_EQ(m_doc.parsed(), S_OK) << content;
        hs::ComPtr<IXMLDOMNode> defaultElement(m_doc.Select(u"default"));
        m_plugin = m_doc.Select(u"plugin");
        std::memset(&m_defaults, 0, sizeof(m_defaults));
        BuildDefaultFormats(defaultElement.Get(), m_plugin.Get(), &m_defaults, &m_cache);
        m_heap = HeapCreate(HEAP_NO_SERIALIZE, 0, 0);
        PrepareRootNode(&m_root, &m_defaults);
        EXPECT_EQ(BuildTemplateTree(m_plugin.Get(), &m_root, m_heap, &m_cache), S_OK);
    }
    ~Band() { HeapDestroy(m_heap); }

    // The texts drawn, in order, as the drawing log has them (JSON strings).
    std::vector<std::string> Paint(const FieldSources& sources) {
        m_canvas.Clear();
        PluginEvent event{PE_PAINT, m_canvas.dc(), FALSE, {0, 0, 200, 60}};
        EXPECT_EQ(PaintTemplate(m_defaults, m_root, sources, event), S_OK);
        std::vector<std::string> texts;
        for (const std::string& line : m_canvas.Ops("DrawTextW")) texts.push_back(Field(line, "text"));
        return texts;
    }
    std::vector<std::string> Paint(TaskStats stats, const TaskTitles* titles = nullptr) {
        FieldSources sources;
        sources.stats = &stats;
        sources.titles = titles;
        sources.clock = true;
        return Paint(sources);
    }
    std::vector<std::string> Lines(const std::string& field) const {
        std::vector<std::string> out;
        for (const std::string& line : m_canvas.Ops("DrawTextW")) out.push_back(Field(line, field));
        return out;
    }
    // The text of the first row's item i, as the paint left it.
    std::u16string ItemText(int row, int i) { return m_root.children[row]->rowItems[i]->text; }
    IXMLDOMNode* Plugin() const { return m_plugin.Get(); }

private:
    // A field's value in a log line: a JSON string or array, up to its end.
    static std::string Field(const std::string& line, const std::string& name) {
        const size_t at = line.find("\"" + name + "\":");
        if (at == std::string::npos) return {};
        size_t from = at + name.size() + 3, end = from;
        if (line[from] == '"') {
            for (end = from + 1; end < line.size() && line[end] != '"'; ++end)
                if (line[end] == '\\') ++end;
            return line.substr(from, end - from + 1);
        }
        end = line.find(line[from] == '[' ? ']' : ',', from);
        return line.substr(from, end - from + (line[from] == '[' ? 1 : 0));
    }

    XmlDoc m_doc;
    hs::ComPtr<IXMLDOMNode> m_plugin;
    DefaultFormats m_defaults;
    ImageCache m_cache;
    HANDLE m_heap = 0;
    TemplateNode m_root;
    hs_test::LoggedSurface m_canvas{200, 60};
};

TaskStats Pending(LONG n) { return TaskStats{n, 0, 0, 0, 0, 0}; }

struct PluralCase {
    const char* locale;
    LONG number;
    const char16_t* shown;
};

TEST(TextRules, PluralFormsFollowTheLocalesRules) {
    const std::string english = "<label><pendingTasks one='# task' other='# tasks'/></label>";
    const std::string polish =
        "<label><pendingTasks one='# zadanie' few='# zadania' many='# zadań' other='# zadania'/></label>";
    for (const PluralCase& c : {PluralCase{"en_US.UTF-8", 0, u"0 tasks"}, PluralCase{"en_US.UTF-8", 1, u"1 task"},
                                PluralCase{"en_US.UTF-8", 2, u"2 tasks"}, PluralCase{"en_US.UTF-8", 21, u"21 tasks"},
                                PluralCase{"pl_PL.UTF-8", 1, u"1 zadanie"}, PluralCase{"pl_PL.UTF-8", 2, u"2 zadania"},
                                PluralCase{"pl_PL.UTF-8", 5, u"5 zadań"}, PluralCase{"pl_PL.UTF-8", 12, u"12 zadań"},
                                PluralCase{"pl_PL.UTF-8", 22, u"22 zadania"},
                                PluralCase{"pl_PL.UTF-8", 25, u"25 zadań"}, PluralCase{"pl_PL.UTF-8", 0, u"0 zadań"}}) {
        Locale locale(c.locale);
        Band band(std::string(c.locale).rfind("pl", 0) == 0 ? polish : english);
        band.Paint(Pending(c.number));
        EXPECT_EQ(band.ItemText(0, 0), c.shown) << c.locale << " " << c.number;
    }
}

// A category the layout gives no form for takes "other"; without "other" the
// number shows alone; a form may hold the number anywhere, or not at all.
TEST(TextRules, MissingFormsFallBackToOtherThenToTheNumber) {
    Locale locale("pl_PL.UTF-8");
    struct Case {
        const char* attributes;
        LONG number;
        const char16_t* shown;
    };
    for (const Case& c :
         {Case{"one='# zadanie' other='zadania: #'", 5, u"zadania: 5"}, Case{"one='# zadanie'", 5, u"5"},
          Case{"one='jedno zadanie' other='#'", 1, u"jedno zadanie"}, Case{"one='##'", 1, u"11"}}) {
        Band band("<label><pendingTasks " + std::string(c.attributes) + "/></label>");
        band.Paint(Pending(c.number));
        EXPECT_EQ(band.ItemText(0, 0), c.shown) << c.attributes;
    }
}

// "when" hides an item, a text group or a whole row while the counter is at
// or below "above"; hidden items take no room in their row.
TEST(TextRules, ConditionsHideItemsGroupsAndRows) {
    struct Case {
        const char* content;
        TaskStats stats;
        std::vector<std::string> drawn;
    };
    const char* group = "<label>a<text when='overdueTasks'><overdueTasks/> overdue</text></label>";
    const char* row = "<label when='todaysTasks' above='2'><todaysTasks/> today</label>";
    const char* item = "<label><pendingTasks/><completedTasks when='completedTasks'/>.</label>";
    const char* misspelt = "<label><text when='overdueTask'>never</text>always</label>";
    for (const Case& c : {
             Case{group, {0, 0, 0, 0, 0, 0}, {"\"a\""}},
             Case{group, {0, 0, 1, 0, 0, 0}, {"\"a\"", "\"1\"", "\" overdue\""}},
             Case{group, {0, 0, -3, 0, 0, 0}, {"\"a\""}},
             Case{row, {0, 0, 0, 2, 0, 0}, {}},
             Case{row, {0, 0, 0, 3, 0, 0}, {"\"3\"", "\" today\""}},
             Case{item, {4, 0, 0, 0, 0, 0}, {"\"4\"", "\".\""}},
             Case{item, {4, 2, 0, 0, 0, 0}, {"\"4\"", "\"2\"", "\".\""}},
             Case{misspelt, {9, 9, 9, 9, 9, 9}, {"\"always\""}},
         }) {
        Band band(c.content);
        EXPECT_EQ(band.Paint(c.stats), c.drawn) << c.content;
    }
    // The hidden item gives its room to the next: "." follows "4" at once.
    Band band(item);
    band.Paint(Pending(4));
    const std::vector<std::string> rects = band.Lines("rect");
    ASSERT_EQ(rects.size(), 2u);
    int left0 = 0, right0 = 0, left1 = 0;
    std::sscanf(rects[0].c_str(), "[%d,%*d,%d", &left0, &right0);
    std::sscanf(rects[1].c_str(), "[%d", &left1);
    EXPECT_EQ(left1, right0) << rects[0] << " " << rects[1];
}

// A `format` with a condition colours what it is in while the condition
// holds: its own element, or every item of a group or row; the nearest wins.
TEST(TextRules, ConditionalFormatsColourPastTheirThreshold) {
    struct Case {
        const char* content;
        LONG overdue;
        std::vector<std::string> colours;
    };
    const char* field = "<label><overdueTasks><format when='overdueTasks' fgcolor='#C82828'/></overdueTasks></label>";
    const char* group =
        "<label><text><format when='overdueTasks' above='1' fgcolor='#00FF00' bgcolor='#0000FF'/>"
        "<overdueTasks/> late</text> ok</label>";
    const char* nested =
        "<label><format when='overdueTasks' fgcolor='#00FF00'/>"
        "<overdueTasks><format when='overdueTasks' fgcolor='#FF0000'/></overdueTasks>x</label>";
    for (const Case& c : {
             Case{field, 0, {"\"#000001\""}},
             Case{field, 1, {"\"#C82828\""}},
             Case{group, 1, {"\"#000001\"", "\"#000001\"", "\"#000001\""}},
             Case{group, 2, {"\"#00FF00\"", "\"#00FF00\"", "\"#000001\""}},
             Case{nested, 1, {"\"#FF0000\"", "\"#00FF00\""}},
         }) {
        Band band(c.content);
        band.Paint(TaskStats{0, 0, c.overdue, 0, 0, 0});
        EXPECT_EQ(band.Lines("color"), c.colours) << c.content << " " << c.overdue;
    }
}

TaskLine Line(const char16_t* summary, DATE due) {
    TaskLine line;
    line.summary = summary;
    line.due = due;
    return line;
}

// Task items show the Nth line of their kind; a kind with fewer lines shows
// nothing there.
TEST(TextRules, TaskItemsShowTheirKindsLines) {
    Locale locale("en_GB.UTF-8");
    SYSTEMTIME now{2026, 12, 3, 30, 10, 0, 0, 0};
    ASSERT_TRUE(hs::PinClockToLocalTime(now));
    TaskTitles titles;
    titles.lines[TASKS_OVERDUE] = {Line(u"Pay rent", 46384.0), Line(u"Call Ana", 46383.0)};
    titles.lines[TASKS_DUE_TODAY] = {Line(u"Buy milk", 46386.0 + 14.0 / 24)};
    Band band(
        "<label><taskTitle kind='overdue'/>|<taskDue kind='overdue' index='2'/>|<taskTitle kind='overdue' index='3'/>|"
        "<taskTitle kind='today'/>|<taskDue kind='today'/>|<taskTitle kind='high'/>|<taskTitle "
        "kind='nonsense'/></label>");
    band.Paint(Pending(3), &titles);
    const std::u16string shown[] = {u"Pay rent", u"|",           u"Sun", u"|", u"",  u"|", u"Buy milk",
                                    u"|",        u"today 14:00", u"|",   u"",  u"|", u""};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(band.ItemText(0, i), shown[i]) << i;
    // Before the first pass there are no lines at all.
    band.Paint(Pending(3), nullptr);
    EXPECT_EQ(band.ItemText(0, 0), u"");
    hs::UnpinClock();
}

// Rows are placed by their y and do not stack; a collapsing row that shows
// nothing gives the room up to the next row's top to the rows after it.
TEST(TextRules, RowsThatShowNothingCollapseWhenAsked) {
    const std::string rows =
        "<label y='0'>first</label>"
        "<label y='15' collapse='yes'><taskTitle kind='today'/></label>"
        "<label y='30' collapse='yes' when='overdueTasks'>late</label>"
        "<label y='45'>last</label>";
    struct Case {
        const char* name;
        bool todayTask;
        LONG overdue;
        std::vector<std::string> tops;  // of the texts drawn, in order
    };
    for (const Case& c :
         {Case{"both shown", true, 1, {"0", "15", "30", "45"}}, Case{"no task today", false, 1, {"0", "15", "30"}},
          Case{"none overdue", true, 0, {"0", "15", "30"}}, Case{"neither", false, 0, {"0", "15"}}}) {
        Band band(rows);
        TaskTitles titles;
        if (c.todayTask) titles.lines[TASKS_DUE_TODAY] = {Line(u"Buy milk", 46386.0)};
        band.Paint(TaskStats{0, 0, c.overdue, 0, 0, 0}, &titles);
        std::vector<std::string> tops;
        for (const std::string& r : band.Lines("rect"))
            tops.push_back(r.substr(r.find(',') + 1, r.find(',', r.find(',') + 1) - r.find(',') - 1));
        EXPECT_EQ(tops, c.tops) << c.name;
    }
    // Without collapse the row keeps its place, empty.
    Band kept("<label y='0' when='overdueTasks'>late</label><label y='15'>last</label>");
    kept.Paint(Pending(0));
    ASSERT_EQ(kept.Lines("rect").size(), 1u);
    EXPECT_EQ(kept.Lines("rect")[0].substr(0, 4), "[0,1");
}

TEST(TextRules, ProgressIsTheShareOfCompletedTasksRoundedDown) {
    struct Case {
        LONG pending, completed;
        const char16_t* shown;
    };
    for (const Case& c : {Case{0, 0, u"0"}, Case{3, 1, u"25"}, Case{1, 2, u"66"}, Case{0, 5, u"100"},
                          Case{1, 999, u"99"}, Case{2147483647, 2147483647, u"50"}}) {
        Band band("<label><progress/></label>");
        band.Paint(TaskStats{c.pending, c.completed, 0, 0, 0, 0});
        EXPECT_EQ(band.ItemText(0, 0), c.shown) << c.pending << "/" << c.completed;
    }
}

// The time and the date as the clock band writes them, from the pinned
// clock: the locale's forms, a picture of the layout's, the long date.
TEST(TextRules, TimeAndDateFieldsReadThePinnedClock) {
    Locale locale("en_US.UTF-8");
    SYSTEMTIME now{2027, 1, 1, 4, 9, 5, 0, 0};
    ASSERT_TRUE(hs::PinClockToLocalTime(now));
    Band band(
        "<label><timeString format=\"HH':'mm\"/>|<dateString format='yyyy-MM-dd'/>|<dateString format='long'/>|"
        "<timeString/>|<dateString/></label>");
    band.Paint(Pending(0));
    EXPECT_EQ(band.ItemText(0, 0), u"09:05");
    EXPECT_EQ(band.ItemText(0, 2), u"2027-01-04");
    EXPECT_EQ(band.ItemText(0, 4), u"Monday, January 4, 2027");
    WCHAR shortTime[64] = {}, shortDate[64] = {};
    GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &now, nullptr, shortTime, 64);
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, shortDate, 64);
    EXPECT_EQ(band.ItemText(0, 6), std::u16string(shortTime));
    EXPECT_EQ(band.ItemText(0, 8), std::u16string(shortDate));
    hs::UnpinClock();
}

// The thread gathers as many lines per kind as the layout shows: the highest
// index of its task items and of its action's task.
TEST(TextRules, TheLayoutSaysHowManyLinesToGather) {
    struct Case {
        const char* content;
        LONG lines;
    };
    for (const Case& c : {Case{"<label>no tasks</label>", 0}, Case{"<label><taskTitle kind='today'/></label>", 1},
                          Case{"<label><text><taskDue kind='today' index='4'/></text></label>"
                               "<label><taskTitle kind='high' index='2'/></label>",
                               4},
                          Case{"<action target='x' argument='file' kind='overdue' index='7'/>", 7},
                          Case{"<label><taskTitle kind='today' index='100000'/></label>", LONG(kMaxTaskIndex)},
                          Case{"<label><taskTitle index='3'/></label>", 0}}) {
        Band band(c.content);
        EXPECT_EQ(HighestTaskIndex(band.Plugin()), c.lines) << c.content;
    }
}

}  // namespace
