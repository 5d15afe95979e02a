// What a paint asks the GDI for, read from the drawing log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "clock/clock_settings.h"
#include "clock/hand_geometry.h"
#include "clock/internet_time.h"
#include "clock_test_support.h"
#include "gnomon_module.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/png_writer.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
#include "tests/support/test_time.h"

namespace {

using namespace clock_test;

// Scope guard for the process-wide clock: the destructor undoes the pin however the test ends, a
// failed ASSERT included, so a later test doesn't inherit a frozen time. Declare it before the
// plug-in is painted, because the hands are computed from the clock at paint time.
class PinnedClock {
public:
    // A local wall-clock time (the test process's zone).
    PinnedClock(WORD hour, WORD minute, WORD second = 0) {
        // EXPECT rather than ASSERT, since gtest's fatal assertions return from the function and
        // cannot be used in a constructor. If pinning fails, the test runs on and its expected
        // hand positions will probably fail too.
        EXPECT_TRUE(hs::PinClockToLocalTime(hs_test::OnTheTestDay(hour, minute, second)));
    }
    // Pins nothing by itself; for tests that set the time in another way and need just the
    // unpinning at scope end.
    PinnedClock() = default;
    ~PinnedClock() { hs::UnpinClock(); }
};

// Renders a triangle exactly as the drawing log spells a polygon's points, without spaces, so the
// result can be searched for as a substring of a log line. For (2,0), (0,-27), (-2,0) it gives
// "points":[[2,0],[0,-27],[-2,0]].
std::string Points(const POINT (&p)[3]) {
    std::string s = "\"points\":[";
    for (int i = 0; i < 3; ++i) {
        if (i) s += ",";
        s += "[" + std::to_string(p[i].x) + "," + std::to_string(p[i].y) + "]";
    }
    return s + "]";
}


// Checks literal coordinates, independently of ComputeHand, which other tests here use to build
// their expectations. With radius 32 the minute hand's 75 percent is 24 and its tip lies at 27;
// the hour hand's 55 percent is 17 after truncation and its tip lies at 19. Both agree with a
// factor of 8/7 cut to whole pixels.
TEST(GnomonPaint, WorkedExampleTrianglesInOrder) {
    // Minute 0 and three o'clock, centre (0, 0), radius 32, default scales.
    PinnedClock clock(3, 0);
    // Just the hour hand gets colours here, so the test also shows that one hand's attributes do
    // not spill over to the other.
    hs::ComPtr<IHomeScreenPlugin> plugin = LoadedGnomon(
        u"<plugin><analogueclock hand-center=\"0,0\" radius=\"32\">"
        u"<hourhand fill-color=\"#112233\" outline-color=\"#445566\"/></analogueclock></plugin>");
    PaintedBand surface(plugin.Get());
    std::vector<std::string> polygons = surface.Ops("Polygon");
    // Two triangles per hand, minute hand first: to its tip, to its tail, then the same for the
    // hour hand. The indices below rely on that order. ASSERT stops the test before a shorter
    // vector is indexed.
    ASSERT_EQ(polygons.size(), 4u);
    EXPECT_NE(polygons[0].find("\"points\":[[2,0],[0,-27],[-2,0]]"), std::string::npos) << polygons[0];
    EXPECT_NE(polygons[1].find("\"points\":[[2,0],[0,6],[-2,0]]"), std::string::npos) << polygons[1];
    // At three o'clock the hour hand points right, so its tip is on positive x and the two base
    // points lie above and below the centre instead of beside it.
    EXPECT_NE(polygons[2].find("\"points\":[[0,2],[19,0],[0,-2]]"), std::string::npos) << polygons[2];
    EXPECT_NE(polygons[3].find("\"points\":[[0,2],[-4,0],[0,-2]]"), std::string::npos) << polygons[3];
    // The minute hand in the loaded black, the hour hand in its own colours.
    EXPECT_NE(polygons[0].find("\"color\":\"#000000\""), std::string::npos) << polygons[0];
    EXPECT_NE(polygons[0].find("\"brush\":\"#000000\""), std::string::npos) << polygons[0];
    EXPECT_NE(polygons[2].find("\"color\":\"#445566\""), std::string::npos) << polygons[2];
    EXPECT_NE(polygons[2].find("\"brush\":\"#112233\""), std::string::npos) << polygons[2];
}

// The hour hand moves on the same 60 positions as the minute hand: five per hour on a twelve-hour
// dial, plus one for every full twelve minutes. 15:30 gives 3 * 5 + 30 / 12 = 17, 12:59 and 0:59
// both give 0 + 4 = 4, and 23:00 gives 55.
TEST(GnomonPaint, HandIndicesFollowTheLocalTime) {
    const struct {
        WORD hour, minute;
        int minuteIndex, hourIndex;
    } cases[] = {{15, 30, 30, 17}, {12, 59, 59, 4}, {0, 59, 59, 4}, {23, 0, 0, 55}};
    for (const auto& c : cases) {
        PinnedClock clock(c.hour, c.minute, 45);  // seconds never move the hands
        hs::ComPtr<IHomeScreenPlugin> plugin = LoadedGnomon(u"<plugin/>");
        LoggedSurface surface(176, 80);
        // A band that does not start at the origin, so that a paint which forgets to add the
        // band's corner fails: the default centre 32, 32 becomes 42, 52. Part of the band lies
        // outside the 176 by 80 surface, which does not matter for points read from the log.
        RECT band = {10, 20, 186, 100};
        Paint(plugin.Get(), surface.dc(), band);
        std::vector<std::string> polygons = surface.Ops("Polygon");
        ASSERT_EQ(polygons.size(), 4u);
        // Centre (32, 32) from the band's corner, radius 32.
        HandTriangles minute = ComputeHand(c.minuteIndex, HandShape{42, 52, 32, 7, 75, kMinuteTailPercent});
        HandTriangles hour = ComputeHand(c.hourIndex, HandShape{42, 52, 32, 8, 55, kHourTailPercent});
        EXPECT_NE(polygons[0].find(Points(minute.toTip)), std::string::npos) << c.hour << ":" << c.minute;
        EXPECT_NE(polygons[1].find(Points(minute.toTail)), std::string::npos) << c.hour << ":" << c.minute;
        EXPECT_NE(polygons[2].find(Points(hour.toTip)), std::string::npos) << c.hour << ":" << c.minute;
        EXPECT_NE(polygons[3].find(Points(hour.toTail)), std::string::npos) << c.hour << ":" << c.minute;
    }
}

// The expected shapes show the limits: a length of 250 is taken as 200 and a negative scale as 1,
// while a width of 0 stays 0. In HandShape the width comes before the length, the reverse of the
// attribute order in this XML.
TEST(GnomonPaint, ScalesAreClampedWhenLoaded) {
    PinnedClock clock(0, 0);
    hs::ComPtr<IHomeScreenPlugin> plugin = LoadedGnomon(
        u"<plugin><analogueclock hand-center=\"0,0\" radius=\"100\">"
        u"<hourhand lengthscale=\"250\" widthscale=\"-5\"/><minutehand lengthscale=\"-5\" widthscale=\"0\"/>"
        u"</analogueclock></plugin>");
    PaintedBand surface(plugin.Get());
    std::vector<std::string> polygons = surface.Ops("Polygon");
    ASSERT_EQ(polygons.size(), 4u);
    HandTriangles minute = ComputeHand(0, HandShape{0, 0, 100, 0, 1, kMinuteTailPercent});
    HandTriangles hour = ComputeHand(0, HandShape{0, 0, 100, 1, 200, kHourTailPercent});
    EXPECT_NE(polygons[0].find(Points(minute.toTip)), std::string::npos) << polygons[0];
    EXPECT_NE(polygons[2].find(Points(hour.toTip)), std::string::npos) << polygons[2];
    // A literal check beside the computed ones, so that a change in ComputeHand itself is noticed:
    // the clamped length is 200 and the tip is drawn at 228. An unclamped 250 would reach further.
    EXPECT_NE(polygons[2].find("[0,-228]"), std::string::npos) << polygons[2];  // 200 % of 100, over 7000
}

// The width comes from the plug-in's own element and the colour from the default element, so both
// sources must be merged. The line runs along y 79, the last row of a band 80 high.
TEST(GnomonPaint, BottomLineOfWidthThree) {
    PinnedClock clock(10, 10);
    hs::ComPtr<IHomeScreenPlugin> plugin =
        LoadedGnomon(u"<plugin b-border-width=\"3\"/>", u"<default b-border-color=\"#FF0000\"/>");
    PaintedBand surface(plugin.Get());
    std::vector<std::string> lines = surface.Ops("Polyline");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"points\":[[0,79],[176,79]]"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"width\":3"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"color\":\"#FF0000\""), std::string::npos) << lines[0];
    // Releases the first plug-in before the others are made; the surface and its log stay in use
    // below.
    plugin.Reset();

    // Zero and negative widths both mean no line at all, rather than a line of some minimum width.
    for (const char16_t* width : {u"0", u"-2"}) {
        hs::ComPtr<IHomeScreenPlugin> none =
            LoadedGnomon(u"<plugin b-border-width=\"" + std::u16string(width) + u"\"/>");
        // The log still holds the line of width 3 painted above; without clearing it the check for
        // an empty list would fail.
        surface.Clear();
        Paint(none.Get(), surface.dc(), kBand);
        EXPECT_TRUE(surface.Ops("Polyline").empty());
    }
}

