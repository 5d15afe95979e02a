// Layouts past what the tasks band reads, as a careless or hostile author
// writes them: the check costs what the layout's size does, and says in
// words what the band will not read.
#include <gtest/gtest.h>
#include <stdlib.h>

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
// colour once copied the list of the names before it: 200,000 colours took
// minutes, which the bound below would not wait for.
TEST_F(LayoutLimits, ASchemeOfManyColoursIsCheckedInOnePass) {
    const std::string layout = hs_test::WriteFile(
        dir + "/home.xml", "<home>\n<scheme>" + Colours(200000) +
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

}  // namespace
