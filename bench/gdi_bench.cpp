// Painting a 240 x 40 home-screen band: three lines of text on a filled
// band, next to the fill alone as the floor, at both screen depths.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_ratios.h"
#include "platform/gdi/gdi.h"

namespace {

// Owns a memory DC, the bitmap selected into it and the brush and fonts the benchmarks draw with.
// Building one stays outside the timed loops.
struct Band {
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ previous = 0;
    HBRUSH fill = 0;
    HFONT font = 0;
    HFONT bold = 0;

    explicit Band(int bpp) {
        struct {
            BITMAPINFOHEADER h;
            DWORD masks[3];
        } info{};
        // The negative height makes the rows run top-down. At 16 bits BI_BITFIELDS has the masks
        // after the header read; at 32 bits BI_RGB leaves them unused.
        info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 240, -40, 1, static_cast<WORD>(bpp),
                                  static_cast<DWORD>(bpp == 16 ? BI_BITFIELDS : BI_RGB), 0, 0, 0, 0, 0};
        // Five bits of red, six of green and five of blue.
        info.masks[0] = 0xF800;
        info.masks[1] = 0x07E0;
        info.masks[2] = 0x001F;
        dc = CreateCompatibleDC(0);
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, 0, 0);
        previous = SelectObject(dc, bitmap);
        fill = CreateSolidBrush(RGB(0xE0, 0xE8, 0xF0));
        LOGFONTW lf{};
        // A negative height asks for the size of the characters, 11 pixels, not of the line cell.
        lf.lfHeight = -11;
        const char16_t face[] = u"DejaVu Sans";
        // sizeof counts the closing zero too: 12 units of 2 bytes, 24 in all.
        std::memcpy(lf.lfFaceName, face, sizeof face);
        font = CreateFontIndirectW(&lf);
        lf.lfWeight = 700;
        bold = CreateFontIndirectW(&lf);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0x20, 0x20, 0x20));
    }
    ~Band() {
        // A bitmap cannot be deleted while a DC holds it, so the old one goes back first.
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteObject(fill);
        DeleteObject(font);
        DeleteObject(bold);
        DeleteDC(dc);
    }
    void Fill() {
        RECT band{0, 0, 240, 40};
        FillRect(dc, &band, fill);
    }
};

void BM_FillBand(benchmark::State& state) {
    Band band(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        band.Fill();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillBand)->Arg(16)->Arg(32);

void BM_PaintBandWithThreeLines(benchmark::State& state) {
    Band band(static_cast<int>(state.range(0)));
    const char16_t* lines[3] = {u"Tasks: 12 pending", u"3 overdue, 1 due today", u"Completed 27"};
    for (auto _ : state) {
        band.Fill();
        for (int i = 0; i < 3; ++i) {
            SelectObject(band.dc, i == 0 ? band.bold : band.font);
            // The rows meet without gaps: 1 to 14, 14 to 27, 27 to 40, the band's bottom edge.
            RECT r{4, 1 + 13 * i, 236, 14 + 13 * i};
            SIZE size;
            // The size is not used; the call is here so that measuring counts in the time.
            GetTextExtentExPointW(band.dc, lines[i], -1, 0, nullptr, nullptr, &size);
            DrawTextW(band.dc, lines[i], -1, &r, DT_SINGLELINE | (i == 2 ? DT_RIGHT : DT_LEFT));
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintBandWithThreeLines)->Arg(16)->Arg(32);

}  // namespace

int main(int argc, char** argv) {
    // The names must match the registered ones, including the "/16" or "/32" that Arg appends, or
    // the reporter leaves the ratio out.
    return bench::RunWithRatios(argc, argv,
                                {{"BM_PaintBandWithThreeLines/16", "BM_FillBand/16"},
                                 {"BM_PaintBandWithThreeLines/32", "BM_FillBand/32"}});
}
