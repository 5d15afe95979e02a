// Scaled device contexts: what a plug-in passes in layout pixels lands on
// N device pixels each; text is rasterised at the scaled size and measured
// back in layout pixels; pictures are enlarged pixel by pixel up to 32 pixels
// and smoothly beyond; the log keeps the layout's numbers.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/wide_string.h"
#include "tests/platform/gdi/gdi_test_support.h"

using gdi_test::Canvas;

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kInk = RGB(20, 40, 90);
const COLORREF kKey = RGB(255, 0, 255);

// Every device pixel of a canvas (read at scale 1).
std::vector<COLORREF> Pixels(Canvas& c) {
    hs::SetDeviceScale(c.dc, 1);
    std::vector<COLORREF> out;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) out.push_back(c.At(x, y));
    return out;
}

// Draws on a white canvas of the device size at the scale given.
std::vector<COLORREF> Draw(int width, int height, int scale, const std::function<void(HDC)>& draw) {
    Canvas c(width, height);
    c.Clear(kWhite);
    hs::SetDeviceScale(c.dc, scale);
    draw(c.dc);
    return Pixels(c);
}

HFONT MakeFont(LONG height, LONG weight = 0) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    const char16_t face[] = u"DejaVu Sans";
    for (int i = 0; face[i]; ++i) lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

void WithObject(HDC dc, HGDIOBJ object, const std::function<void()>& draw) {
    HGDIOBJ previous = SelectObject(dc, object);
    draw();
    SelectObject(dc, previous);
    DeleteObject(object);
}

TEST(GdiScale, FillsShapesAndCopiesAreTheScaleOneOnesWithEveryPointMultiplied) {
    struct Case {
        const char* name;
        std::function<void(HDC, int)> draw;  // the shape with its points times the factor
    } cases[] = {
        {"FillRect",
         [](HDC dc, int k) {
             RECT r{3 * k, 2 * k, 17 * k, 9 * k};
             HBRUSH b = CreateSolidBrush(kInk);
             FillRect(dc, &r, b);
             DeleteObject(b);
         }},
        {"clock hand triangle",
         [](HDC dc, int k) {
             POINT tri[3] = {{2 * k, 3 * k}, {19 * k, 7 * k}, {5 * k, 11 * k}};
             WithObject(dc, CreateSolidBrush(kInk), [&] {
                 SelectObject(dc, GetStockObject(NULL_PEN));
                 Polygon(dc, tri, 3);
             });
         }},
        // Copies within the screen: the source rectangle is in layout pixels
        // as well.
        {"BitBlt within the screen",
         [](HDC dc, int k) {
             RECT r{1 * k, 1 * k, 4 * k, 3 * k};
             FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
             BitBlt(dc, 10 * k, 2 * k, 6 * k, 5 * k, dc, 0, 0, SRCCOPY);
         }},
        {"TransparentImage within the screen",
         [](HDC dc, int k) {
             RECT r{1 * k, 1 * k, 4 * k, 3 * k};
             FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
             TransparentImage(dc, 10 * k, 2 * k, 6 * k, 5 * k, dc, 0, 0, 6 * k, 5 * k, kWhite);
         }},
    };
    for (int scale : {2, 3}) {
        for (const auto& c : cases) {
            auto scaled = Draw(20 * scale, 12 * scale, scale, [&](HDC dc) { c.draw(dc, 1); });
            auto reference = Draw(20 * scale, 12 * scale, 1, [&](HDC dc) { c.draw(dc, scale); });
            EXPECT_EQ(scaled, reference) << c.name << " at scale " << scale;
        }
    }
    // At scale 1 nothing moves: the same call on an unscaled context.
    auto plain = Draw(20, 12, 1, [&](HDC dc) { cases[1].draw(dc, 1); });
    auto one = Draw(20, 12, 1, [&](HDC dc) {
        hs::SetDeviceScale(dc, 1);
        cases[1].draw(dc, 1);
    });
    EXPECT_EQ(plain, one);
}

TEST(GdiScale, PenOfWidthWCoversNTimesWDevicePixelsOverTheLayoutPixels) {
    // A horizontal rule along layout row 5 from column 2: at scale 1 a pen of
    // width 1 covers row 5, of width 2 rows 4 and 5.
    struct Case {
        int width;
        int firstRow, lastRow;  // layout rows the scale-1 rule covers
    } cases[] = {{1, 5, 5}, {2, 4, 5}, {3, 4, 6}};
    for (int scale : {2, 3, 4}) {
        for (const auto& c : cases) {
            Canvas canvas(20 * scale, 12 * scale);
            canvas.Clear(kWhite);
            hs::SetDeviceScale(canvas.dc, scale);
            WithObject(canvas.dc, CreatePen(PS_SOLID, c.width, kInk), [&] {
                POINT line[2] = {{2, 5}, {12, 5}};
                Polyline(canvas.dc, line, 2);
            });
            hs::SetDeviceScale(canvas.dc, 1);
            // Columns inside the rule, away from its round caps.
            for (int x = 4 * scale; x < 10 * scale; ++x)
                for (int y = 0; y < 12 * scale; ++y) {
                    const bool covered = y >= c.firstRow * scale && y < (c.lastRow + 1) * scale;
                    EXPECT_EQ(canvas.At(x, y), covered ? kInk : kWhite)
                        << "width " << c.width << " scale " << scale << " at " << x << "," << y;
                }
        }
    }
}

