// `homescreen status`: the tasks band's counters in each format, read back by
// a JSON parser; --follow's line per store change and its end when the
// reader goes; the mistakes of its command line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/homescreen/x_server.h"
#include "tests/support/test_env.h"

namespace {

// Reads a JSON document on stdin and prints what the test compares: the
// document in one canonical line, or for Waybar's schema "waybar ok" when
// every member has the type Waybar reads it as.
constexpr char kReadBack[] = R"(
import json, sys
doc = json.loads(sys.stdin.read())
if sys.argv[1] == "waybar":
    types = {"text": str, "tooltip": str, "class": list, "percentage": int, "alt": str}
    assert set(doc) <= set(types), doc
    assert all(isinstance(doc[k], types[k]) for k in doc), doc
    assert all(isinstance(c, str) for c in doc["class"]), doc
    assert 0 <= doc.get("percentage", 0) <= 100, doc
    print("waybar ok", doc["text"], ",".join(doc["class"]), doc.get("percentage", "-"))
else:
    print(json.dumps(doc, sort_keys=True))
)";

class Status : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        std::string error;
        ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
        dir = hs_test::MakeTempDir("status");
        store = dir + "/tasks.ics";
        WriteStore(2);
        layout = hs_test::WriteFile(dir + "/home.xml",
                                    std::string("<home><scheme/><default/><plugin clsid='") + hs_test::kTasksClsid +
                                        "' height='30'><label><pendingTasks/></label></plugin>"
                                        "<plugin clsid='" + hs_test::kClockClsid +
                                        "' height='40'><clock mode='24'/></plugin></home>");
        script = hs_test::WriteFile(dir + "/read_back.py", kReadBack);
    }

    // `pending` open tasks, the first due today; one completed, one overdue.
    void WriteStore(int pending) {
        std::vector<std::string> todos = {hs_test::Todo("done", "20261220", true), hs_test::Todo("late", "20261221")};
        for (int i = 0; i < pending; ++i) todos.push_back(hs_test::Todo("t" + std::to_string(i), i ? "" : "20261222"));
        hs_test::WriteFile(store, hs_test::Calendar(todos));
    }

    std::vector<std::string> Args(std::vector<std::string> more) const {
        std::vector<std::string> args = {"status", layout, "--tasks", store, "--now", "2026-12-22T09:41", "--quiet"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    std::string ReadBack(const std::string& json, const char* kind) {
        const std::string in = hs_test::WriteFile(dir + "/line.json", json);
        std::string out;
        if (!hs_test::RunCommand("python3 " + script + " " + kind + " < " + in, &out)) return "not read: " + json;
        return out;
    }

    std::string dir, store, layout, script;
};

TEST_F(Status, EachFormatGivesTheCountersOnOneLine) {
    const hs_test::ProcessResult json = hs_test::RunHost(Args({}));
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(hs_test::CountOf(json.out, "\n"), 1u) << json.out;
    EXPECT_EQ(ReadBack(json.out, "json"),
              "{\"completedTasks\": 1, \"overdueTasks\": 1, \"pendingTasks\": 3, \"progress\": 25, "
              "\"todaysTasks\": 1, \"tomorrowsTasks\": 0, \"yesterdaysTasks\": 1}");

    struct Case {
        std::vector<std::string> options;
        std::string readBack;
    };
    const Case waybar[] = {
        {{"--format", "waybar"}, "waybar ok 3 pendingTasks,completedTasks,overdueTasks,todaysTasks,yesterdaysTasks,progress -"},
        {{"--format=waybar", "--text", "{overdueTasks} late", "--percentage", "completedTasks"},
         "waybar ok 1 late pendingTasks,completedTasks,overdueTasks,todaysTasks,yesterdaysTasks,progress 1"},
    };
    for (const Case& c : waybar) {
        const hs_test::ProcessResult r = hs_test::RunHost(Args(c.options));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadBack(r.out, "waybar"), c.readBack) << r.out;
    }
    const hs_test::ProcessResult text = hs_test::RunHost(Args({"--format", "text", "--text", "{pendingTasks} due, {{{todaysTasks}}} today"}));
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "3 due, {1} today\n");
}

