// How the host drives a plug-in, seen from a probe plug-in of our own that
// logs every call: the order of the life cycle, the site's reference
// counting, the event record, and the host's answer to a plug-in that fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

// Bands built by Band all name this one class, so a notification that names the class reaches the
// whole layout.
constexpr const char* kProbe = "{7E57C1A5-0000-4000-8000-00000000F00D}";

// The attributes are pasted in as they stand, with no escaping, so the caller passes complete
// name='value' pairs. They need single quotes only by habit here, but a markup character in a
// value would break the layout's XML.
std::string Band(const std::string& attributes) {
    return std::string("<plugin clsid='") + kProbe + "' " + attributes + "/>";
}

// The default element has to be there, since the host refuses a layout without one. Bands keep the
// order of the vector, and the host numbers them from 1 in that order, both in its messages and
// for --select.
std::string Layout(const std::vector<std::string>& bands) {
    std::string text = "<home bgcolor='#101010'><scheme/><default/>";
    for (const std::string& b : bands) text += b;
    return text + "</home>";
}

class HostContract : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a probe
    // that did not register.
    void SetUp() override {
        dir = hs_test::MakeTempDir("contract");
        probeLog = dir + "/probe.log";
        // Set in the test's own environment before the first host starts, so that the host
        // processes can inherit it. The next SetUp overwrites it with a path in its own folder.
        setenv("HS_PROBE_LOG", probeLog.c_str(), 1);
        hs_test::ProcessResult r = hs_test::RunHost({"register", std::string(HS_BIN_DIR) + "/hs_probe_plugin.so"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        layout = dir + "/home.xml";
        out = dir + "/out.png";
    }

    // Writes the layout afresh and runs one render to its end, so the log can be read as soon as
    // this returns. The extra options go after the fixed arguments.
    hs_test::ProcessResult Render(const std::vector<std::string>& bands, std::vector<std::string> extra = {}) {
        hs_test::WriteFile(layout, Layout(bands));
        std::vector<std::string> args = {"render", layout, "-o", out};
        args.insert(args.end(), extra.begin(), extra.end());
        return hs_test::RunHost(args);
    }

    std::string dir, probeLog, layout, out;
};

TEST_F(HostContract, LifeCycleInOrderWithTheSiteDroppedBeforeTheLastRelease) {
    // No --width is given, so the band gets the default 240 pixels and the rectangle 0,0,240,25.
    // The log is compared as a whole: one call more, one fewer or two swapped fails the test.
    hs_test::ProcessResult r = Render({Band("height='25' color='#00FF00'")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The site: asked for its interface, refusing others; after the probe
    // drops its reference, only the host's own is left.
    EXPECT_EQ(hs_test::Lines(hs_test::ReadFile(probeLog)),
              (std::vector<std::string>{"SetSite site answers refuses-others", "Initialize default=yes", "Save",
                                        "Load 16", "GetHeight", "GetSelectability",
                                        "OnEvent PE_PAINT selected=0 rc=0,0,240,25",
                                        "SetSite dropped, site count 1", "SetSite null", "Release 0"}));
    hs_test::Picture p;
    ASSERT_TRUE(hs_test::ReadPng(out, &p));
    EXPECT_EQ(p.height, 25) << "the height came back through Save and Load";
    EXPECT_EQ(p.At(0, 0), 0x00FF00);
    // The rectangle's right and bottom edges lie outside it, so for 240 by 25 the last painted
    // pixel is 239,24.
    EXPECT_EQ(p.At(239, 24), 0x00FF00);
}

TEST_F(HostContract, BandsGetTheirOwnRectanglesAndOnlyTheSelectedOneIsSelected) {
    // Selection counts plug-ins, not visible bands: the third is chosen although the second has no
    // height. The tops add up as 0, 0+20=20 and 20+0=20, so the last band runs from 20 to 50.
    hs_test::ProcessResult r = Render({Band("height='20' color='#FF0000'"),
                                       Band("height='0' color='#0000FF'"),
                                       Band("height='30' color='#0000FF' selectable='1'")},
                                      {"--select", "3", "--width", "100"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The paint lines stay in log order, so the comparison below also checks that bands are
    // painted from top to bottom.
    std::vector<std::string> paints;
    for (const std::string& line : hs_test::Lines(hs_test::ReadFile(probeLog)))
        if (line.rfind("OnEvent PE_PAINT", 0) == 0) paints.push_back(line);
    // A band of height 0 takes no room and is not painted.
    EXPECT_EQ(paints, (std::vector<std::string>{"OnEvent PE_PAINT selected=0 rc=0,0,100,20",
                                                "OnEvent PE_PAINT selected=1 rc=0,20,100,50"}));
    hs_test::Picture p;
    ASSERT_TRUE(hs_test::ReadPng(out, &p));
    EXPECT_EQ(p.height, 50);
    // Rows 19 and 20 lie on either side of the border between the first band and the third.
    EXPECT_EQ(p.At(50, 19), 0xFF0000);
    EXPECT_EQ(p.At(50, 20), 0x0000FF);
}

TEST_F(HostContract, FailingStepsAreNamedAndTheFailedPluginIsReleased) {
    struct Case {
        const char* attributes;
        // Starts at the colon, because the test puts the plug-in's number and class before it.
        const char* message;
    };
    // The cases stop the second plug-in at three successive steps: Initialize, Load and the height
    // it reports, where 5000 is over the limit of 4096.
    const Case cases[] = {
        {"fail='initialize'", ": Initialize failed with S_FALSE (0x00000001)"},
        {"height='10' fail='load'", ": Load failed with E_FAIL (0x80004005)"},
        {"height='5000'", ": GetHeight gave 5000, not a height from 0 to 4096"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the counts of 2 below belong to this run alone.
        hs_test::WriteFile(probeLog, "");
        hs_test::ProcessResult r = Render({Band("height='8' color='#FFFFFF'"), Band(c.attributes)});
        // Exit code 3 sets a failed plug-in apart from a refused layout, which gives 1, and from a
        // usage error, which gives 2.
        EXPECT_EQ(r.exitCode, 3) << c.attributes << r.err;
        EXPECT_NE(r.err.find("homescreen: " + layout + ": plugin 2 " + kProbe + c.message), std::string::npos)
            << r.err;
        const std::vector<std::string> lines = hs_test::Lines(hs_test::ReadFile(probeLog));
        // Two are expected because the good plug-in and the failed one both go through the same
        // ending.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "SetSite null"), 2) << c.attributes;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Release 0"), 2) << c.attributes;
        hs_test::Picture p;
        ASSERT_TRUE(hs_test::ReadPng(out, &p));
        // The picture is still written, with the good band alone. In the load case, counting the
        // failed band's height would give 8+10=18.
        EXPECT_EQ(p.height, 8);
    }
}

// A notification names a class, and every band of the class is told; but a
// band already told, and not yet repainted, is not told again: with bands
// that each notify, that would be every band told once per band.
TEST_F(HostContract, EachBandIsToldOfADataChangeOnceUntilItIsPainted) {
    // If each of the 50 notifications reached all 50 bands, the log would hold 2500 of these
    // events instead of 50.
    std::vector<std::string> bands(50, Band("height='2' notify='1'"));
    hs_test::ProcessResult r = Render(bands);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = hs_test::Lines(hs_test::ReadFile(probeLog));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "OnEvent 5"), 50);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("OnEvent PE_PAINT", 0) == 0; }),
              50);
}

// A band that asks for no repaint when told of a change is still told of
// the next one, after the host's next repaint pass.
TEST_F(HostContract, ABandThatDoesNotRepaintOnAChangeHearsOfTheNextOne) {
    // With two bands, a host that told each band just once would stop at 2 events, so waiting for
    // 10 shows that the telling goes on.
    hs_test::WriteFile(layout, Layout({Band("height='10' notify='timer' quiet='1'"), Band("height='10' quiet='1'")}));
    hs_test::HostProcess host({"run", layout, "-o", out, "--interval", "20"});
    EXPECT_TRUE(hs_test::Eventually(30000, [&] {
        const std::vector<std::string> lines = hs_test::Lines(hs_test::ReadFile(probeLog));
        return std::count(lines.begin(), lines.end(), "OnEvent 5") >= 10;
    })) << hs_test::ReadFile(probeLog);
    // SIGTERM ends the live loop in an orderly way, with exit code 0. Wait has to come after it,
    // since run does not end by itself.
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait().exitCode, 0);
}

