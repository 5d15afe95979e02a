// The trace texts and the settings dump, with the platform's trace output
// switched on into a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "clock_test_support.h"
#include "gnomon_module.h"
#include "platform/com/com_ptr.h"
#include "tests/support/test_env.h"

namespace {

using namespace clock_test;

// Switches tracing on for its own lifetime by naming a file in a new folder in HOMESCREEN_TRACE.
// Calls whose trace a test wants to see must run while it exists.
class TraceFile {
public:
    TraceFile() : m_path(hs_test::MakeTempDir("trace") + "/trace.txt") {
        setenv("HOMESCREEN_TRACE", m_path.c_str(), 1);
    }
    ~TraceFile() { unsetenv("HOMESCREEN_TRACE"); }
    // Reads the whole file anew on each call and drops the line ends, but keeps trailing spaces,
    // which some expected texts include.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(hs_test::ReadFile(m_path));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    std::string m_path;
};

TEST(GnomonTrace, InitializeTracesItsCallAndEverySettingInOrder) {
    hs::ComPtr<IHomeScreenPlugin> plugin = CreateGnomon();
    // Starts after the object is made, so the list can begin with the Initialize line whatever
    // creation may trace.
    TraceFile trace;
    ClockXml xml(
        u"<plugin height=\"70\" font-face=\"DejaVu Sans\" font-weight=\"bold\" b-border-width=\"2\">"
        u"<analogueclock hand-center=\"30,31\" radius=\"29\"><hourhand fill-color=\"#0000FF\"/></analogueclock>"
        u"<clock mode=\"12\" x=\"1\" y=\"2\"/><date mode=\"long\" x=\"3\" y=\"4\"/>"
        u"<internetTime mode=\"1\" x=\"5\" y=\"6\"/></plugin>",
        u"<default b-border-color=\"#000080\"/>");
    plugin->Initialize(3, xml.Plugin(), xml.Default());
    // Colours are printed as decimal COLORREF values, with red in the low byte: #0000FF becomes
    // 0xFF0000 = 16711680, and the default element's #000080 becomes 0x800000 = 8388608. Settings
    // absent from the XML show their defaults, such as the hour hand's length scale 55. Modes are
    // printed as numbers: clock mode 12 as 1, date mode long as 2.
    const std::vector<std::string> expected = {
        "Gnomon::Initialize called ",
        "m_settings.m_height 70",
        "m_settings.m_analogueClockCentre_x 30",
        "m_settings.m_analogueClockCentre_y 31",
        "m_settings.m_analogueclockRadius 29",
        "m_settings.m_image ",
        "m_settings.m_hour_lengthscale 55",
        "m_settings.m_hour_widthscale 8",
        "m_settings.m_hour_fill_color  16711680",
        "m_settings.m_hour_outline_color  0",
        "m_settings.m_minute_lengthscale 75",
        "m_settings.m_minute_widthscale 7",
        "m_settings.m_minute_fill_color 0",
        "m_settings.m_minute_outline_color 0",
        "m_settings.m_clock_type 1",
        "m_settings.m_clock_x 1",
        "m_settings.m_clock_y 2",
        "m_settings.m_date_type 2",
        "m_settings.m_date_x 3",
        "m_settings.m_date_y 4",
        "m_settings.m_at_type 1",
        "m_settings.m_at_x 5",
        "m_settings.m_at_y 6",
        "m_settings.mlf.lfFaceName DejaVu Sans",
        "m_settings.mlf.lfWeight 700",
        "m_settings.mlf.lfHeight 0",
        "m_settings.mlf.lfItalic 0",
        "m_settings.m_borderWidth 2",
        "m_settings.m_borderColour 8388608",
    };
    EXPECT_EQ(trace.Lines(), expected);
}

TEST(GnomonTrace, MethodAndEventTexts) {
    hs::ComPtr<IHomeScreenPlugin> plugin = CreateGnomon();
    hs::ComPtr<IPersistStream> persist = PersistOf(plugin.Get());
    TraceFile trace;
    // Declared after plugin, so it would be destroyed first; SetSite(nullptr) below detaches it
    // while it still exists.
    hs_test::RecordingSite site;
    plugin->SetSite(&site);
    LONG height;
    plugin->GetHeight(&height);
    BOOL selectable;
    plugin->GetSelectability(&selectable);
    // Six codes are sent but five event lines are expected, so one of them must pass without a
    // trace.
    for (UINT code : {0u, 1u, 3u, 4u, 5u, 77u}) {
        PluginEvent event = {};
        event.code = code;
        plugin->OnEvent(&event);
    }
    // Ten bytes are too few for the settings, so Load writes its own line and then the failure
    // line.
    TestStream shortStream(std::string(10, '\0'));
    persist->Load(&shortStream);
    // With room for 8 bytes, Save runs out of space and traces its failure.
    TestStream tiny("", 8);
    persist->Save(&tiny, TRUE);
    plugin->SetSite(nullptr);
    // Both references go before the file is read, so a line written on release would show up in
    // the comparison.
    persist.Reset();
    plugin.Reset();
    std::vector<std::string> lines = trace.Lines();
    // The worker's own line may come at any point after Load's.
    std::erase(lines, std::string("ThreadProc"));
    const std::vector<std::string> expected = {
        "Gnomon::SetSite called ",
        "Gnomon::GetHeight called ",
        "Gnomon::GetSelectability called ",
        "Gnomon::OnEvent - got event PE_KEYDOWN",
        "Gnomon::OnEvent - got event PE_ACTION",
        "Gnomon::OnEvent - got event PE_SYSCOLORCHANGE",
        "Gnomon::OnEvent - got event PE_TIMER",
        "Gnomon::OnEvent - got event PE_DATACHANGE",
        "Load()",
        "Failed to Load properly ??",
        "Failed to Save properly ??",
        "Gnomon::SetSite called ",
    };
    EXPECT_EQ(lines, expected);
}

}  // namespace
