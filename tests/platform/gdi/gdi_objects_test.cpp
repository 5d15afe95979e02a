// Device contexts, bitmaps and objects: selection, deletion, descriptions,
// pixel formats.
#include "platform/base/handle_table.h"
#include "tests/platform/gdi/gdi_test_support.h"

using gdi_test::Canvas;

namespace {

// Each SelectObject hands back the previous object of the same kind, so pen, brush and bitmap are
// swapped independently. Selecting the old handles again must return the test's own three, which
// shows that the device context held exactly those in between.
TEST(GdiObjects, SelectObjectReturnsWhatItReplaced) {
    HDC dc = CreateCompatibleDC(0);
    ASSERT_NE(dc, 0u);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
    HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 8, 8);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    EXPECT_EQ(oldPen, GetStockObject(BLACK_PEN));
    EXPECT_EQ(oldBrush, GetStockObject(WHITE_BRUSH));
    EXPECT_NE(oldBitmap, 0u);  // the device context's 1 x 1 placeholder
    EXPECT_EQ(SelectObject(dc, oldPen), pen);
    EXPECT_EQ(SelectObject(dc, oldBrush), brush);
    EXPECT_EQ(SelectObject(dc, oldBitmap), bitmap);
    // A bitmap is selected into one device context at a time.
    HDC other = CreateCompatibleDC(dc);
    // The bitmap is free to go into the second context only because the placeholder took its place
    // in the first one above.
    HGDIOBJ placeholder = SelectObject(other, bitmap);
    EXPECT_NE(placeholder, 0u);
    // Refused with 0 while the other context holds the bitmap; the first context has to let go of
    // nothing for this.
    EXPECT_EQ(SelectObject(dc, bitmap), 0u);
    // The bitmap leaves the second context before that context and the bitmap are deleted.
    SelectObject(other, placeholder);
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(dc));
}

// Every call here gets a handle that is deleted, of the wrong kind or made up, or a null argument,
// and must report failure through its return value: FALSE, 0 or CLR_INVALID, depending on the
// function.
TEST(GdiObjects, StaleAndForeignHandlesFailCleanly) {
    HDC dc = CreateCompatibleDC(0);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    ASSERT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_EQ(SelectObject(dc, pen), 0u);
    EXPECT_EQ(SelectObject(dc, dc), 0u);        // a device context is not an object to select
    EXPECT_EQ(SelectObject(0x12345678u, GetStockObject(BLACK_PEN)), 0u);
    EXPECT_FALSE(DeleteObject(dc));             // nor one to delete as an object
    EXPECT_EQ(GetObjectW(pen, sizeof(LOGPEN), nullptr), 0);
    RECT r{0, 0, 1, 1};
    EXPECT_EQ(FillRect(dc, &r, pen), 0);
    // The brush is a valid stock object this time, so the null rectangle alone accounts for the 0.
    EXPECT_EQ(FillRect(dc, nullptr, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
    EXPECT_EQ(GetPixel(0, 0, 0), CLR_INVALID);
    EXPECT_EQ(GetDeviceCaps(0, BITSPIXEL), 0);
    // Stock objects survive DeleteObject.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
    // The TRUE from DeleteObject does not mean that the stock pen went away: its handle must still
    // name a pen, since other contexts start out with it.
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), static_cast<DWORD>(OBJ_PEN));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
}

// DeleteObject on a selected pen or brush must leave the context able to draw with it. The line is
// drawn after the deletion and has to come out in the deleted pen's colour.
TEST(GdiObjects, DeletedObjectStillSelectedIsNotFreedUnderTheDC) {
    Canvas c(4, 4);
    HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
    SelectObject(c.dc, brush);
    SelectObject(c.dc, pen);
    DeleteObject(brush);
    DeleteObject(pen);
    // A polyline leaves out its end point, so going to x = 4 covers columns 0 to 3, and column 3
    // is the last one of the canvas.
    POINT line[2] = {{0, 1}, {4, 1}};
    EXPECT_TRUE(Polyline(c.dc, line, 2));
    EXPECT_EQ(c.At(3, 1), RGB(200, 0, 0));
    // Stock objects replace the deleted pen and brush, so the context no longer refers to either
    // when the test ends.
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
}

