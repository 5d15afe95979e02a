// Fonts and text: height rules, face matching, measuring against drawing,
// alignment, clipping, prefixes. Only the DejaVu fonts are assumed installed.
#include <string>

#include "platform/base/wide_string.h"
#include "tests/platform/gdi/gdi_test_support.h"

using gdi_test::Canvas;

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kCell = RGB(0, 200, 0);
const COLORREF kText = RGB(0, 0, 0);

HFONT MakeFont(const char16_t* face, LONG height, LONG weight = 0, BYTE italic = 0) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfCharSet = DEFAULT_CHARSET;
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

SIZE Measure(HDC dc, const std::u16string& text) {
    SIZE size{-1, -1};
    EXPECT_TRUE(GetTextExtentExPointW(dc, text.c_str(), static_cast<int>(text.size()), 0, nullptr, nullptr, &size));
    return size;
}

struct FontInDC {
    HDC dc;
    HFONT font;
    HGDIOBJ old;
    FontInDC(HDC d, HFONT f) : dc(d), font(f), old(SelectObject(d, f)) {}
    ~FontInDC() {
        SelectObject(dc, old);
        DeleteObject(font);
    }
};

TEST(GdiText, MeasuredExtentIsTheCellDrawTextFills) {
    const std::u16string text = u"Tasks 12";
    for (const char16_t* face : {u"DejaVu Sans", u"DejaVu Serif"})
        for (LONG height : {-10, 14, -24}) {
            Canvas c(200, 60);
            c.Clear(kWhite);
            FontInDC f(c.dc, MakeFont(face, height));
            SIZE size = Measure(c.dc, text);
            if (height > 0) {
                EXPECT_EQ(size.cy, height);
            }
            // Opaque background: the cell is filled exactly.
            SetBkMode(c.dc, OPAQUE);
            SetBkColor(c.dc, kCell);
            SetTextColor(c.dc, kText);
            RECT r{5, 7, 200, 60};
            EXPECT_EQ(DrawTextW(c.dc, text.c_str(), -1, &r, DT_SINGLELINE), size.cy);
            RECT box = c.InkBox(kWhite);
            RECT cell{5, 7, 5 + size.cx, 7 + size.cy};
            EXPECT_TRUE(EqualRect(&box, &cell)) << hs::ToUtf8(face) << " " << height << ": ink " << box.left << ","
                                                << box.top << "-" << box.right << "," << box.bottom << " cell "
                                                << cell.right << "," << cell.bottom;
            // Transparent background: the glyphs' ink lies inside that cell
            // and spans nearly all of its width.
            c.Clear(kWhite);
            SetBkMode(c.dc, TRANSPARENT);
            DrawTextW(c.dc, text.c_str(), -1, &r, DT_SINGLELINE);
            RECT ink = c.InkBox(kWhite);
            EXPECT_GE(ink.left, cell.left);
            EXPECT_LE(ink.right, cell.right);
            EXPECT_GE(ink.top, cell.top);
            EXPECT_LE(ink.bottom, cell.bottom);
            EXPECT_GE(ink.right - ink.left, size.cx - 4);
        }
}

TEST(GdiText, HeightSignRulesAndDefaults) {
    Canvas c(10, 10);
    TEXTMETRICW tm{};
    {
        FontInDC f(c.dc, MakeFont(u"DejaVu Sans", 20));
        ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
        EXPECT_EQ(tm.tmHeight, 20);  // cell height
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, 20);
        EXPECT_GT(tm.tmInternalLeading, 0);
    }
    {
        FontInDC f(c.dc, MakeFont(u"DejaVu Sans", -20));
        ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);  // character height
        EXPECT_GT(tm.tmHeight, 20);
    }
    LONG defaultHeight;
    {
        FontInDC f(c.dc, MakeFont(u"DejaVu Sans", 0));
        ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
        defaultHeight = tm.tmHeight;
        EXPECT_GT(defaultHeight, 8);
        EXPECT_LT(defaultHeight, 24);
    }
    // A new device context's own font is the default one too.
    HDC plain = CreateCompatibleDC(0);
    ASSERT_TRUE(GetTextMetricsW(plain, &tm));
    EXPECT_EQ(tm.tmHeight, defaultHeight);
    DeleteDC(plain);
}

