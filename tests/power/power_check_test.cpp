// `homescreen check` on the power band's piece: the host knows nothing of
// this band, and its check still finds each mistake at its line and column.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

// Runs the host as a separate process to check layouts that hold one plugin element for the power
// band. The fixture registers the band's module first, then the parameterised test writes a layout
// from a table row, runs the check on it and compares the exit code and the whole standard output.
// The layout text and the expected positions depend on each other: whatever stands before the
// attributes decides the column in the findings.
constexpr const char* kPowerClsid = "{6C0D6FFA-9939-47A4-B14B-EFD9ED6E73EB}";

struct CheckCase {
    // Becomes part of the test's name, so it must be unique in the table and hold just letters,
    // digits or underscores.
    const char* name;
    std::string attributes;    // on the band's plugin element, on the layout's second line
    std::string finding;       // "LINE:COLUMN: text"; empty: no problems
    std::string content = {};  // inside the plugin element
};

// Cases are named by their names in the test's output.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class PowerCheck : public ::testing::TestWithParam<CheckCase> {
protected:
    // The check runs in a second process, so the registration has to outlive the first one. If
    // registering fails, the assertion keeps the test body from running.
    void SetUp() override {
        const hs_test::ProcessResult r = hs_test::RunHost({"register", std::string(HS_BIN_DIR) + "/power.so"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
};

TEST_P(PowerCheck, FindsTheMistakeWhereItIs) {
    const CheckCase& c = GetParam();
    const std::string layout =
        hs_test::WriteFile(hs_test::MakeTempDir("power-check") + "/home.xml",
                           std::string("<home>\n<plugin clsid='") + kPowerClsid + "' " + c.attributes +
                               (c.content.empty() ? "/>" : ">" + c.content + "</plugin>") + "\n<default/>\n</home>\n");
    const hs_test::ProcessResult r = hs_test::RunHost({"check", layout});
    if (c.finding.empty()) {
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out, layout + ": no problems\n");
    } else {
        EXPECT_NE(r.exitCode, 0);
        // Compares the complete output, so a second finding or a changed wording fails the case
        // too.
        EXPECT_EQ(r.out, layout + ":" + c.finding + "\n") << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Piece, PowerCheck,
    ::testing::Values(
        CheckCase{"EverythingKnown",
                  "height='30' padding-left='4' font-face='DejaVu Sans' font-size='12' fgcolor='#000000' "
                  "bgcolor='#FFFFFF' level-color='#00FF00' low-color='#FF0000' low-level='10' show='icon, level' "
                  "without-battery='hide'",
                  ""},
        CheckCase{"UnknownAttribute", "heigth='30'",
                  "2:56: unknown attribute 'heigth' on the power band (did you mean 'height'?); ignored"},
        CheckCase{"ColourName", "fgcolor='red'",
                  "2:56: fgcolor='red': a colour is #RRGGBB with six hexadecimal digits (the power band reads no "
                  "colour scheme); it keeps its default"},
        CheckCase{"NumberOutOfRange", "low-level='120'",
                  "2:56: low-level='120': out of range (0 to 100); the power band keeps its default"},
        CheckCase{"NumberWithAUnit", "height='24px'",
                  "2:56: height='24px': not a whole number (pixels and percents are written without a unit); the "
                  "power band keeps its default"},
        CheckCase{"UnknownWordToShow", "show='icon tme'",
                  "2:56: show='icon tme': 'tme' is not one of icon, level, time (did you mean 'time'?); the power "
                  "band leaves it out"},
        CheckCase{"UnknownKeyword", "without-battery='hidden'",
                  "2:56: without-battery='hidden': not one of ac-line, hide (did you mean 'hide'?); without a "
                  "battery the power band shows the AC line"},
        CheckCase{"ChildElement", "",
                  "2:57: unknown element <battery> in the power band's plugin element: it reads attributes only; "
                  "ignored",
                  "<battery/>"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

}  // namespace