// The total of five log lines is the real check: four polygons and one polyline leave no room for
// a text, a picture or any other logged operation.
TEST(GnomonPaint, DefaultsDrawOnlyHandsAndAThinBlackLine) {
    PinnedClock clock(9, 41);
    hs::ComPtr<IHomeScreenPlugin> plugin = LoadedGnomon(u"<plugin/>");
    PaintedBand surface(plugin.Get());
    ASSERT_EQ(surface.Lines().size(), 5u);
    EXPECT_EQ(surface.Ops("Polygon").size(), 4u);
    std::vector<std::string> lines = surface.Ops("Polyline");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"width\":1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"color\":\"#000000\""), std::string::npos) << lines[0];
}

// An object that was created but never loaded can still be painted. Its hands have no extent yet,
// so every point falls on the default centre 32, 32, and the four polygons are drawn all the same.
TEST(GnomonPaint, APaintBeforeLoadCollapsesTheHands) {
    PinnedClock clock(9, 41);
    hs::ComPtr<IHomeScreenPlugin> plugin = CreateGnomon();
    PaintedBand surface(plugin.Get());
    std::vector<std::string> polygons = surface.Ops("Polygon");
    ASSERT_EQ(polygons.size(), 4u);
    for (const std::string& p : polygons) {
        EXPECT_NE(p.find("\"points\":[[32,32],[32,32],[32,32]]"), std::string::npos) << p;
    }
    // The built-in colours of the hands.
    EXPECT_NE(polygons[0].find("\"color\":\"#C0C0FF\""), std::string::npos) << polygons[0];
    EXPECT_NE(polygons[0].find("\"brush\":\"#7A84D0\""), std::string::npos) << polygons[0];
    EXPECT_NE(polygons[2].find("\"brush\":\"#7B8CDB\""), std::string::npos) << polygons[2];
}