TEST(GdiText, FaceMatchingFallsBackToTheDefaultSans) {
    HFONT serif = MakeFont(u"DejaVu Serif", -12);
    HFONT sansCase = MakeFont(u"dejavu sans", -12);
    HFONT unknown = MakeFont(u"No Such Face 123", -12);
    HFONT empty = MakeFont(u"", -12);
    EXPECT_EQ(hs::FontFamilyName(serif), "DejaVu Serif");
    EXPECT_EQ(hs::FontFamilyName(sansCase), "DejaVu Sans");
    EXPECT_FALSE(hs::FontFamilyName(unknown).empty());
    EXPECT_EQ(hs::FontFamilyName(unknown), hs::FontFamilyName(empty));
    EXPECT_EQ(hs::FontFamilyName(0), "");
    for (HFONT f : {serif, sansCase, unknown, empty}) DeleteObject(f);
}

TEST(GdiText, WeightAndItalicChangeTheGlyphs) {
    const std::u16string text = u"Overdue 7";
    Canvas c(10, 10);
    SIZE normal, zero, bold, semibold;
    {
        FontInDC f(c.dc, MakeFont(u"DejaVu Sans", -16, 400));
        normal = Measure(c.dc, text);
    }
    {
        FontInDC f(c.dc, MakeFont(u"DejaVu Sans", -16, 0));
        zero = Measure(c.dc, text);
    }
    {
        FontInDC f(c.dc, MakeFont(u"DejaVu Sans", -16, 700));
        bold = Measure(c.dc, text);
    }
    {
        FontInDC f(c.dc, MakeFont(u"DejaVu Serif", -16, 600));  // a weight the face lacks is made bolder
        semibold = Measure(c.dc, text);
    }
    EXPECT_EQ(zero.cx, normal.cx);
    EXPECT_GT(bold.cx, normal.cx);
    SIZE serifNormal;
    {
        FontInDC f(c.dc, MakeFont(u"DejaVu Serif", -16, 400));
        serifNormal = Measure(c.dc, text);
    }
    EXPECT_GT(semibold.cx, serifNormal.cx);

    // Italic leans the glyphs: the top of an 'l' moves right of its foot.
    auto topAndFootColumns = [](BYTE italic) {
        Canvas k(40, 40);
        k.Clear(kWhite);
        FontInDC f(k.dc, MakeFont(u"DejaVu Sans", -30, 400, italic));
        SetBkMode(k.dc, TRANSPARENT);
        RECT r{5, 0, 40, 40};
        DrawTextW(k.dc, u"l", 1, &r, DT_SINGLELINE);
        RECT box = k.InkBox(kWhite);
        auto firstInk = [&](int y) {
            for (int x = 0; x < 40; ++x)
                if (k.At(x, y) != kWhite) return x;
            return -1;
        };
        return std::make_pair(firstInk(box.top + 1), firstInk(box.bottom - 2));
    };
    auto upright = topAndFootColumns(0);
    auto leaning = topAndFootColumns(1);
    EXPECT_EQ(upright.first, upright.second);
    EXPECT_GT(leaning.first, leaning.second + 2);
}

