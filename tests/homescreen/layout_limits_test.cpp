// Layouts past what the tasks band reads, as a careless or hostile author
// writes them: the check costs what the layout's size does, and says in
// words what the band will not read.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

class LayoutLimits : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
        ASSERT_EQ(hs_test::RunHost({"scheme", "--none"}).exitCode, 0);
        dir = hs_test::MakeTempDir("layout-limits");
    }

    std::string dir;
};

std::string Colours(int count) {
    std::string all;
    for (int i = 1; i <= count; ++i) all += "<color name='COLOR" + std::to_string(i) + "' value='#102030'/>";
    return all;
}

// The band reads the first 50 colours; a name past those paints black. Each
// colour once copied the list of the names before it: 150,000 colours took
// minutes, which the bound below would not wait for (the text stays within
// what the band keeps: see below).
TEST_F(LayoutLimits, ASchemeOfManyColoursIsCheckedInOnePass) {
    const std::string layout = hs_test::WriteFile(
        dir + "/home.xml", "<home>\n<scheme>" + Colours(150000) +
                               "</scheme>\n<default><format state='selected'/></default>\n<plugin clsid='" +
                               hs_test::kTasksClsid +
                               "' height='40'><label fgcolor='COLOR50'/><label fgcolor='COLOR51'/></plugin>\n</home>\n");
    const hs_test::ProcessResult r = hs_test::RunHost({"check", layout}, 30000);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("more than 50 colours in the scheme: this one and those after it are not read"),
              std::string::npos)
        << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("fgcolor='COLOR51': no colour of that name in the layout's scheme"), std::string::npos)
        << r.out.substr(0, 2000);
    EXPECT_EQ(r.out.find("fgcolor='COLOR50'"), std::string::npos) << r.out.substr(0, 2000);
}

// The band keeps its part of the layout as one text of at most 8 Mi units
// (its configuration stream); a longer one makes Initialize fail. The check
// once passed such layouts, and render said only "E_FAIL".
TEST_F(LayoutLimits, ABandTooLargeToKeepIsSaidInWordsByCheckAndRender) {
    struct Case {
        const char* name;
        std::string content;
    };
    std::string labels;
    for (int i = 0; i < 300000; ++i) labels += "<label><text>thirty characters of text</text></label>";
    const Case cases[] = {
        {"a label of 9 Mi characters", "<label><text>" + std::string(9 << 20, 'x') + "</text></label>"},
        {"300,000 labels", labels},
    };
    const std::string words = "the tasks band does not start: the text it keeps (the scheme, <default> and this "
                              "<plugin> as XML) is ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string layout = hs_test::WriteFile(
            dir + "/large.xml", "<home>\n<scheme/><default/>\n<plugin clsid='" + std::string(hs_test::kTasksClsid) +
                                    "' height='40'>" + c.content + "</plugin>\n</home>\n");
        const hs_test::ProcessResult check = hs_test::RunHost({"check", layout});
        EXPECT_EQ(check.exitCode, 1) << check.out.substr(0, 2000);
        EXPECT_NE(check.out.find(layout + ":3:1: " + words), std::string::npos) << check.out.substr(0, 2000);
        EXPECT_NE(check.out.find("characters, more than the 8388608 its configuration stream carries"),
                  std::string::npos)
            << check.out.substr(0, 2000);
        const hs_test::ProcessResult render = hs_test::RunHost({"render", layout, "-o", dir + "/out.png"});
        EXPECT_NE(render.err.find(words), std::string::npos) << render.err.substr(0, 2000);
        // Without the check's warnings, the band's refusal itself says why.
        const hs_test::ProcessResult quiet =
            hs_test::RunHost({"render", layout, "-o", dir + "/out.png", "--quiet"});
        EXPECT_NE(quiet.exitCode, 0);
        EXPECT_NE(quiet.err.find("plugin 1 " + std::string(hs_test::kTasksClsid) + ": " + words), std::string::npos)
            << quiet.err.substr(0, 2000);
        EXPECT_EQ(quiet.err.find("E_FAIL"), std::string::npos) << quiet.err.substr(0, 2000);
    }
}

// A colour scheme file that gives the band no scheme: render's line once
// gave only the plug-in's code, "S_FALSE (0x00000001)".
TEST_F(LayoutLimits, ASchemeFileThatGivesNoSchemeIsSaidInWords) {
    struct Case {
        const char* name;
        std::string text;
        off_t size;  // when nonzero, the file is made this long (a sparse file)
        const char* why;
    };
    const Case cases[] = {
        {"not XML", "a scheme, he said", 0, "does not read as XML"},
        {"no scheme element", "<colours/>", 0, "has no <scheme> element"},
        {"larger than an XML file may be", "<r>", (64 << 20) + 1,
         "does not read as XML: it is larger than the 64 MiB an XML file may be"},
    };
    const std::string layout = hs_test::WriteFile(
        dir + "/home.xml", "<home><scheme/><default/><plugin clsid='" + std::string(hs_test::kTasksClsid) +
                               "' height='40'/></home>\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string scheme = hs_test::WriteFile(dir + "/scheme.xml", c.text);
        if (c.size) ASSERT_EQ(truncate(scheme.c_str(), c.size), 0);
        ASSERT_EQ(hs_test::RunHost({"scheme", scheme}).exitCode, 0);
        const std::string words = "the colour scheme file " + scheme + " " + c.why;
        const hs_test::ProcessResult check = hs_test::RunHost({"check", layout});
        EXPECT_NE(check.out.find(words), std::string::npos) << check.out;
        const hs_test::ProcessResult render = hs_test::RunHost({"render", layout, "-o", dir + "/out.png", "--quiet"});
        EXPECT_NE(render.exitCode, 0);
        EXPECT_NE(render.err.find(std::string("plugin 1 ") + hs_test::kTasksClsid + ": " + words), std::string::npos)
            << render.err;
        EXPECT_EQ(render.err.find("S_FALSE"), std::string::npos) << render.err;
    }
    ASSERT_EQ(hs_test::RunHost({"scheme", "--none"}).exitCode, 0);
}

}  // namespace