// The host's device context is borrowed: whatever the paint selects or switches must be put back.
// Painting twice with one plug-in but different contexts also shows that nothing remembered from
// the first context is restored into the second.
TEST(GnomonPaint, PaintRestoresTheDeviceContextsObjectsAndModes) {
    PinnedClock clock(9, 41);
    hs::ComPtr<IHomeScreenPlugin> plugin = LoadedGnomon(u"<plugin b-border-width=\"2\"/>");
    for (int paint = 0; paint < 2; ++paint) {
        LoggedSurface surface(176, 80);  // a new device context each time
        HGDIOBJ pen = GetCurrentObject(surface.dc(), OBJ_PEN);
        HGDIOBJ brush = GetCurrentObject(surface.dc(), OBJ_BRUSH);
        HGDIOBJ font = GetCurrentObject(surface.dc(), OBJ_FONT);
        // Values unlikely to match what a paint sets for itself, so a missing restore becomes
        // visible.
        SetBkMode(surface.dc(), OPAQUE);
        SetTextColor(surface.dc(), 0x123456);
        // With XOR a black pen leaves the pixels beneath it unchanged. The black pixel checked
        // below therefore needs the paint to switch the mode before it draws the line, and the
        // check after it needs the mode switched back.
        SetROP2(surface.dc(), R2_XORPEN);
        Paint(plugin.Get(), surface.dc(), kBand);
        EXPECT_EQ(GetBkMode(surface.dc()), OPAQUE);
        EXPECT_EQ(GetTextColor(surface.dc()), 0x123456u);
        EXPECT_EQ(GetROP2(surface.dc()), R2_XORPEN);
        // The line was drawn with copy-pen, as the hands were.
        EXPECT_EQ(GetPixel(surface.dc(), 100, 79), 0x000000u);
        EXPECT_EQ(GetCurrentObject(surface.dc(), OBJ_PEN), pen);
        EXPECT_EQ(GetCurrentObject(surface.dc(), OBJ_BRUSH), brush);
        EXPECT_EQ(GetCurrentObject(surface.dc(), OBJ_FONT), font);
    }
}