TEST(GdiText, AlignmentPlacesTheCellInTheRectangle) {
    const std::u16string text = u"Due 3";
    Canvas c(120, 50);
    FontInDC f(c.dc, MakeFont(u"DejaVu Sans", 16));
    SIZE size = Measure(c.dc, text);
    SetBkMode(c.dc, OPAQUE);
    SetBkColor(c.dc, kCell);
    const RECT r{10, 5, 110, 45};
    struct Case {
        UINT flags;
        LONG left, top;
    } cases[] = {
        {DT_LEFT | DT_TOP, 10, 5},
        {DT_RIGHT, 110 - size.cx, 5},
        {DT_CENTER, 10 + (100 - size.cx) / 2, 5},
        {DT_VCENTER, 10, 5 + (40 - 16) / 2},
        {DT_BOTTOM | DT_RIGHT, 110 - size.cx, 45 - 16},
        {DT_CENTER | DT_VCENTER, 10 + (100 - size.cx) / 2, 5 + 12},
    };
    for (const Case& k : cases) {
        c.Clear(kWhite);
        RECT rect = r;
        DrawTextW(c.dc, text.c_str(), -1, &rect, k.flags | DT_SINGLELINE);
        RECT box = c.InkBox(kWhite);
        RECT expected{k.left, k.top, k.left + size.cx, k.top + size.cy};
        EXPECT_TRUE(EqualRect(&box, &expected)) << "flags " << k.flags << ": " << box.left << "," << box.top;
    }
}

TEST(GdiText, ClippedToTheRectangle) {
    Canvas c(100, 40);
    c.Clear(kWhite);
    FontInDC f(c.dc, MakeFont(u"DejaVu Sans", 20));
    SetBkMode(c.dc, OPAQUE);
    SetBkColor(c.dc, kCell);
    // A rectangle narrower and lower than the text: nothing outside it.
    RECT r{10, 10, 30, 18};
    DrawTextW(c.dc, u"Completed 42", -1, &r, DT_SINGLELINE);
    RECT box = c.InkBox(kWhite);
    EXPECT_TRUE(EqualRect(&box, &r));
    // A right-aligned text wider than its rectangle runs out on the left,
    // and is cut there too.
    c.Clear(kWhite);
    RECT right{40, 0, 60, 40};
    DrawTextW(c.dc, u"Completed 42", -1, &right, DT_SINGLELINE | DT_RIGHT);
    box = c.InkBox(kWhite);
    RECT cut{40, 0, 60, 20};
    EXPECT_TRUE(EqualRect(&box, &cut));
    // An empty or inverted rectangle shows nothing.
    c.Clear(kWhite);
    RECT inverted{50, 10, 20, 30};
    DrawTextW(c.dc, u"x", -1, &inverted, DT_SINGLELINE);
    EXPECT_EQ(c.CountNot(kWhite), 0);
}

TEST(GdiText, GlyphsAreBlendedInTheTextColour) {
    for (int bpp : {16, 24, 32}) {
        Canvas c(60, 30, bpp);
        c.Clear(kWhite);
        COLORREF background = c.At(0, 0);
        FontInDC f(c.dc, MakeFont(u"DejaVu Sans", -18));
        SetBkMode(c.dc, TRANSPARENT);
        const COLORREF red = RGB(0xF8, 0, 0);
        SetTextColor(c.dc, red);
        RECT r{0, 0, 60, 30};
        DrawTextW(c.dc, u"Ox", -1, &r, DT_SINGLELINE);
        int full = 0, partial = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 60; ++x) {
                COLORREF p = c.At(x, y);
                if (p == background) continue;
                if (p == red) ++full;
                else ++partial;
                EXPECT_GE(GetRValue(p), GetGValue(p)) << "not a mix of red and white";
                EXPECT_LE(std::abs(GetGValue(p) - GetBValue(p)), 8);
            }
        EXPECT_GT(full, 10) << bpp;
        EXPECT_GT(partial, 10) << bpp;
    }
}