TEST(GdiObjects, DibSectionDescriptionAndRowOrder) {
    for (bool bottomUp : {false, true}) {
        Canvas c(5, 3, 24, {}, bottomUp);
        DIBSECTION ds{};
        ASSERT_EQ(GetObjectW(c.bitmap, sizeof ds, &ds), static_cast<int>(sizeof(DIBSECTION)));
        EXPECT_EQ(ds.dsBm.bmWidth, 5);
        EXPECT_EQ(ds.dsBm.bmHeight, 3);
        EXPECT_EQ(ds.dsBm.bmWidthBytes, 16);  // 15 bytes padded to 4
        EXPECT_EQ(ds.dsBm.bmBitsPixel, 24);
        EXPECT_EQ(ds.dsBm.bmBits, c.bits);
        EXPECT_EQ(ds.dsBmih.biWidth, 5);
        // The sign of biHeight carries the row order, negative for top-down, while bmHeight above
        // stays positive in both cases.
        EXPECT_EQ(ds.dsBmih.biHeight, bottomUp ? 3 : -3);
        EXPECT_EQ(ds.dsBmih.biBitCount, 24);
        // Three rows of 16 bytes, padding included.
        EXPECT_EQ(ds.dsBmih.biSizeImage, 48u);
        // A smaller buffer gets only the BITMAP; the device's 84 is not enough here.
        BITMAP bm{};
        EXPECT_EQ(GetObjectW(c.bitmap, sizeof bm, &bm), static_cast<int>(sizeof(BITMAP)));
        EXPECT_EQ(bm.bmWidth, 5);
        alignas(8) unsigned char small[84] = {};
        // The return value tells the caller how much was filled in: with room for less than a
        // whole DIBSECTION, only the leading BITMAP is reported. The buffer is aligned to 8
        // because a BITMAP contains a pointer.
        EXPECT_EQ(GetObjectW(c.bitmap, 84, small), static_cast<int>(sizeof(BITMAP)));
        // One byte less than a BITMAP gives 0 rather than a truncated description.
        EXPECT_EQ(GetObjectW(c.bitmap, sizeof(BITMAP) - 1, &bm), 0);

        // Row 0 of the picture is the last row in memory of a bottom-up section.
        SetPixel(c.dc, 1, 0, RGB(10, 20, 30));
        auto* bytes = static_cast<uint8_t*>(c.bits);
        // With three rows, picture row 0 is memory row 2 when bottom-up. Pixel 1 starts 3 bytes
        // into its row, so its blue byte is at 2 * 16 + 3 = 35, against 3 when top-down.
        size_t row = bottomUp ? 2 : 0;
        EXPECT_EQ(bytes[row * 16 + 3], 30);  // blue first
        EXPECT_EQ(bytes[row * 16 + 4], 20);
        EXPECT_EQ(bytes[row * 16 + 5], 10);
    }
}

TEST(GdiObjects, CreateDIBSectionRefusesBadFormats) {
    // Each entry breaks one rule. A negative width is refused although a negative height is legal;
    // 100000 x 100000 at 32 bits needs 40,000,000,000 bytes, more than 32 bits can count; and
    // INT32_MIN has no positive counterpart in 32 bits, so it cannot be negated into a row count.
    struct Case {
        LONG width, height;
        WORD bits;
        DWORD compression;
        UINT usage;
    } cases[] = {
        {0, 4, 32, BI_RGB, DIB_RGB_COLORS},       {4, 0, 32, BI_RGB, DIB_RGB_COLORS},
        {-4, 4, 32, BI_RGB, DIB_RGB_COLORS},      {4, 4, 7, BI_RGB, DIB_RGB_COLORS},
        {4, 4, 8, BI_RLE8, DIB_RGB_COLORS},       {4, 4, 24, BI_BITFIELDS, DIB_RGB_COLORS},
        {4, 4, 32, BI_RGB, DIB_PAL_COLORS},       {100000, 100000, 32, BI_RGB, DIB_RGB_COLORS},
        {4, INT32_MIN, 32, BI_RGB, DIB_RGB_COLORS},
    };
    for (const Case& k : cases) {
        // BI_BITFIELDS means that three masks follow the header, so the struct has room for them
        // and reading them stays inside it.
        struct {
            BITMAPINFOHEADER h;
            DWORD masks[3];
        } info{};
        info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), k.width, k.height, 1, k.bits, k.compression, 0, 0, 0, 0, 0};
        // Starting from a non-null pointer shows that a refused call itself sets the pointer to
        // null.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(0, reinterpret_cast<BITMAPINFO*>(&info), k.usage, &bits, 0, 0), 0u)
            << k.width << "x" << k.height << " " << k.bits;
        EXPECT_EQ(bits, nullptr);
    }
}