TEST_F(HostContract, AScreenTallerThanAnyPictureIsRefused) {
    // Each band is within the 4096 limit for one plug-in, but together they make 5*4000=20000
    // pixels. Four would make 16000 and still fit under 16384.
    std::vector<std::string> bands(5, Band("height='4000' color='#FFFFFF'"));
    hs_test::ProcessResult r = Render(bands);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("homescreen: " + layout + ": the bands are more than 16384 pixels high in all"),
              std::string::npos)
        << r.err;
    const std::vector<std::string> lines = hs_test::Lines(hs_test::ReadFile(probeLog));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Release 0"), 5) << "every plug-in is still released";
}

TEST_F(HostContract, TheLiveLoopSendsTimerAndActionEvents) {
    hs_test::WriteFile(layout, Layout({Band("height='10' color='#FFFFFF' selectable='1'"),
                                       Band("height='10' color='#808080'")}));
    hs_test::HostProcess host({"run", layout, "-o", out, "--interval", "20", "--select", "1"});
    // Reads the log again at each call, because the host is still writing it. Whole lines are
    // compared, so a longer line with the same beginning does not count.
    auto count = [&](const std::string& line) {
        const std::vector<std::string> lines = hs_test::Lines(hs_test::ReadFile(probeLog));
        return std::count(lines.begin(), lines.end(), line);
    };
    // Two timer events reach both bands, and each one's repaint request
    // brings a repaint of that band.
    ASSERT_TRUE(hs_test::Eventually(30000, [&] { return count("OnEvent 4") >= 4; }));
    EXPECT_TRUE(hs_test::Eventually(30000, [&] {
        return count("OnEvent PE_PAINT selected=1 rc=0,0,240,10") >= 2 &&
               count("OnEvent PE_PAINT selected=0 rc=0,10,240,20") >= 2;
    })) << hs_test::ReadFile(probeLog);
    // SIGUSR1 makes the host send event 1. An exact count of 1 shows that the second band did not
    // get it.
    host.Signal(SIGUSR1);
    EXPECT_TRUE(hs_test::Eventually(30000, [&] { return count("OnEvent 1") == 1; })) << "the selected band only";
    host.Signal(SIGTERM);
    // The releases are logged while the host shuts down, so they are counted after Wait.
    hs_test::ProcessResult r = host.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(count("Release 0"), 2);
    EXPECT_EQ(count("SetSite null"), 2);
}

