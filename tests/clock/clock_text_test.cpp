// The digital time, the date and the Internet Time as the paint draws them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "clock_test_support.h"
#include "gnomon_module.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

namespace {

using namespace clock_test;

// Local time is UTC here, so one pinned instant gives both.
class UtcClockAndLocale {
public:
    // TZ must be set before tzset reads it. LC_ALL outranks LANG and the other LC_ variables, so
    // the caller's own locale can't change the expected texts.
    UtcClockAndLocale(int hour, int minute, const char* locale) {
        setenv("TZ", "UTC", 1);
        tzset();
        setenv("LC_ALL", locale, 1);
        PinUtc(hour, minute);
    }
    // Unpins the clock and drops LC_ALL; TZ is left at UTC.
    ~UtcClockAndLocale() {
        hs::UnpinClock();
        unsetenv("LC_ALL");
    }
};


// Cuts one value out of a logged line as raw text: strings keep their quotes and arrays their
// brackets. For "rect":[5,6,176,80] the opening bracket raises depth to 1, the commas inside are
// passed over, and the closing bracket brings depth back to 0 and ends the value. A name that
// isn't there gives a marker text that matches no expected value.
std::string Field(const std::string& line, const std::string& name) {
    size_t at = line.find("\"" + name + "\":");
    if (at == std::string::npos) return "<missing>";
    // Skips the name, its two quotes and the colon: 4 + 3 characters for "text".
    at += name.size() + 3;
    int depth = 0;
    size_t end = at;
    for (; end < line.size(); ++end) {
        char c = line[end];
        if (c == '"' && line[at] == '"' && end > at) return line.substr(at, end - at + 1);
        // Inside a string, commas and brackets are content, as in "Tuesday, December 22, 2026".
        if (line[at] == '"') continue;
        if (c == '[' || c == '{') ++depth;
        if (c == ']' || c == '}') {
            // At depth 0 this bracket closes the enclosing object, so a number that comes last
            // ends before it.
            if (depth == 0) break;
            --depth;
            if (depth == 0) return line.substr(at, end - at + 1);
        }
        if (c == ',' && depth == 0) break;
    }
    return line.substr(at, end - at);
}

std::vector<std::string> Texts(const LoggedSurface& surface) {
    std::vector<std::string> texts;
    for (const std::string& line : surface.Ops("DrawTextW")) texts.push_back(Field(line, "text"));
    return texts;
}

TEST(GnomonText, TimeBeatsAndDateInOrderAndPlace) {
    UtcClockAndLocale now(15, 30, "en_US.UTF-8");
    hs::ComPtr<IHomeScreenPlugin> plugin = LoadedGnomon(
        u"<plugin font-face=\"DejaVu Sans\" font-size=\"-12\" fgcolor=\"#FF0000\">"
        u"<clock mode=\"12\" x=\"5\" y=\"6\"/><internetTime mode=\"1\" x=\"100\" y=\"8\"/>"
        u"<date mode=\"long\" x=\"7\" y=\"40\"/></plugin>");
    PaintedBand surface(plugin.Get());
    std::vector<std::string> lines = surface.Ops("DrawTextW");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Field(lines[0], "text"), "\"03:30 PM\"");
    // Left and top are the element's x and y; right and bottom are the band's own 176 and 80.
    EXPECT_EQ(Field(lines[0], "rect"), "[5,6,176,80]");
    // Internet Time splits the day into 1000 beats from midnight at UTC+1: 15:30 UTC is 16:30
    // there, 59400 s / 86.4 = 687.5, cut to 687.
    EXPECT_EQ(Field(lines[1], "text"), "\"@687\"");
    EXPECT_EQ(Field(lines[1], "rect"), "[100,8,176,80]");
    EXPECT_EQ(Field(lines[2], "text"), "\"Tuesday, December 22, 2026\"");
    EXPECT_EQ(Field(lines[2], "rect"), "[7,40,176,80]");
    for (const std::string& line : lines) {
        // The whole flags value is compared, so an added alignment or clipping flag would fail
        // here.
        EXPECT_EQ(Field(line, "flags"), std::to_string(DT_SINGLELINE));
        EXPECT_EQ(Field(line, "color"), "\"#FF0000\"");
        EXPECT_EQ(Field(line, "bkMode"), "\"transparent\"");
        EXPECT_NE(line.find("\"face\":\"DejaVu Sans\""), std::string::npos) << line;
        EXPECT_NE(line.find("\"height\":-12"), std::string::npos) << line;
    }
    // The texts come before the hands and the bottom line.
    EXPECT_NE(surface.Lines().front().find("DrawTextW"), std::string::npos);
    EXPECT_NE(surface.Lines().back().find("Polyline"), std::string::npos);
}