TEST(GdiObjects, SectionMemoryCoversTheStatedImageSize) {
    // A header whose image size is larger than its rows need: copying that
    // many bytes into the section stays inside it.
    BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 3, 3, 1, 24, BI_RGB, 4096, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(0, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, 0, 0);
    ASSERT_NE(b, 0u);
    std::vector<uint8_t> pixels(4096, 0xAB);
    // The rows need only 3 * 12 = 36 bytes, so this copy would run past a section sized from its
    // rows alone.
    std::memcpy(bits, pixels.data(), pixels.size());
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(b, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBmih.biSizeImage, 4096u);
    // The larger stated size leaves the row stride alone: 9 bytes padded to 12.
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 12);
    DeleteObject(b);
}

// Every depth stores a colour it can hold exactly and reads it back; the
// 16-bit 5-6-5 surface keeps the top 5, 6 and 5 bits.
TEST(GdiObjects, PixelFormatsRoundTrip) {
    const COLORREF colors[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(0x12, 0x34, 0x56), RGB(0xFF, 0x00, 0x80),
                               RGB(0x07, 0x03, 0xF9)};
    for (int bpp : {16, 24, 32}) {
        Canvas c(3, 2, bpp);
        for (COLORREF color : colors) {
            // At 16 bits the low bits read back as zero instead of being filled in: RGB(0x12,
            // 0x34, 0x56) becomes RGB(0x10, 0x34, 0x50), and white becomes RGB(0xF8, 0xFC, 0xF8).
            // SetPixel returns this stored colour, not the one requested.
            COLORREF expected = bpp == 16 ? (color & RGB(0xF8, 0xFC, 0xF8)) : color;
            EXPECT_EQ(SetPixel(c.dc, 2, 1, color), expected) << bpp;
            EXPECT_EQ(c.At(2, 1), expected) << bpp;
        }
    }
    Canvas c16(2, 1, 16);
    SetPixel(c16.dc, 0, 0, RGB(0xFF, 0x00, 0x00));
    EXPECT_EQ(*static_cast<uint16_t*>(c16.bits), 0xF800);  // red in the top five bits
    SetPixel(c16.dc, 0, 0, RGB(0x00, 0x04, 0x00));
    EXPECT_EQ(*static_cast<uint16_t*>(c16.bits), 0x0020);  // the sixth green bit is kept

    // Without masks, a 16-bit section is 5-5-5.
    BITMAPINFOHEADER h555{sizeof(BITMAPINFOHEADER), 2, -1, 1, 16, BI_RGB, 0, 0, 0, 0, 0};
    void* bits555 = nullptr;
    HBITMAP b555 = CreateDIBSection(0, reinterpret_cast<BITMAPINFO*>(&h555), DIB_RGB_COLORS, &bits555, 0, 0);
    HDC dc555 = CreateCompatibleDC(0);
    HGDIOBJ old555 = SelectObject(dc555, b555);
    EXPECT_EQ(SetPixel(dc555, 1, 0, RGB(0x00, 0xFF, 0x0C)), RGB(0x00, 0xF8, 0x08));
    // Green 0xFF keeps five bits, 31 << 5 = 0x03E0, and blue 0x0C keeps 0x0C >> 3 = 1, which
    // together make 0x03E1.
    EXPECT_EQ(static_cast<uint16_t*>(bits555)[1], 0x03E1);
    SelectObject(dc555, old555);
    DeleteObject(b555);
    DeleteDC(dc555);

    // 32 bits with masks in red, green, blue memory order.
    struct {
        BITMAPINFOHEADER h;
        DWORD masks[3];
    } rgbx{{sizeof(BITMAPINFOHEADER), 2, -1, 1, 32, BI_BITFIELDS, 0, 0, 0, 0, 0}, {0x000000FF, 0x0000FF00, 0x00FF0000}};
    void* bitsRgbx = nullptr;
    HBITMAP bRgbx = CreateDIBSection(0, reinterpret_cast<BITMAPINFO*>(&rgbx), DIB_RGB_COLORS, &bitsRgbx, 0, 0);
    HDC dcRgbx = CreateCompatibleDC(0);
    HGDIOBJ oldRgbx = SelectObject(dcRgbx, bRgbx);
    HBRUSH red = CreateSolidBrush(RGB(0xFF, 0x10, 0x00));
    RECT all{0, 0, 2, 1};
    FillRect(dcRgbx, &all, red);
    // Red sits in the lowest byte and green 0x10 in the next, the reverse of the blue-first order
    // used without masks.
    EXPECT_EQ(static_cast<uint32_t*>(bitsRgbx)[1], 0x000010FFu);
    EXPECT_EQ(GetPixel(dcRgbx, 1, 0), RGB(0xFF, 0x10, 0x00));
    DeleteObject(red);
    // The bitmap is taken out of the context before it is deleted. The brush needed no such step,
    // as FillRect takes it as an argument and never selects it.
    SelectObject(dcRgbx, oldRgbx);
    DeleteObject(bRgbx);
    DeleteDC(dcRgbx);

    // Paletted surfaces take the nearest palette entry.
    std::vector<RGBQUAD> palette = {{0, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 255, 255, 0}};
    for (int bpp : {4, 8}) {
        Canvas p(9, 1, bpp, palette);
        // RGBQUAD lists blue first, so the entry {0, 0, 255, 0} is red. It is the nearest to
        // RGB(250, 10, 0), with a squared distance of 5 * 5 + 10 * 10 = 125.
        EXPECT_EQ(SetPixel(p.dc, 7, 0, RGB(250, 10, 0)), RGB(255, 0, 0));
        EXPECT_EQ(SetPixel(p.dc, 8, 0, RGB(200, 200, 220)), RGB(255, 255, 255));
        EXPECT_EQ(p.At(7, 0), RGB(255, 0, 0));
        EXPECT_EQ(p.At(8, 0), RGB(255, 255, 255));
        // At 4 bits, pixels 6 and 7 share a byte, so this shows that writing one half leaves the
        // other as it was.
        EXPECT_EQ(p.At(6, 0), RGB(0, 0, 0));
    }
    Canvas mono(10, 1, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}});
    SetPixel(mono.dc, 9, 0, RGB(240, 240, 240));
    EXPECT_EQ(mono.At(9, 0), RGB(255, 255, 255));
    EXPECT_EQ(mono.At(8, 0), RGB(0, 0, 0));
    EXPECT_EQ(static_cast<uint8_t*>(mono.bits)[1], 0x40);  // bit 1 of the second byte
    // A row has spare bits after pixel 9, as rows are padded to 4 bytes, but the limit is the
    // width and not the memory.
    EXPECT_EQ(SetPixel(mono.dc, 10, 0, 0), CLR_INVALID);
    EXPECT_EQ(mono.At(-1, 0), CLR_INVALID);
}