// Any band may give fields: a probe band's text reaches the object as a JSON
// string, escaped, and a name given twice keeps the first band's value.
TEST_F(Status, TheFieldsOfEveryBandAreGivenAndTheFirstOfANameWins) {
    ASSERT_EQ(hs_test::RunHost({"register", std::string(HS_BIN_DIR) + "/hs_probe_plugin.so"}).exitCode, 0);
    const std::string probe = "<plugin clsid='{7E57C1A5-0000-4000-8000-00000000F00D}' height='10' field=";
    hs_test::WriteFile(layout, std::string("<home><scheme/><default/>") + probe +
                                   "'Tea &quot;at&quot; 5\\ \xE2\x80\x94 caf\xC3\xA9'/><plugin clsid='" +
                                   hs_test::kTasksClsid + "' height='30'><label><pendingTasks/></label></plugin>" + probe +
                                   "'later'/></home>");
    const hs_test::ProcessResult r = hs_test::RunHost(Args({}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadBack(r.out, "json"),
              "{\"completedTasks\": 1, \"overdueTasks\": 1, \"pendingTasks\": 3, "
              "\"probeText\": \"Tea \\\"at\\\" 5\\\\ \\u2014 caf\\u00e9\", \"progress\": 25, \"todaysTasks\": 1, "
              "\"tomorrowsTasks\": 0, \"yesterdaysTasks\": 1}")
        << r.out;
}

TEST_F(Status, FollowPrintsALinePerStoreChangeAndEndsWhenItsReaderGoes) {
    const std::string err = dir + "/stderr";
    hs_test::PipedHost status(Args({"--follow", "--format", "text", "--text", "{pendingTasks}/{completedTasks}"}), err);
    std::string line;
    ASSERT_TRUE(status.ReadLine(&line)) << hs_test::ReadFile(err);
    EXPECT_EQ(line, "3/1");
    // Each change gives exactly the next line: a line repeated without a
    // change, or a change without its line, would show here.
    for (int pending : {3, 5}) {
        WriteStore(pending);
        ASSERT_TRUE(status.ReadLine(&line)) << hs_test::ReadFile(err);
        EXPECT_EQ(line, std::to_string(pending + 1) + "/1");
    }
    // Nothing changes any more: the reader's going alone ends it.
    status.CloseReader();
    EXPECT_EQ(status.Wait(), 0);
    EXPECT_EQ(hs_test::ReadFile(err), "homescreen: standard output: its reader has gone away; status ends\n");
}

TEST_F(Status, MistakesAreOneLineEach) {
    struct Case {
        std::vector<std::string> options;
        int exitCode;
        std::string err;
    };
    const Case cases[] = {
        {{"--text", "{nope}", "--format", "text"}, 1,
         "no band gives a field named 'nope' (the bands give pendingTasks, completedTasks, overdueTasks, "
         "todaysTasks, tomorrowsTasks, yesterdaysTasks, progress)"},
        {{"--format", "xml"}, 2, "--format: expected json, waybar or text, got 'xml'"},
        {{"--format", "text", "--text", "{pendingTasks"}, 2, "--text: the '{' at 1 is not closed"},
        {{"--percentage", "pendingTasks"}, 2, "--percentage: only with --format waybar"},
        {{"--text", "x"}, 2, "--text: not with --format json"},
        {{"-o", "out.png"}, 2, "status: takes no -o"},
    };
    for (const Case& c : cases) {
        const hs_test::ProcessResult r = hs_test::RunHost(Args(c.options));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(hs_test::CountOf(r.err, "\n"), 1u) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace

namespace {

// The example layout over the example store: the titles its rows keep and
// the next appointment come with the counters, as texts.
TEST(StatusOfTheExample, GivesTheTaskTitlesAndTheNextAppointment) {
    std::string error;
    ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
    const std::string source = HS_SOURCE_DIR, dir = hs_test::MakeTempDir("status-example");
    ASSERT_EQ(std::system(("bash " + source + "/examples/make_tasks.sh " + dir + "/tasks 2026-12-22 >/dev/null").c_str()),
              0);
    const hs_test::ProcessResult r =
        hs_test::RunHost({"status", source + "/examples/home.xml", "--tasks", dir + "/tasks", "--now",
                          "2026-12-22T10:08", "--quiet", "--format", "text", "--text",
                          "{pendingTasks}|{todayTask1}|{todayTask2}|{overdueTask1}|{calSubject}|{calLocation}"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "6|Call the garage|Water the plants|Return library books|Optician|High Street 12\n");
}

}  // namespace
