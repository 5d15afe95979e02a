// Fonts readied ahead on the platform's thread: they measure and draw as
// fonts readied at their first use, whatever their makers do with them in
// the meantime, and the thread ends once nothing waits.
#include <string>
#include <vector>

#include "platform/gdi/gdi_host.h"
#include "tests/platform/gdi/gdi_test_support.h"
#include "tests/support/threads.h"

using gdi_test::Canvas;

namespace {

HFONT MakeFont(const char16_t* face, LONG height, LONG weight) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

// Each font made and drawn with at once, while the thread may still be
// readying it: the pictures and extents of all of them.
std::vector<std::vector<uint8_t>> DrawEach(bool ahead) {
    hs::PrepareFontsAhead(ahead);
    std::vector<std::vector<uint8_t>> pictures;
    const std::u16string text = u"Overdue tomorrow 12 \u00e9t\u00e9";
    for (const char16_t* face : {u"DejaVu Sans", u"DejaVu Serif", u"No Such Family"})
        for (LONG height : {-9, 13, -20})
            for (LONG weight : {FW_NORMAL, FW_BOLD}) {
                Canvas c(160, 30);
                c.Clear(RGB(255, 255, 255));
                HFONT font = MakeFont(face, height, weight);
                HGDIOBJ old = SelectObject(c.dc, font);
                SIZE size{};
                GetTextExtentExPointW(c.dc, text.c_str(), static_cast<int>(text.size()), 0, nullptr, nullptr, &size);
                RECT r{2, 2, 160, 30};
                SetBkMode(c.dc, TRANSPARENT);
                DrawTextW(c.dc, text.c_str(), -1, &r, DT_SINGLELINE);
                SelectObject(c.dc, old);
                DeleteObject(font);
                const auto* bytes = static_cast<const uint8_t*>(c.bits);
                std::vector<uint8_t> picture(bytes, bytes + 160 * 30 * 4);
                picture.push_back(static_cast<uint8_t>(size.cx));
                picture.push_back(static_cast<uint8_t>(size.cy));
                pictures.push_back(std::move(picture));
            }
    hs::PrepareFontsAhead(false);
    return pictures;
}

TEST(FontPreparation, FontsReadiedAheadDrawAsFontsReadiedAtFirstUse) {
    const auto atFirstUse = DrawEach(false);
    const auto ahead = DrawEach(true);
    ASSERT_EQ(ahead.size(), atFirstUse.size());
    for (size_t i = 0; i < ahead.size(); ++i) EXPECT_TRUE(ahead[i] == atFirstUse[i]) << "font " << i;
}

TEST(FontPreparation, AFontDeletedWhileItWaitsIsGoneAtOnceAndTheThreadEnds) {
    const int before = hs_test::SettledThreadCount();
    hs::PrepareFontsAhead(true);
    for (int i = 0; i < 300; ++i) {
        HFONT font = MakeFont(i % 2 ? u"DejaVu Sans" : u"DejaVu Serif", -8 - i % 40, FW_NORMAL);
        ASSERT_NE(font, 0u);
        ASSERT_TRUE(DeleteObject(font));
        EXPECT_EQ(GetObjectType(font), 0u) << "a deleted font is still a handle";
    }
    hs::PrepareFontsAhead(false);
    EXPECT_TRUE(hs_test::ThreadCountSettlesAt(before)) << "the thread that readies fonts did not end";
}

}  // namespace