// A 3 x 2 PNG face in the application-data folder's "home" subfolder.
std::string WriteFace(const std::string& name, COLORREF corner, COLORREF rest) {
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 3, 2);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) SetPixel(dc, x, y, x == 0 && y == 0 ? corner : rest);
    // The bitmap is taken out of the context before the context is deleted and the bitmap is
    // written out. It is deleted last, since WritePng still reads it.
    SelectObject(dc, old);
    DeleteDC(dc);
    std::string path = hs::AppDataFolder() + "/home/" + name;
    std::filesystem::create_directories(hs::AppDataFolder() + "/home");
    // EXPECT, because a fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(hs::WritePng(bitmap, path));
    DeleteObject(bitmap);
    return path;
}

// The picture's place is the band's corner plus its offset: x is 0 + 4 and y is 10 + 5, giving 4,
// 15 at the picture's own size of 3 by 2. No transparent colour is configured, so the top-left
// pixel's white is used.
TEST(GnomonPaint, FacePictureAtItsOffsetWithTheCornerColourLeftOut) {
    PinnedClock clock(9, 41);
    WriteFace("paint-face.png", 0xFFFFFF, 0x0000FF);
    hs::ComPtr<IHomeScreenPlugin> plugin =
        LoadedGnomon(u"<plugin><analogueclock image=\"paint-face.png\" image_x=\"4\" image_y=\"5\"/></plugin>");
    LoggedSurface surface(176, 80);
    RECT band = {0, 10, 176, 90};
    Paint(plugin.Get(), surface.dc(), band);
    std::vector<std::string> blits = surface.Ops("TransparentImage");
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_NE(blits[0].find("\"dest\":[4,15,3,2]"), std::string::npos) << blits[0];
    EXPECT_NE(blits[0].find("\"src\":[0,0,3,2]"), std::string::npos) << blits[0];
    EXPECT_NE(blits[0].find("\"transparent\":\"#FFFFFF\""), std::string::npos) << blits[0];
    // The picture comes after the texts and before the hands.
    size_t blitAt = 0, firstPolygon = 0;
    for (size_t i = 0; i < surface.Lines().size(); ++i) {
        if (surface.Lines()[i].find("TransparentImage") != std::string::npos) blitAt = i;
        if (firstPolygon == 0 && surface.Lines()[i].find("Polygon") != std::string::npos) firstPolygon = i;
    }
    EXPECT_LT(blitAt, firstPolygon);
    // The white corner stays the band's; the red shows.
    EXPECT_EQ(GetPixel(surface.dc(), 4, 15), 0xFFFFFFu);
    // The picture's bottom-right pixel: 4 + 2 and 15 + 1. As a COLORREF, 0x0000FF is red, since
    // the low byte holds the red part.
    EXPECT_EQ(GetPixel(surface.dc(), 6, 16), 0x0000FFu);
}

// A failed load must not be remembered as final. The file exists while the plug-in is loaded, is
// moved away for the first paint and put back for the second, which must then draw it.
TEST(GnomonPaint, AFaceThatFailsToLoadIsTriedAgainOnTheNextPaint) {
    PinnedClock clock(9, 41);
    // The corner is green and the rest black, so the expected #000000 can come from the
    // transparentColour attribute alone and not from the corner pixel.
    std::string path = WriteFace("retry-face.png", 0x00FF00, 0x000000);
    hs::ComPtr<IHomeScreenPlugin> plugin =
        LoadedGnomon(u"<plugin><analogueclock image=\"retry-face.png\" transparentColour=\"#000000\"/></plugin>");
    std::filesystem::rename(path, path + ".away");
    PaintedBand surface(plugin.Get());
    EXPECT_TRUE(surface.Ops("TransparentImage").empty());
    std::filesystem::rename(path + ".away", path);
    surface.Clear();
    Paint(plugin.Get(), surface.dc(), kBand);
    std::vector<std::string> blits = surface.Ops("TransparentImage");
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_NE(blits[0].find("\"transparent\":\"#000000\""), std::string::npos) << blits[0];
}

// Unlike the retry test, the file never exists, not even while the plug-in is being loaded.
TEST(GnomonPaint, AnImageNameThatIsNotFoundDrawsNoPicture) {
    PinnedClock clock(9, 41);
    hs::ComPtr<IHomeScreenPlugin> plugin =
        LoadedGnomon(u"<plugin><analogueclock image=\"no-such-face.png\"/></plugin>");
    PaintedBand surface(plugin.Get());
    EXPECT_TRUE(surface.Ops("TransparentImage").empty());
}