TEST(GnomonText, TwoLocales) {
    const struct {
        const char* locale;
        const char16_t* clockMode;
        const char16_t* dateMode;
        const char* time;
        const char* date;
    } cases[] = {
        {"de_DE.UTF-8", u"24", u"long", "\"15:30\"", "\"Dienstag, 22. Dezember 2026\""},
        {"de_DE.UTF-8", u"12", u"short", "\"03:30 PM\"", "\"22.12.26\""},
        {"en_US.UTF-8", u"24", u"short", "\"15:30\"", "\"12/22/26\""},
        {"ko_KR.UTF-8", u"12", u"long", "\"03:30 오후\"", "\"2026년 12월 22일 화요일\""},
    };
    for (const auto& c : cases) {
        // Made anew for each case and destroyed before the next, so the locale is in place before
        // the plug-in is created and painted.
        UtcClockAndLocale now(15, 30, c.locale);
        hs::ComPtr<IHomeScreenPlugin> plugin = LoadedGnomon(u"<plugin><clock mode=\"" + std::u16string(c.clockMode) +
                                                            u"\"/><date mode=\"" + c.dateMode + u"\"/></plugin>");
        PaintedBand surface(plugin.Get());
        std::vector<std::string> texts = Texts(surface);
        ASSERT_EQ(texts.size(), 2u) << c.locale;
        EXPECT_EQ(texts[0], c.time) << c.locale;
        EXPECT_EQ(texts[1], c.date) << c.locale;
    }
}

// At 23:00 UTC it is midnight at UTC+1, so the beats start over at 0, drawn without padding.
// Internet Time mode 2 and clock mode 24H are expected to draw nothing, which is why that case has
// an empty list.
TEST(GnomonText, OnlyWhatTheModesAskFor) {
    UtcClockAndLocale now(23, 0, "en_US.UTF-8");
    const struct {
        const char16_t* xml;
        std::vector<std::string> texts;
    } cases[] = {
        {u"<plugin><date mode=\"long\"/></plugin>", {"\"Tuesday, December 22, 2026\""}},
        {u"<plugin><internetTime mode=\"1\"/></plugin>", {"\"@0\""}},
        {u"<plugin><internetTime mode=\"2\"/><clock mode=\"24H\"/></plugin>", {}},
        // Offsets beyond the band: an empty rectangle, nothing fails.
        {u"<plugin><clock mode=\"24\" x=\"500\" y=\"300\"/></plugin>", {"\"23:00\""}},
    };
    for (const auto& c : cases) {
        hs::ComPtr<IHomeScreenPlugin> plugin = LoadedGnomon(c.xml);
        PaintedBand surface(plugin.Get());
        EXPECT_EQ(Texts(surface), c.texts);
    }
}

TEST(GnomonText, EveryPaintDrawsInTheConfiguredFont) {
    UtcClockAndLocale now(8, 5, "en_US.UTF-8");
    ClockXml xml(
        u"<plugin font-face=\"DejaVu Serif\" font-size=\"-20\" font-style=\"italics\"><clock mode=\"24\"/></plugin>");
    hs::ComPtr<IHomeScreenPlugin> plugin = CreateGnomon();
    plugin->Initialize(1, xml.Plugin(), xml.Default());
    // A paint before Load: no font of ours yet, the context's own is used.
    {
        PaintedBand surface(plugin.Get());
        ASSERT_EQ(surface.Ops("DrawTextW").size(), 1u);
        EXPECT_EQ(surface.Ops("DrawTextW")[0].find("DejaVu Serif"), std::string::npos);
    }
    hs::ComPtr<IPersistStream> persist = PersistOf(plugin.Get());
    TestStream stream;
    // Save and Load run on the same object, so the settings come back as they were and the change
    // in font between the paints is due to Load.
    persist->Save(&stream, TRUE);
    // Load must start at the first saved byte, not where Save stopped.
    stream.Rewind();
    persist->Load(&stream);
    // Only this interface is released; plugin still holds the object.
    persist.Reset();
    // After Load, each paint's fresh device context gets the font.
    for (int paint = 0; paint < 2; ++paint) {
        PaintedBand surface(plugin.Get());
        std::vector<std::string> lines = surface.Ops("DrawTextW");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("\"face\":\"DejaVu Serif\""), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("\"italic\":true"), std::string::npos) << lines[0];
        EXPECT_EQ(Field(lines[0], "text"), "\"08:05\"");
    }
}

}  // namespace
