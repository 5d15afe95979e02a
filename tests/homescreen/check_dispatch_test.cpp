// `homescreen check` hands each band to its plug-in's check; a band whose
// class has no module, or whose plug-in offers no check, is said once per
// class, by check alone, and no plug-in object is made for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

const std::string kProbe = "<plugin clsid='{7E57C1A5-0000-4000-8000-00000000F00D}' height='20'/>";
const std::string kTasks =
    std::string("<plugin clsid='") + hs_test::kTasksClsid + "' height='40'><label colr='1'/></plugin>";

TEST(CheckDispatch, SaysOncePerClassWhatItCannotCheck) {
    std::string error;
    ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
    const std::string dir = hs_test::MakeTempDir("check-dispatch");
    const std::string probeLog = dir + "/probe.log";
    setenv("HS_PROBE_LOG", probeLog.c_str(), 1);
    ASSERT_EQ(hs_test::RunHost({"register", std::string(HS_BIN_DIR) + "/hs_probe_plugin.so"}).exitCode, 0);
    const std::string layout = hs_test::WriteFile(
        dir + "/home.xml", "<home><scheme/><default/>\n" + kProbe + "\n" + kTasks + "\n" + kProbe +
                               "\n<plugin clsid='{01234567-89AB-CDEF-0123-456789ABCDEF}'/></home>\n");
    const hs_test::ProcessResult r = hs_test::RunHost({"check", layout});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, layout +
                         ":2:1: plugin 1 {7E57C1A5-0000-4000-8000-00000000F00D}: the plug-in offers no check of its "
                         "layout: only its XML and its registration are checked\n" +
                         layout + ":3:75: unknown attribute 'colr' on <label>: it is not read\n" + layout +
                         ":5:1: plugin 4 {01234567-89AB-CDEF-0123-456789ABCDEF}: no module is registered for "
                         "this class (homescreen register MODULE): the band does not show, and only its XML is "
                         "checked\n");
    // Asking for the check made no plug-in object of the probe's.
    EXPECT_EQ(hs_test::ReadFile(probeLog).find("Release 0"), std::string::npos);
}

// One class however its clsid is written: what the band reads once per
// layout (the default element here) is checked once.
TEST(CheckDispatch, OneCheckerPerClass) {
    std::string error;
    ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
    std::string lower = hs_test::kTasksClsid;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string layout = hs_test::WriteFile(
        hs_test::MakeTempDir("check-classes") + "/home.xml",
        "<home><scheme/><default fgcolour='#000000'/>" + kTasks + "<plugin clsid='" + lower + "' height='9'/></home>");
    const hs_test::ProcessResult r = hs_test::RunHost({"check", layout});
    EXPECT_EQ(r.exitCode, 1);
    size_t said = 0;
    for (size_t at = r.out.find("unknown attribute 'fgcolour'"); at != std::string::npos;
         at = r.out.find("unknown attribute 'fgcolour'", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << r.out;
}

}  // namespace
