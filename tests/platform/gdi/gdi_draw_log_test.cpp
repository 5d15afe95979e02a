// The drawing log: one JSON line per drawing call, to a sink or a file.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/platform/gdi/gdi_test_support.h"
#include "tests/support/test_env.h"

using gdi_test::Canvas;

namespace {

// Draws on small canvases with a log attached and compares the JSON text that comes out, first
// through a callback that collects lines, then through a stdio file. The log belongs to a device
// context and carries a band number, which can change between calls. Lines are checked by index,
// so the order of the drawing calls fixes which expectation applies to which line.
bool Contains(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

TEST(GdiDrawLog, RecordsEachDrawingCallAsOneJsonLine) {
    Canvas c(40, 20);
    std::vector<std::string> lines;
    // The sink holds lines by reference, so it may run only while that vector lives. The 3 is the
    // band written until SetDrawLogBand changes it.
    ASSERT_TRUE(hs::SetDrawLogSink(c.dc, [&](const std::string& l) { lines.push_back(l); }, 3));
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    RECT r{1, 2, 30, 12};
    FillRect(c.dc, &r, brush);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
    HGDIOBJ oldPen = SelectObject(c.dc, pen);
    POINT line[2] = {{0, 19}, {40, 19}};
    Polyline(c.dc, line, 2);
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWeight = 700;
    const char16_t face[] = u"DejaVu Sans";
    // The terminating null is not copied; the zeroed LOGFONTW supplies it.
    for (int i = 0; face[i]; ++i) lf.lfFaceName[i] = face[i];
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(c.dc, font);
    SetTextColor(c.dc, RGB(0, 0, 255));
    SetBkMode(c.dc, TRANSPARENT);
    DrawTextW(c.dc, u"say \"7\"", -1, &r, DT_SINGLELINE | DT_RIGHT);
    Canvas src(5, 4);
    TransparentImage(c.dc, 0, 0, 10, 8, src.bitmap, 0, 0, 5, 4, RGB(0xFF, 0xFE, 0xFD));
    ASSERT_TRUE(hs::SetDrawLogBand(c.dc, 4));
    // Two points only: the check below looks at the band and the name, not at whether the call
    // succeeded.
    Polygon(c.dc, line, 2);

    // Five drawing calls give five lines; selecting objects and setting colours or modes add none.
    // An assert, because the indexing below needs them all.
    ASSERT_EQ(lines.size(), 5u);
    // Colours are logged red first, although a COLORREF keeps red in its low byte: RGB(0x12, 0x34,
    // 0x56) is 0x563412 as a number.
    EXPECT_EQ(lines[0], "{\"band\":3,\"op\":\"FillRect\",\"rect\":[1,2,30,12],\"brush\":\"#123456\",\"ok\":true}");
    EXPECT_TRUE(Contains(lines[1], "\"op\":\"Polyline\",\"points\":[[0,19],[40,19]]"));
    EXPECT_TRUE(Contains(lines[1], "\"pen\":{\"style\":\"solid\",\"width\":2,\"color\":\"#FF0000\"}"));
    EXPECT_TRUE(Contains(lines[2], "\"op\":\"DrawTextW\",\"rect\":[1,2,30,12],\"text\":\"say \\\"7\\\"\""));
    // 34 is DT_SINGLELINE (0x20) plus DT_RIGHT (0x02), written in decimal.
    EXPECT_TRUE(Contains(lines[2], "\"flags\":34"));
    EXPECT_TRUE(Contains(lines[2], "\"font\":{\"face\":\"DejaVu Sans\",\"family\":\"DejaVu Sans\",\"height\":-11,\"weight\":700,\"italic\":false}"));
    EXPECT_TRUE(Contains(lines[2], "\"color\":\"#0000FF\",\"bkMode\":\"transparent\""));
    EXPECT_TRUE(Contains(lines[3], "\"op\":\"TransparentImage\",\"dest\":[0,0,10,8],\"src\":[0,0,5,4],\"srcSize\":[5,4],\"transparent\":\"#FFFEFD\""));
    EXPECT_TRUE(Contains(lines[4], "{\"band\":4,\"op\":\"Polygon\""));
    for (const std::string& l : lines) EXPECT_EQ(l.find('\n'), std::string::npos);

    // A refused call is logged as such; after detaching nothing more comes.
    FillRect(c.dc, &r, 0);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(Contains(lines[5], "\"brush\":null,\"ok\":false}"));
    ASSERT_TRUE(hs::DetachDrawLog(c.dc));
    // The brush is valid this time, so only the detaching can keep the count at 6.
    FillRect(c.dc, &r, brush);
    EXPECT_EQ(lines.size(), 6u);

    // The old objects go back first, since a pen or font must not be deleted while selected into a
    // device context.
    SelectObject(c.dc, oldPen);
    SelectObject(c.dc, oldFont);
    DeleteObject(pen);
    DeleteObject(font);
    DeleteObject(brush);
}

TEST(GdiDrawLog, FileLogGetsOneLinePerCall) {
    std::string path = hs_test::MakeTempDir("drawlog") + "/log.jsonl";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    {
        // The inner scope ends the canvas before the file is closed, so no logging context
        // outlives its FILE.
        Canvas c(4, 4);
        ASSERT_TRUE(hs::AttachDrawLog(c.dc, file, 0));
        RECT r{0, 0, 2, 2};
        FillRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        SetPixel(c.dc, 1, 1, 0);
    }
    // Closing flushes stdio's buffer; the file is read back only after that.
    std::fclose(file);
    EXPECT_EQ(hs_test::ReadFile(path),
              "{\"band\":0,\"op\":\"FillRect\",\"rect\":[0,0,2,2],\"brush\":\"#000000\",\"ok\":true}\n"
              "{\"band\":0,\"op\":\"SetPixel\",\"point\":[1,1],\"color\":\"#000000\",\"ok\":true}\n");
    EXPECT_FALSE(hs::AttachDrawLog(0, file, 0));
}

}  // namespace