// Programs learn the screen's density from LOGPIXELSX: a context of scale N
// says 96 N, and so does a memory context made compatible with it or with a
// screen of that scale, though it draws at scale 1 (its pictures are made in
// device pixels).
TEST(GdiScale, DensityIsNinetySixTimesTheScale) {
    for (int scale = 1; scale <= 4; ++scale) {
        Canvas c(8, 8);
        hs::SetDeviceScale(c.dc, scale);
        EXPECT_EQ(GetDeviceCaps(c.dc, LOGPIXELSX), 96 * scale);
        EXPECT_EQ(GetDeviceCaps(c.dc, LOGPIXELSY), 96 * scale);
        hs::OwnedDC compatible(CreateCompatibleDC(c.dc));
        EXPECT_EQ(GetDeviceCaps(compatible.Get(), LOGPIXELSX), 96 * scale);

        ASSERT_TRUE(hs::SetScreenScale(scale));
        hs::MemoryDC ofTheScreen;
        EXPECT_EQ(GetDeviceCaps(ofTheScreen.Get(), LOGPIXELSX), 96 * scale);
        // Drawn at scale 1 all the same: the last pixel of a 4 x 4 bitmap is
        // there to set, as it would not be on 2 x 2 layout pixels.
        hs::GdiObject bitmap(CreateCompatibleBitmap(ofTheScreen.Get(), 4, 4));
        HGDIOBJ held = SelectObject(ofTheScreen.Get(), bitmap.Get());
        EXPECT_EQ(SetPixel(ofTheScreen.Get(), 3, 3, kInk), kInk) << scale;
        SelectObject(ofTheScreen.Get(), held);
    }
    ASSERT_TRUE(hs::SetScreenScale(1));
    EXPECT_EQ(GetDeviceCaps(hs::MemoryDC().Get(), LOGPIXELSX), 96);
}

TEST(GdiScale, PixelsAreWholeLayoutPixels) {
    Canvas c(8, 8);
    c.Clear(kWhite);
    hs::SetDeviceScale(c.dc, 2);
    EXPECT_EQ(SetPixel(c.dc, 1, 2, kInk), kInk);
    EXPECT_EQ(GetPixel(c.dc, 1, 2), kInk);
    EXPECT_EQ(GetPixel(c.dc, 4, 0), CLR_INVALID) << "beyond the 4 x 4 layout";
    EXPECT_FALSE(hs::SetDeviceScale(c.dc, 5));
    EXPECT_FALSE(hs::SetDeviceScale(c.dc, 0));
    hs::SetDeviceScale(c.dc, 1);
    EXPECT_EQ(c.CountNot(kWhite), 4);
    EXPECT_EQ(c.InkBox(kWhite).left, 2);
    EXPECT_EQ(c.InkBox(kWhite).bottom, 6);
}