TEST_F(HostContract, ANewColourSchemeFileIsAnnouncedAsPE_SYSCOLORCHANGE) {
    // The scheme is named before the host starts and holds no colours yet, so the later rewrite is
    // a change of content under the same name.
    const std::string scheme = hs_test::WriteFile(dir + "/scheme.xml", "<file><scheme/></file>");
    ASSERT_EQ(hs_test::RunHost({"scheme", scheme}).exitCode, 0);
    hs_test::WriteFile(layout, Layout({Band("height='10' color='#FFFFFF'")}));
    hs_test::HostProcess host({"run", layout, "-o", out, "--interval", "20"});
    auto count = [&](const std::string& line) {
        const std::vector<std::string> lines = hs_test::Lines(hs_test::ReadFile(probeLog));
        return std::count(lines.begin(), lines.end(), line);
    };
    // A timer event shows that the loop is already running, so the rewrite below comes as a change
    // and not as the state the host started with.
    ASSERT_TRUE(hs_test::Eventually(30000, [&] { return count("OnEvent 4") >= 1; }));
    EXPECT_EQ(count("OnEvent 3"), 0) << "no new scheme yet";
    hs_test::WriteFile(scheme, "<file><scheme><color name='COLOR_X' value='#102030'/></scheme></file>");
    EXPECT_TRUE(hs_test::Eventually(30000, [&] { return count("OnEvent 3") == 1; })) << hs_test::ReadFile(probeLog);
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait().exitCode, 0);
    // Takes the name out again, so that tests run later in the same environment do not start with
    // this scheme.
    ASSERT_EQ(hs_test::RunHost({"scheme", "--none"}).exitCode, 0);
}

}  // namespace