// SetScreenFormat changes state that contexts created afterwards pick up: the first context takes
// it from the screen, the child from the context it is modelled on.
TEST(GdiObjects, DeviceCapsFollowTheScreenAndTheModelDC) {
    ASSERT_TRUE(hs::SetScreenFormat(176, 220, 16));
    HDC screen = CreateCompatibleDC(0);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 16);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 176);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 220);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    HDC child = CreateCompatibleDC(screen);
    EXPECT_EQ(GetDeviceCaps(child, BITSPIXEL), 16);
    // A compatible bitmap has the device's depth, 16 bits as 5-6-5.
    HBITMAP b = CreateCompatibleBitmap(child, 4, 4);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(b, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 16);
    EXPECT_EQ(bm.bmBits, nullptr);  // not a DIB section
    HGDIOBJ old = SelectObject(child, b);
    SetPixel(child, 0, 0, RGB(0, 0xFC, 0));
    EXPECT_EQ(GetPixel(child, 0, 0), RGB(0, 0xFC, 0));
    SelectObject(child, old);
    DeleteObject(b);
    DeleteDC(child);
    DeleteDC(screen);
    EXPECT_FALSE(hs::SetScreenFormat(240, 320, 8));
    // The screen format outlasts the test, so it is set again for whatever runs next in the same
    // process.
    ASSERT_TRUE(hs::SetScreenFormat(240, 320, 32));
}

TEST(GdiObjects, SysColorAcceptsTheIndexFlag) {
    EXPECT_EQ(GetSysColor(COLOR_STATICTEXT | SYS_COLOR_INDEX_FLAG), GetSysColor(COLOR_STATICTEXT));
    EXPECT_EQ(GetSysColor(0x4000001A), RGB(0, 0, 0));
    INT index = COLOR_STATICTEXT | SYS_COLOR_INDEX_FLAG;
    // System colours are shared, so the old value is read before the change and put back through
    // the same flagged index.
    COLORREF saved = GetSysColor(index);
    COLORREF blue = RGB(0, 0, 200);
    EXPECT_TRUE(SetSysColors(1, &index, &blue));
    // Read without the flag after being set with it: both forms must reach the same entry.
    EXPECT_EQ(GetSysColor(COLOR_STATICTEXT), blue);
    SetSysColors(1, &index, &saved);
    // An index out of range gives 0, which is also black, so the result alone cannot tell a caller
    // that the index was bad.
    EXPECT_EQ(GetSysColor(5000), 0u);
    EXPECT_EQ(GetSysColor(-1), 0u);
}

}  // namespace