// 32 bits and 5-6-5 blend a glyph's edge by rows of their own; every pixel
// is what the general path gives on a 24-bit screen (cut to 5-6-5's bits).
// The glyphs stand apart, so each pixel is blended once onto the background,
// which 5-6-5 holds exactly.
TEST(GdiText, EdgePixelsMatchTheGeneralPathOnEveryDepth) {
    struct Case {
        COLORREF text, background;
        LONG height;
    } cases[] = {
        {RGB(0, 0, 0), RGB(0xF8, 0xFC, 0xF8), -11}, {RGB(0xFF, 0xFF, 0xFF), RGB(0, 0, 0), -18},
        {RGB(0x12, 0x34, 0x56), RGB(0x40, 0x80, 0xC0), -13}, {RGB(0xFF, 0x07, 0x80), RGB(0x08, 0xF0, 0x30), -18},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.text << " on " << k.background << std::dec << " at " << k.height);
        Canvas general(70, 30, 24), fast(70, 30, 32), fast565(70, 30, 16);
        for (Canvas* c : {&general, &fast, &fast565}) {
            c->Clear(k.background);
            FontInDC f(c->dc, MakeFont(u"DejaVu Sans", k.height));
            SetBkMode(c->dc, TRANSPARENT);
            SetTextColor(c->dc, k.text);
            RECT r{2, 2, 70, 30};
            DrawTextW(c->dc, u"O  x  &  g", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
        }
        ASSERT_GT(general.CountNot(k.background), 20);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 70; ++x) {
                ASSERT_EQ(fast.At(x, y), general.At(x, y)) << x << "," << y;
                ASSERT_EQ(fast565.At(x, y), general.At(x, y) & RGB(0xF8, 0xFC, 0xF8)) << x << "," << y << " 5-6-5";
            }
    }
}