// Beats divide the day at UTC+1 into 1000 parts, rounded down. Midnight UTC is 1:00 there, 60 of
// 1440 minutes, or 41; 23:00 UTC wraps to 0. The last case shows that seconds are dropped: 59
// seconds past 13:00 would otherwise already make 542.
TEST(InternetTimeBeats, FromThePinnedSystemClock) {
    const struct {
        int h, m, s;
        int beats;
    } cases[] = {{0, 0, 0, 41}, {22, 59, 0, 999}, {23, 0, 0, 0}, {23, 30, 0, 20}, {12, 0, 0, 541}, {12, 0, 59, 541}};
    // Pins nothing here; PinUtc sets the time in the loop and this object's destructor takes the
    // pin off at the end.
    PinnedClock unpinAtEnd;
    for (const auto& c : cases) {
        PinUtc(c.h, c.m, c.s);
        EXPECT_EQ(InternetTimeBeats(), c.beats) << c.h << ":" << c.m << ":" << c.s;
    }
}

}  // namespace

namespace {

using namespace clock_test;

// A record from a damaged or hostile stream: every field is taken as it is,
// nothing may overrun, overflow or touch a handle that is not the object's.
TEST(GnomonPaint, HostileRecordsPaintWithoutHarm) {
    PinnedClock clock(15, 30);
    std::vector<std::string> records;
    {
        ClockSettings s;
        // Extremes chosen so that plain int arithmetic would overflow, for instance when the
        // band's corner is added to the centre or a scale is multiplied by the radius.
        s.m_analogueclockRadius = INT32_MAX;
        s.m_analogueClockCentre_x = INT32_MAX;
        s.m_analogueClockCentre_y = INT32_MIN;
        s.m_hour_lengthscale = INT32_MAX;
        s.m_minute_widthscale = INT32_MIN;
        s.m_clock_type = 1;
        s.m_clock_x = INT32_MAX;
        s.m_date_type = 2;
        s.m_date_y = INT32_MIN;
        s.m_at_type = 1;
        s.m_borderWidth = INT32_MAX;
        s.m_image_x = INT32_MAX;
        s.mlf.lfHeight = INT32_MIN;
        s.mlf.lfWeight = -1;
        s.m_font = 0xFFFFFFFF;
        // Fills the name to its last unit, so code that reads it up to a terminator would run on
        // into the fields behind it.
        for (WCHAR& c : s.m_image) c = u'x';  // no terminator
        for (WCHAR& c : s.mlf.lfFaceName) c = u'y';
        records.emplace_back(reinterpret_cast<const char*>(&s), sizeof(s));
    }
    // A fixed seed makes the 20 random records the same on every run, so a failure can be
    // repeated. The arithmetic is unsigned, where wrapping is well defined.
    uint32_t seed = 12345;
    for (int r = 0; r < 20; ++r) {
        // 732 bytes is a whole settings record, so each load replaces every field.
        std::string bytes(732, '\0');
        for (char& b : bytes) {
            seed = seed * 1103515245u + 12345u;
            // Takes higher bits because the lowest bits of such a generator repeat after very few
            // steps.
            b = static_cast<char>(seed >> 16);
        }
        records.push_back(bytes);
    }
    LOGFONTW lf = {};
    // A live font that belongs to the test. If the plug-in freed a handle value found in a record,
    // this font could be hit; the check after the loop sees that it is still a font.
    HFONT bystander = CreateFontIndirectW(&lf);
    for (const std::string& record : records) {
        hs::ComPtr<IHomeScreenPlugin> plugin = CreateGnomon();
        hs::ComPtr<IPersistStream> persist = PersistOf(plugin.Get());
        TestStream stream(record);
        // Load reports success for these records too: field values are no reason to refuse a
        // stream.
        EXPECT_EQ(persist->Load(&stream), S_OK);
        LoggedSurface surface(64, 32);
        Paint(plugin.Get(), surface.dc(), RECT{0, 0, 64, 32});
        // The width and height of this band do not fit in an int, so computing right minus left
        // would overflow.
        Paint(plugin.Get(), surface.dc(), RECT{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    }
    EXPECT_EQ(GetObjectType(bystander), static_cast<DWORD>(OBJ_FONT));
    DeleteObject(bystander);
}

}  // namespace
