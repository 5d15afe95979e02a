// The power band as the host shows it, against UPower's mock on a bus of the
// test's own: each state of the battery in texts, the level's colour and the
// band's height; a change of level repainted through the data-change path;
// no bus, no UPower.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/power/mock_upower.h"
#include "tests/support/test_env.h"

namespace {

using power_test::DisplayDevice;
using power_test::PrivateSystemBus;

constexpr const char* kPowerClsid = "{6C0D6FFA-9939-47A4-B14B-EFD9ED6E73EB}";
constexpr long kWhite = 0xFFFFFF, kLevel = 0x20A040, kLow = 0xC02020, kText = 0x102030;

// A band 24 pixels high with the colours the checks below look for.
std::string PowerBand(const std::string& attributes = "") {
    return std::string("<plugin clsid='") + kPowerClsid +
           "' height='24' fgcolor='#102030' level-color='#20A040' low-color='#C02020' " + attributes + "/>";
}

std::string Layout(const std::string& bands) { return "<home bgcolor='#FFFFFF'><default/>" + bands + "</home>"; }

struct Rendered {
    hs_test::ProcessResult result;
    hs_test::Picture picture;
    std::vector<hs_test::DrawCall> calls;
};

class PowerBandTest : public ::testing::Test {
protected:
    void SetUp() override {
        const hs_test::ProcessResult r = hs_test::RunHost({"register", std::string(HS_BIN_DIR) + "/power.so"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        dir = hs_test::MakeTempDir("power");
    }

    Rendered Render(const std::string& layout) {
        Rendered out;
        const std::string file = hs_test::WriteFile(dir + "/home.xml", layout);
        out.result = hs_test::RunHost({"render", file, "-o", dir + "/home.png", "--draw-log", dir + "/draw.jsonl"});
        hs_test::ReadPng(dir + "/home.png", &out.picture);
        out.calls = hs_test::ReadDrawLog(dir + "/draw.jsonl");
        return out;
    }

    std::string dir;
};

// The battery's level inside its frame: the icon stands at x 6, y 6 in a
// 24-pixel band, its level filled from x 8 for 16 pixels at 100 %.
struct StateCase {
    const char* name;
    DisplayDevice device;
    std::vector<std::string> texts;
    long levelPixel;  // at (9, 12): the level's colour, or the ground when there is none
    long fullPixel;   // at (23, 12): filled only at (about) 100 %
    bool bolt;        // a Polygon: the charging bolt
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class PowerStates : public PowerBandTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(PowerStates, ShowsTheDisplayDevice) {
    const StateCase& c = GetParam();
    PrivateSystemBus bus;
    ASSERT_EQ(bus.Trouble(), "");
    ASSERT_TRUE(bus.SetDisplayDevice(c.device));
    const Rendered r = Render(Layout(PowerBand()));
    ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    EXPECT_EQ(r.result.err, "");
    EXPECT_EQ(hs_test::TextsOfBand(r.calls, 0), c.texts);
    ASSERT_EQ(r.picture.height, 24);
    EXPECT_EQ(r.picture.At(9, 12), c.levelPixel);
    EXPECT_EQ(r.picture.At(23, 12), c.fullPixel);
    size_t polygons = 0;
    for (const auto& call : r.calls) polygons += call.band == 0 && call.op == "Polygon";
    EXPECT_EQ(polygons, c.bolt ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Battery, PowerStates,
    ::testing::Values(
        StateCase{"DischargingAt40", {2, 2, 40, 7500, 0, true}, {"40 %", "2:05 to empty"}, kLevel, kWhite, false},
        StateCase{"LowIsInTheLowColour", {2, 2, 15, 1200, 0, true}, {"15 %", "0:20 to empty"}, kLow, kWhite, false},
        StateCase{"ChargingAt40", {2, 1, 40, 0, 2700, true}, {"40 %", "charging, 0:45 to full"}, kLevel, kWhite, true},
        StateCase{"ChargingWithoutAnEstimate", {2, 1, 62, 0, 0, true}, {"62 %", "charging"}, kLevel, kWhite, true},
        StateCase{"Full", {2, 4, 100, 0, 0, true}, {"100 %", "fully charged"}, kLevel, kLevel, false},
        // The plug's head crosses y 12 from x 9 to 21; no level is drawn.
        StateCase{"NoBatteryShowsTheACLine", {0, 0, 0, 0, 0, false}, {"AC power"}, kText, kWhite, false},
        // A device that is there but is no battery of this machine.
        StateCase{"APresentDeviceOfAnotherKind", {5, 2, 50, 0, 0, true}, {"AC power"}, kText, kWhite, false}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

TEST_F(PowerBandTest, HidesWithoutABatteryWhenItsPieceSaysSoAndShowsOtherwise) {
    const std::string layout = Layout(PowerBand("without-battery='hide'") + PowerBand());
    {
        PrivateSystemBus bus;
        ASSERT_EQ(bus.Trouble(), "");
        const Rendered r = Render(layout);
        ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
        EXPECT_EQ(r.picture.height, 24) << "the first band takes no height";
        EXPECT_EQ(hs_test::TextsOfBand(r.calls, 0), std::vector<std::string>{});
        EXPECT_EQ(hs_test::TextsOfBand(r.calls, 1), std::vector<std::string>{"AC power"});
    }
    PrivateSystemBus bus;
    ASSERT_EQ(bus.Trouble(), "");
    ASSERT_TRUE(bus.SetDisplayDevice({2, 2, 80, 3600, 0, true}));
    const Rendered r = Render(layout);
    ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    EXPECT_EQ(r.picture.height, 48);
    EXPECT_EQ(hs_test::TextsOfBand(r.calls, 0), (std::vector<std::string>{"80 %", "1:00 to empty"}));
}

// What to show, and a background of its own.
TEST_F(PowerBandTest, ShowsOnlyWhatItsPieceNames) {
    PrivateSystemBus bus;
    ASSERT_EQ(bus.Trouble(), "");
    ASSERT_TRUE(bus.SetDisplayDevice({2, 2, 40, 7500, 0, true}));
    const Rendered level = Render(Layout(PowerBand("show='level' bgcolor='#E0E0E0' padding-left='0'")));
    ASSERT_EQ(level.result.exitCode, 0) << level.result.err;
    EXPECT_EQ(hs_test::TextsOfBand(level.calls, 0), std::vector<std::string>{"40 %"});
    size_t fills = 0;
    for (const auto& call : level.calls) fills += call.band == 0 && call.op == "FillRect";
    EXPECT_EQ(fills, 1u) << "the background, and no icon";
    EXPECT_EQ(level.picture.At(239, 23), 0xE0E0E0);
    const Rendered icon = Render(Layout(PowerBand("show='icon'")));
    EXPECT_EQ(hs_test::TextsOfBand(icon.calls, 0), std::vector<std::string>{});
    EXPECT_EQ(icon.picture.At(9, 12), kLevel);
}

// The band reads the bus on a thread of its own; a host never waits on it
// for longer than its first reading takes to fail. The tests' own system
// bus address names no bus (tests/support/test_env.cpp).
TEST_F(PowerBandTest, WithoutABusOrWithoutUPowerItShowsTheACLine) {
    const std::string layout = Layout(PowerBand());
    const Rendered noBus = Render(layout);
    ASSERT_EQ(noBus.result.exitCode, 0) << noBus.result.err;
    EXPECT_EQ(noBus.result.err, "");
    EXPECT_EQ(hs_test::TextsOfBand(noBus.calls, 0), std::vector<std::string>{"AC power"});

    PrivateSystemBus bus(false);
    ASSERT_EQ(bus.Trouble(), "");
    const Rendered r = Render(layout);
    ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    EXPECT_EQ(hs_test::TextsOfBand(r.calls, 0), std::vector<std::string>{"AC power"});
}

// The example layout has the band under the clock: shown with a battery,
// hidden (the example as it was) without one.
TEST_F(PowerBandTest, TheExampleShowsItUnderTheClockWhenABatteryExists) {
    setenv("HOMESCREEN_DATA", (std::string(HS_SOURCE_DIR) + "/examples/data").c_str(), 1);
    std::string error;
    ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
    const std::string tasks = hs_test::WriteFile(dir + "/tasks.ics", hs_test::Calendar({}));
    auto render = [&] {
        Rendered out;
        out.result = hs_test::RunHost({"render", std::string(HS_SOURCE_DIR) + "/examples/home.xml", "--tasks", tasks,
                                       "-o", dir + "/example.png", "--draw-log", dir + "/example.jsonl"});
        hs_test::ReadPng(dir + "/example.png", &out.picture);
        out.calls = hs_test::ReadDrawLog(dir + "/example.jsonl");
        return out;
    };
    // The example's bands: the tasks band 119 pixels high, the clock 94.
    constexpr int kAboveThePowerBand = 119 + 94;
    const Rendered without = render();
    ASSERT_EQ(without.result.exitCode, 0) << without.result.err;
    EXPECT_EQ(without.picture.height, kAboveThePowerBand);

    PrivateSystemBus bus;
    ASSERT_EQ(bus.Trouble(), "");
    ASSERT_TRUE(bus.SetDisplayDevice({2, 2, 40, 7500, 0, true}));
    const Rendered with = render();
    ASSERT_EQ(with.result.exitCode, 0) << with.result.err;
    EXPECT_EQ(with.picture.height, kAboveThePowerBand + 24);
    EXPECT_EQ(hs_test::TextsOfBand(with.calls, 2), (std::vector<std::string>{"40 %", "2:05 to empty"}));
    EXPECT_EQ(with.picture.At(9, kAboveThePowerBand + 12), 0x2E9E48) << "the level, in the example's colour";
}

// UPower signals the new level; the band tells the host, whose
// PE_DATACHANGE has it repainted, while the host itself polls nothing.
TEST_F(PowerBandTest, ANewLevelIsRepaintedLive) {
    PrivateSystemBus bus;
    ASSERT_EQ(bus.Trouble(), "");
    ASSERT_TRUE(bus.SetDisplayDevice({2, 2, 40, 7500, 0, true}));
    const std::string layout = hs_test::WriteFile(dir + "/live.xml", Layout(PowerBand()));
    const std::string log = dir + "/live.jsonl", out = dir + "/live.png";
    // A timer far away: a repaint within the test comes from the band.
    hs_test::HostProcess host({"run", layout, "-o", out, "--draw-log", log, "--interval", "600000", "--quiet"});
    ASSERT_TRUE(host.Started());
    auto latest = [&] {
        const auto texts = hs_test::TextsOfBand(hs_test::ReadDrawLog(log), 0);
        return texts.empty() ? std::string() : texts.back();
    };
    ASSERT_TRUE(hs_test::Eventually(30000, [&] { return latest() == "2:05 to empty"; })) << hs_test::ReadFile(log);
    ASSERT_TRUE(bus.SetPercentage(10));
    EXPECT_TRUE(hs_test::Eventually(30000, [&] {
        const auto texts = hs_test::TextsOfBand(hs_test::ReadDrawLog(log), 0);
        return texts.size() >= 4 && texts[texts.size() - 2] == "10 %";
    })) << hs_test::ReadFile(log);
    hs_test::Picture p;
    EXPECT_TRUE(hs_test::Eventually(30000, [&] { return hs_test::ReadPng(out, &p) && p.At(8, 12) == kLow; }))
        << "the picture shows the low level";
    host.Signal(SIGTERM);
    const hs_test::ProcessResult r = host.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
