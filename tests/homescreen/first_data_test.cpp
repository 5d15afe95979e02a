// How the host waits for a band's first data before a render's one picture:
// only through the band's own answer (IHomeScreenFirstData), seen from the
// probe plug-in, whose pending data arrives only while the host waits for it
// and whose band is black until then.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

constexpr const char* kProbe = "{7E57C1A5-0000-4000-8000-00000000F00D}";

// Where the first line that starts with `prefix` is; the end when none does.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) -
           lines.begin();
}

struct Case {
    const char* name;
    std::vector<const char*> firstData;  // each band's firstdata attribute; "" for none
    long asks, waits;                    // the host's questions without and with a wait
    bool changeTold;                     // a data change reached the bands before their paint
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class FirstData : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        dir = hs_test::MakeTempDir("first_data");
        probeLog = dir + "/probe.log";
        setenv("HS_PROBE_LOG", probeLog.c_str(), 1);
        hs_test::ProcessResult r = hs_test::RunHost({"register", std::string(HS_BIN_DIR) + "/hs_probe_plugin.so"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    void TearDown() override { unsetenv("HS_PROBE_LOG"); }

    std::string dir, probeLog;
};

// Every band is 10 high and green once its data is there.
TEST_P(FirstData, TheHostWaitsForPendingBandsOnlyAndPaintsTheirData) {
    const Case& c = GetParam();
    std::string layout = "<home><scheme/><default/>";
    for (const char* firstData : c.firstData)
        layout += std::string("<plugin clsid='") + kProbe + "' height='10' color='#00FF00' quiet='1'" +
                  (*firstData ? std::string(" firstdata='") + firstData + "'" : "") + "/>";
    layout += "</home>";
    const std::string layoutPath = hs_test::WriteFile(dir + "/home.xml", layout);
    const std::string out = dir + "/out.png";
    hs_test::ProcessResult r = hs_test::RunHost({"render", layoutPath, "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const std::vector<std::string> lines = hs_test::Lines(hs_test::ReadFile(probeLog));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "WaitForFirstData asks"), c.asks);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "WaitForFirstData waits"), c.waits);
    const size_t firstPaint = IndexOf(lines, "OnEvent PE_PAINT");
    ASSERT_LT(firstPaint, lines.size());
    EXPECT_EQ(IndexOf(lines, "OnEvent 5") < firstPaint, c.changeTold);
    EXPECT_GT(IndexOf(lines, "WaitForFirstData"), IndexOf(lines, "GetSelectability"))
        << "asked only once the band is loaded";

    hs_test::Picture p;
    ASSERT_TRUE(hs_test::ReadPng(out, &p));
    ASSERT_EQ(p.height, static_cast<int>(10 * c.firstData.size()));
    for (size_t band = 0; band < c.firstData.size(); ++band)
        EXPECT_EQ(p.At(5, static_cast<int>(band * 10 + 5)), 0x00FF00) << "band " << band << " shows its data";
}

INSTANTIATE_TEST_SUITE_P(
    Bands, FirstData,
    testing::Values(Case{"Pending", {"pending"}, 1, 1, true},
                    Case{"Ready", {"ready"}, 1, 0, false},
                    Case{"NotOffered", {""}, 0, 0, false},
                    // Each band is asked on its own: only the pending one is waited for.
                    Case{"ReadyPendingAndNone", {"ready", "pending", "", "pending"}, 3, 2, true}),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