// The fast rows look the blend up in a table made for the background under
// the first pixel they meet; a glyph that crosses into another background,
// one cut by the rectangle's edge and text laid over text (every pixel under
// it a different colour) still give the general path's pixels. 5-6-5 is
// compared where the layers below hold its bits exactly: the backgrounds.
TEST(GdiText, BlendTableOnlyServesItsOwnBackground) {
    const COLORREF left = RGB(0xF8, 0xFC, 0xF8), right = RGB(0x20, 0x40, 0x88);
    struct Case {
        const char* what;
        bool overText;
    } cases[] = {{"two backgrounds, cut at the right", false}, {"text over text", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Canvas general(70, 30, 24), fast(70, 30, 32), fast565(70, 30, 16);
        for (Canvas* c : {&general, &fast, &fast565}) {
            c->Clear(left);
            HBRUSH brush = CreateSolidBrush(right);
            RECT half{21, 0, 70, 30};
            FillRect(c->dc, &half, brush);
            DeleteObject(brush);
            FontInDC f(c->dc, MakeFont(u"DejaVu Sans", -18, 700));
            SetBkMode(c->dc, TRANSPARENT);
            SetTextColor(c->dc, RGB(0x10, 0x90, 0xE0));
            // 'W' straddles the two backgrounds; the rectangle ends inside 'o'.
            RECT r{8, 2, 44, 30};
            DrawTextW(c->dc, u"Wo", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
            if (k.overText) {
                SetTextColor(c->dc, RGB(0xE0, 0x30, 0x10));
                RECT over{11, 4, 70, 30};
                DrawTextW(c->dc, u"Wo", -1, &over, DT_SINGLELINE | DT_NOPREFIX);
            }
        }
        int inkLeft = 0, inkRight = 0;  // text on each background
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 70; ++x) {
                const COLORREF g = general.At(x, y);
                (x < 21 ? inkLeft : inkRight) += g != (x < 21 ? left : right);
                ASSERT_EQ(fast.At(x, y), g) << x << "," << y;
                if (!k.overText) {
                    ASSERT_EQ(fast565.At(x, y), g & RGB(0xF8, 0xFC, 0xF8)) << x << "," << y << " 5-6-5";
                }
            }
        EXPECT_GT(inkLeft, 20);
        EXPECT_GT(inkRight, 20);
    }
}

TEST(GdiText, ExtentsFitAndSurrogates) {
    Canvas c(10, 10);
    FontInDC f(c.dc, MakeFont(u"DejaVu Sans Mono", -12));
    const std::u16string text = u"abcdef";
    int dx[6] = {};
    int fit = -1;
    SIZE size{};
    ASSERT_TRUE(GetTextExtentExPointW(c.dc, text.c_str(), 6, 0, &fit, dx, &size));
    EXPECT_EQ(fit, 0);
    int w = dx[0];
    ASSERT_GT(w, 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dx[i], w * (i + 1));  // a monospaced face
    EXPECT_EQ(size.cx, 6 * w);
    ASSERT_TRUE(GetTextExtentExPointW(c.dc, text.c_str(), 6, 3 * w, &fit, nullptr, &size));
    EXPECT_EQ(fit, 3);
    ASSERT_TRUE(GetTextExtentExPointW(c.dc, text.c_str(), 6, 3 * w - 1, &fit, nullptr, &size));
    EXPECT_EQ(fit, 2);
    // An empty text is as high as the font and zero wide.
    ASSERT_TRUE(GetTextExtentExPointW(c.dc, u"", 0, 0, nullptr, nullptr, &size));
    EXPECT_EQ(size.cx, 0);
    EXPECT_GT(size.cy, 0);
    // A surrogate pair is one character: both units end at its extent.
    const char16_t pair[] = {u'a', 0xD83D, 0xDE00, u'b', 0};
    int ext[4] = {};
    ASSERT_TRUE(GetTextExtentExPointW(c.dc, pair, 4, 0, nullptr, ext, &size));
    EXPECT_EQ(ext[1], ext[2]);
    EXPECT_EQ(ext[3], size.cx);
    // Refusals.
    EXPECT_FALSE(GetTextExtentExPointW(c.dc, nullptr, 3, 0, nullptr, nullptr, &size));
    EXPECT_FALSE(GetTextExtentExPointW(c.dc, u"ab", -2, 0, nullptr, nullptr, &size));
    EXPECT_FALSE(GetTextExtentExPointW(0, u"ab", 2, 0, nullptr, nullptr, &size));
}

TEST(GdiText, PrefixesCalcRectAndRefusals) {
    Canvas c(120, 40);
    FontInDC f(c.dc, MakeFont(u"DejaVu Sans", 16));
    SIZE plain = Measure(c.dc, u"Tasks");
    SIZE amp = Measure(c.dc, u"Tasks & Notes");
    RECT r{0, 0, 120, 40};
    // '&' marks a prefix character and is not shown; DT_NOPREFIX shows it.
    RECT calc = r;
    EXPECT_EQ(DrawTextW(c.dc, u"&Tasks", -1, &calc, DT_SINGLELINE | DT_CALCRECT), 16);
    EXPECT_EQ(calc.right, plain.cx);
    EXPECT_EQ(calc.bottom, 16);
    calc = r;
    DrawTextW(c.dc, u"Tasks && Notes", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(calc.right, amp.cx);
    calc = r;
    DrawTextW(c.dc, u"Tasks & Notes", -1, &calc, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(calc.right, amp.cx);
    // Without DT_SINGLELINE a line feed starts a new line.
    calc = r;
    EXPECT_EQ(DrawTextW(c.dc, u"one\r\ntwo", -1, &calc, DT_CALCRECT), 32);
    EXPECT_EQ(calc.bottom, 32);
    // Word breaks: each word that would cross the right edge starts a line;
    // a word wider than the rectangle keeps a line of its own.
    SIZE one = Measure(c.dc, u"aa bb");
    calc = RECT{0, 0, one.cx, 40};
    EXPECT_EQ(DrawTextW(c.dc, u"aa bb cc dd", -1, &calc, DT_WORDBREAK | DT_CALCRECT), 32);
    EXPECT_EQ(calc.right, one.cx);
    calc = RECT{0, 0, 5, 40};
    EXPECT_EQ(DrawTextW(c.dc, u"aa bb", -1, &calc, DT_WORDBREAK | DT_CALCRECT), 32);
    // Refusals draw nothing.
    c.Clear(kWhite);
    EXPECT_EQ(DrawTextW(c.dc, nullptr, -1, &r, DT_SINGLELINE), 0);
    EXPECT_EQ(DrawTextW(c.dc, u"x", -1, nullptr, DT_SINGLELINE), 0);
    EXPECT_EQ(DrawTextW(c.dc, u"x", -5, &r, DT_SINGLELINE), 0);
    EXPECT_EQ(DrawTextW(0, u"x", -1, &r, DT_SINGLELINE), 0);
    EXPECT_EQ(c.CountNot(kWhite), 0);
}

}  // namespace