TEST(GdiScale, TextIsTheGlyphsAtTheScaledSizeMeasuredInLayoutPixels) {
    struct Case {
        const char16_t* text;
        LONG height, weight;
        UINT format;
    } cases[] = {
        {u"10:08 Tuesday", -13, 0, DT_SINGLELINE},
        {u"6 tasks", -13, FW_BOLD, DT_SINGLELINE | DT_CENTER | DT_VCENTER},
        {u"@463", 16, 0, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM},
        {u"due today,", 0, 0, DT_SINGLELINE},
    };
    const RECT box{3, 2, 93, 24};
    for (int scale : {2, 3}) {
        for (const auto& c : cases) {
            auto draw = [&](HDC dc, LONG height, RECT r) {
                WithObject(dc, MakeFont(height, c.weight), [&] {
                    SetBkMode(dc, TRANSPARENT);
                    SetTextColor(dc, kInk);
                    DrawTextW(dc, c.text, -1, &r, c.format);
                });
            };
            auto scaled = Draw(96 * scale, 26 * scale, scale, [&](HDC dc) { draw(dc, c.height, box); });
            // The same text with its font size times the scale, at scale 1.
            const LONG bigger = (c.height == 0 ? -12 : c.height) * scale;
            const RECT big{box.left * scale, box.top * scale, box.right * scale, box.bottom * scale};
            auto reference = Draw(96 * scale, 26 * scale, 1, [&](HDC dc) { draw(dc, bigger, big); });
            EXPECT_EQ(scaled, reference) << hs::ToUtf8(c.text) << " at scale " << scale;
            EXPECT_NE(std::count(scaled.begin(), scaled.end(), kWhite), static_cast<long>(scaled.size()));

            // Measured: the scaled width divided by the scale, rounded up.
            Canvas bigDc(4, 4), smallDc(4, 4);
            hs::SetDeviceScale(smallDc.dc, scale);
            SIZE device{}, layout{};
            int partial[32] = {}, devicePartial[32] = {};
            const int length = static_cast<int>(std::u16string(c.text).size());
            WithObject(bigDc.dc, MakeFont(bigger, c.weight), [&] {
                GetTextExtentExPointW(bigDc.dc, c.text, length, 0, nullptr, devicePartial, &device);
            });
            int fit = -1;
            WithObject(smallDc.dc, MakeFont(c.height, c.weight), [&] {
                GetTextExtentExPointW(smallDc.dc, c.text, length, (device.cx + scale - 1) / scale, &fit, partial,
                                      &layout);
                RECT calc{5, 5, 5, 5};
                DrawTextW(smallDc.dc, c.text, -1, &calc, c.format | DT_CALCRECT);
                EXPECT_EQ(calc.right - calc.left, layout.cx);
                EXPECT_EQ(calc.bottom - calc.top, layout.cy);
            });
            EXPECT_EQ(layout.cx, (device.cx + scale - 1) / scale) << hs::ToUtf8(c.text);
            EXPECT_EQ(layout.cy, (device.cy + scale - 1) / scale) << hs::ToUtf8(c.text);
            EXPECT_EQ(fit, length);
            for (int i = 0; i < length; ++i) EXPECT_EQ(partial[i], (devicePartial[i] + scale - 1) / scale);
        }
    }
}

// A picture of w x h pixels in a memory context: a checkerboard of two
// colours with the key colour in its top-left 2 x 2 corner.
struct Picture {
    Canvas canvas;
    Picture(int w, int h) : canvas(w, h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                SetPixel(canvas.dc, x, y, (x < 2 && y < 2) ? kKey : (((x / 4 + y / 4) % 2) ? kInk : kWhite));
    }
};

TEST(GdiScale, SmallPicturesAreEnlargedPixelByPixelLargerOnesSmoothly) {
    for (int side : {16, 32}) {
        Picture picture(side, side);
        const int scale = 2;
        auto scaled = Draw(side * scale, side * scale, scale, [&](HDC dc) {
            TransparentImage(dc, 0, 0, side, side, picture.canvas.dc, 0, 0, side, side, kKey);
        });
        auto reference = Draw(side * scale, side * scale, 1, [&](HDC dc) {
            TransparentImage(dc, 0, 0, side * scale, side * scale, picture.canvas.dc, 0, 0, side, side, kKey);
        });
        EXPECT_EQ(scaled, reference) << side << " pixels: nearest pixel";
    }
    // 40 pixels: between the checkerboard's squares the colours blend, the
    // key never shows nor tints its neighbours, and flat areas stay exact.
    Picture photo(40, 40);
    Canvas c(80, 80);
    c.Clear(RGB(0, 160, 0));
    hs::SetDeviceScale(c.dc, 2);
    ASSERT_TRUE(TransparentImage(c.dc, 0, 0, 40, 40, photo.canvas.dc, 0, 0, 40, 40, kKey));
    hs::SetDeviceScale(c.dc, 1);
    int blended = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            COLORREF p = c.At(x, y);
            EXPECT_NE(GetRValue(p) > GetGValue(p) + 40 && GetBValue(p) > GetGValue(p) + 40, true)
                << "magenta at " << x << "," << y;
            blended += p != kInk && p != kWhite && p != RGB(0, 160, 0);
        }
    EXPECT_GT(blended, 0);
    EXPECT_EQ(c.At(0, 0), RGB(0, 160, 0)) << "the key is left out";
    EXPECT_EQ(c.At(11, 3), kInk);  // amid the picture's pixels (5, 1) to (6, 2)
    EXPECT_EQ(c.At(3, 11), kInk);
    EXPECT_EQ(c.At(11, 11), kWhite);
}

TEST(GdiScale, DrawLogKeepsLayoutPixels) {
    Canvas c(40, 40);
    std::vector<std::string> lines;
    hs::SetDeviceScale(c.dc, 2);
    ASSERT_TRUE(hs::SetDrawLogSink(c.dc, [&](const std::string& line) { lines.push_back(line); }, 0));
    RECT r{1, 2, 11, 12};
    FillRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    POINT tri[3] = {{0, 0}, {10, 0}, {0, 10}};
    Polygon(c.dc, tri, 3);
    hs::DetachDrawLog(c.dc);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"rect\":[1,2,11,12]"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"points\":[[0,0],[10,0],[0,10]]"), std::string::npos) << lines[1];
}

}  // namespace
