// Text: measuring and drawing lines of UTF-16 text in a device context's font.
//
// Measuring and drawing share one layout: each character advances the pen
// by its glyph's whole-pixel advance, without kerning, so the width that
// GetTextExtentExPointW reports is the width of the cell that DrawTextW fills
// in opaque mode and places by its alignment.
//
// On a scaled device context the text is laid out and drawn in device pixels
// with the font rasterised at the scaled height; what a call reports back is
// in layout pixels, the device lengths divided by the scale and rounded up.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gdi/internal/gdi_blit.h"
#include "platform/gdi/internal/gdi_font.h"
#include "platform/gdi/internal/gdi_raster.h"
#include "platform/gdi/internal/gdi_scale.h"
#include "platform/base/wide_string.h"

using namespace hs::gdi;

namespace {

struct Line {
    std::vector<char32_t> chars;
    int underline = -1;  // index of the character a '&' prefix marks
    int width = 0;
};

int CharAdvance(FontFace& face, char32_t c, int x, bool expandTabs) {
    if (c == U'\t' && expandTabs) {
        int stop = 8 * face.averageWidth;
        return stop - (x % stop);
    }
    return face.GlyphFor(c).advance;
}

int LineWidth(FontFace& face, const std::vector<char32_t>& chars, bool expandTabs) {
    int x = 0;
    for (char32_t c : chars) x += CharAdvance(face, c, x, expandTabs);
    return x;
}

// '&' marks the next character as the prefix character and is not shown;
// "&&" shows one '&'.
void StripPrefixes(const std::vector<char32_t>& chars, bool prefixes, Line* into) {
    Line& line = *into;
    line.chars.clear();
    line.underline = -1;
    line.width = 0;
    line.chars.reserve(chars.size());  // never more than it is given
    for (size_t i = 0; i < chars.size(); ++i) {
        if (prefixes && chars[i] == U'&') {
            if (i + 1 < chars.size() && chars[i + 1] == U'&') {
                line.chars.push_back(U'&');
                ++i;
            } else if (i + 1 < chars.size()) {
                line.underline = static_cast<int>(line.chars.size());
            }
            continue;
        }
        line.chars.push_back(chars[i]);
    }
}

// Lines at CR, LF or CR LF; with word breaks, also where the next word would
// cross the right edge (a word wider than the rectangle keeps a line to itself).
// `out` keeps its lines' room from call to call.
void BreakLines(FontFace& face, const std::vector<char32_t>& chars, UINT format, int width, std::vector<Line>& out) {
    bool prefixes = !(format & DT_NOPREFIX);
    bool tabs = (format & DT_EXPANDTABS) != 0;
    if (format & DT_SINGLELINE) {
        out.resize(1);
        StripPrefixes(chars, prefixes, &out[0]);
    } else {
        out.clear();
        std::vector<char32_t> current;
        for (size_t i = 0; i <= chars.size(); ++i) {
            if (i == chars.size() || chars[i] == U'\n' || chars[i] == U'\r') {
                out.emplace_back();
                StripPrefixes(current, prefixes, &out.back());
                current.clear();
                if (i < chars.size() && chars[i] == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') ++i;
                continue;
            }
            current.push_back(chars[i]);
        }
        if (format & DT_WORDBREAK) {
            std::vector<Line> wrapped;
            for (Line& line : out) {
                Line piece;
                size_t i = 0;
                while (i < line.chars.size()) {
                    size_t end = i;
                    while (end < line.chars.size() && line.chars[end] != U' ') ++end;
                    std::vector<char32_t> word(line.chars.begin() + i, line.chars.begin() + end);
                    std::vector<char32_t> candidate = piece.chars;
                    if (!candidate.empty()) candidate.push_back(U' ');
                    candidate.insert(candidate.end(), word.begin(), word.end());
                    if (!piece.chars.empty() && LineWidth(face, candidate, tabs) > width) {
                        wrapped.push_back(piece);
                        piece = Line();
                        piece.chars = word;
                    } else {
                        piece.chars = candidate;
                    }
                    i = end;
                    while (i < line.chars.size() && line.chars[i] == U' ') ++i;
                }
                piece.underline = -1;
                wrapped.push_back(piece);
            }
            out.swap(wrapped);
        }
    }
    for (Line& line : out) line.width = LineWidth(face, line.chars, tabs);
}

// One colour channel of `over` laid on `under` at coverage a (0 to 255),
// rounded to nearest.
uint8_t BlendChannel(unsigned under, unsigned over, unsigned a) {
    return static_cast<uint8_t>((over * a + under * (255 - a) + 127) / 255);
}

COLORREF Mix(COLORREF under, COLORREF over, unsigned a) {
    return RGB(BlendChannel(GetRValue(under), GetRValue(over), a), BlendChannel(GetGValue(under), GetGValue(over), a),
               BlendChannel(GetBValue(under), GetBValue(over), a));
}

// Three channels side by side in 16-bit lanes of one number (lane 0 blue,
// lane 1 green, lane 2 red), so that a glyph's edge pixel is blended with one
// multiplication per operand instead of one per channel.
constexpr uint64_t kLaneOnes = 0x0000000100010001ull;
constexpr uint64_t kLaneBytes = 0xFF * kLaneOnes;

uint64_t Lanes(unsigned blue, unsigned green, unsigned red) {
    return uint64_t(blue) | (uint64_t(green) << 16) | (uint64_t(red) << 32);
}

// BlendChannel of each lane. A lane's sum x stays at most 255 * 255 + 127,
// below 65535, where (x + 1 + (x >> 8)) >> 8 is x / 255 exactly; no step
// carries into the next lane.
uint64_t BlendLanes(uint64_t under, uint64_t over, unsigned a) {
    const uint64_t x = over * a + under * (255 - a) + 127 * kLaneOnes;
    return ((x + kLaneOnes + ((x >> 8) & kLaneBytes)) >> 8) & kLaneBytes;
}

unsigned LaneAt(uint64_t lanes, int lane) { return unsigned(lanes >> (16 * lane)) & 0xFFu; }

// The two screen formats blended by hand; any other takes the general path
// through colours.
enum class BlendFormat : uint8_t { kBgrx, k565, kOther };

BlendFormat BlendFormatOf(const Surface& s) {
    if (s.IsBgrx()) return BlendFormat::kBgrx;
    if (s.bpp == 16 && s.masks[0] == 0xF800 && s.masks[1] == 0x07E0 && s.masks[2] == 0x001F) return BlendFormat::k565;
    return BlendFormat::kOther;
}

// A native pixel (the colour bits only: 0x00RRGGBB or 5-6-5) with `over` laid
// on it at coverage a. 5-6-5 channels are read as the general path reads
// them, their low bits 0.
uint32_t BlendNative(BlendFormat format, uint32_t under, uint64_t over, unsigned a) {
    if (format == BlendFormat::kBgrx) {
        const uint64_t mixed = BlendLanes(Lanes(under & 0xFF, (under >> 8) & 0xFF, (under >> 16) & 0xFF), over, a);
        return LaneAt(mixed, 0) | (LaneAt(mixed, 1) << 8) | (LaneAt(mixed, 2) << 16);
    }
    const uint64_t mixed =
        BlendLanes(Lanes((under & 31) << 3, ((under >> 5) & 63) << 2, ((under >> 11) & 31) << 3), over, a);
    return ((LaneAt(mixed, 2) >> 3) << 11) | ((LaneAt(mixed, 1) >> 2) << 5) | (LaneAt(mixed, 0) >> 3);
}

// Every coverage's result of one text colour over one background value:
// text over a plain fill, as bands are, then costs a look-up per edge pixel
// instead of a blend.
struct CoverageColors {
    BlendFormat format = BlendFormat::kOther;
    uint32_t under = 0;
    COLORREF color = CLR_INVALID;
    uint32_t native[256] = {};
};

// The last few tables this thread made: a paint draws many texts in the
// same few colours on the same fill.
const CoverageColors& CoverageColorsFor(BlendFormat format, uint32_t under, COLORREF color, uint64_t over) {
    struct Recent {
        CoverageColors tables[4];
        unsigned next = 0;
    };
    thread_local Recent recent;
    for (const CoverageColors& t : recent.tables)
        if (t.format == format && t.under == under && t.color == color) return t;
    CoverageColors& t = recent.tables[recent.next++ % std::size(recent.tables)];
    t.format = format;
    t.under = under;
    t.color = color;
    for (unsigned a = 0; a < 256; ++a) t.native[a] = BlendNative(format, under, over, a);
    return t;
}

// Blends the glyphs of one text call in one colour. The coverage table is
// made for the background under the first pixel of the first glyph; pixels
// over anything else are blended one by one. Over the table's background
// every pixel is a look-up, none (0) and full (255) coverage included, so
// that the row loop does not branch on the coverage.
class GlyphBlender {
public:
    GlyphBlender(Surface& s, COLORREF color)
        : m_s(s),
          m_format(BlendFormatOf(s)),
          m_color(color),
          m_over(Lanes(GetBValue(color), GetGValue(color), GetRValue(color))),
          m_full(s.ToNative(color)) {}

    void Blend(const Clip& clip, const Glyph& g, int penX, int baseline) {
        const int x0 = penX + g.left, y0 = baseline - g.top;
        const int first = std::max(0, clip.left - x0), last = std::min(g.width, clip.right - x0);
        if (first >= last) return;
        const int rowFirst = std::max(0, clip.top - y0), rowLast = std::min(g.rows, clip.bottom - y0);
        if (rowFirst >= rowLast) return;
        // One loop of rows per format, so that each row goes straight to its pixels.
        switch (m_format) {
            case BlendFormat::kBgrx: {
                const CoverageColors& t = Table(m_s.GetNative(x0 + first, y0 + rowFirst) & 0x00FFFFFFu);
                for (int row = rowFirst; row < rowLast; ++row) BgrxRow(m_s.Row(y0 + row), x0, Coverage(g, row), first, last, t);
                break;
            }
            case BlendFormat::k565: {
                const CoverageColors& t = Table(m_s.GetNative(x0 + first, y0 + rowFirst));
                for (int row = rowFirst; row < rowLast; ++row) Row565(m_s.Row(y0 + row), x0, Coverage(g, row), first, last, t);
                break;
            }
            case BlendFormat::kOther:
                for (int row = rowFirst; row < rowLast; ++row) OtherRow(x0, y0 + row, Coverage(g, row), first, last);
                break;
        }
    }

private:
    static const uint8_t* Coverage(const Glyph& g, int row) {
        return g.coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(g.width);
    }

    const CoverageColors& Table(uint32_t under) {
        if (!m_table) m_table = &CoverageColorsFor(m_format, under, m_color, m_over);
        return *m_table;
    }

    // A pixel over another background than the table's (colour bits only).
    uint32_t Lay(uint32_t under, unsigned a) const {
        if (a == 0) return under;
        if (a == 255) return m_full;
        return BlendNative(m_format, under, m_over, a);
    }

    // One 32-bit pixel: the fourth byte is not colour and stays as it was.
    void BgrxPixel(uint8_t* px, unsigned a, const CoverageColors& t) const {
        uint32_t d;
        std::memcpy(&d, px, 4);
        const uint32_t under = d & 0x00FFFFFFu;
        const uint32_t v = under == t.under ? t.native[a] : Lay(under, a);
        d = (d & 0xFF000000u) | v;
        std::memcpy(px, &d, 4);
    }

    // `x0` is the glyph's column 0 on the surface's row; columns first to
    // last lie inside the clip.
    void BgrxRow(uint8_t* row, int x0, const uint8_t* cov, int first, int last, const CoverageColors& t) {
        uint8_t* px = row + 4 * static_cast<size_t>(x0 + first);
        int col = first;
#if defined(__SSE2__)
        // Four pixels at a time where all four lie on the table's background;
        // each pixel depends only on itself, so the order does not matter.
        const __m128i colourBits = _mm_set1_epi32(0x00FFFFFF);
        const __m128i key = _mm_set1_epi32(static_cast<int>(t.under));
        for (; col + 4 <= last; col += 4, px += 16) {
            const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(under, colourBits), key)) != 0xFFFF) {
                for (int k = 0; k < 4; ++k) BgrxPixel(px + 4 * k, cov[col + k], t);
                continue;
            }
            const __m128i blended =
                _mm_setr_epi32(static_cast<int>(t.native[cov[col]]), static_cast<int>(t.native[cov[col + 1]]),
                               static_cast<int>(t.native[cov[col + 2]]), static_cast<int>(t.native[cov[col + 3]]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(px), _mm_or_si128(_mm_andnot_si128(colourBits, under), blended));
        }
#endif
        for (; col < last; ++col, px += 4) BgrxPixel(px, cov[col], t);
    }

    void Row565(uint8_t* row, int x0, const uint8_t* cov, int first, int last, const CoverageColors& t) {
        uint8_t* px = row + 2 * static_cast<size_t>(x0 + first);
        for (int col = first; col < last; ++col, px += 2) {
            const uint32_t under = uint32_t(px[0]) | (uint32_t(px[1]) << 8);
            const unsigned a = cov[col];
            const uint32_t v = under == t.under ? t.native[a] : Lay(under, a);
            px[0] = static_cast<uint8_t>(v);
            px[1] = static_cast<uint8_t>(v >> 8);
        }
    }

    void OtherRow(int x0, int y, const uint8_t* cov, int first, int last) {
        for (int col = first; col < last; ++col) {
            const unsigned a = cov[col];
            if (!a) continue;
            const int x = x0 + col;
            m_s.PutColor(x, y, a == 255 ? m_color : Mix(m_s.GetColor(x, y), m_color, a));
        }
    }

    Surface& m_s;
    const BlendFormat m_format;
    const COLORREF m_color;
    const uint64_t m_over;
    const uint32_t m_full;
    const CoverageColors* m_table = nullptr;
};

struct Placed {
    int x, y;  // top-left of the line's cell
};

// The lines and where they go inside the rectangle.
void PlaceLines(const std::vector<Line>& lines, const RECT& r, UINT format, int cellHeight, std::vector<Placed>& out) {
    out.clear();
    int64_t y = r.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_BOTTOM) y = static_cast<int64_t>(r.bottom) - cellHeight;
        else if (format & DT_VCENTER) y = r.top + (static_cast<int64_t>(r.bottom) - r.top - cellHeight) / 2;
    }
    for (const Line& line : lines) {
        int64_t x = r.left;
        if (format & DT_CENTER) x = r.left + (static_cast<int64_t>(r.right) - r.left - line.width) / 2;
        else if (format & DT_RIGHT) x = static_cast<int64_t>(r.right) - line.width;
        auto clampInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
        out.push_back(Placed{clampInt(x), clampInt(y)});
        y += cellHeight;
    }
}

// What a text call works in, kept with its room from call to call on each
// thread: a paint measures and draws many texts. Taken once per call, as
// every reach for a thread's own variable is a call of its own here.
struct TextRoom {
    std::vector<char32_t> chars;
    std::vector<int> units;
    std::vector<Line> lines;
    std::vector<Placed> places;
};

TextRoom& ThisThreadsTextRoom() {
    thread_local TextRoom room;
    return room;
}

std::string TextJson(const std::vector<char32_t>& chars) {
    std::u16string u16;
    for (char32_t c : chars) {
        if (c >= 0x10000) {
            u16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            u16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            u16.push_back(static_cast<char16_t>(c));
        }
    }
    return hs::JsonString(hs::ToUtf8(u16));
}

// A count of -1 means up to the terminator; other negative counts are refused.
bool TextLength(LPCWSTR text, int count, size_t* length) {
    if (!text || count < -1) return false;
    *length = count == -1 ? hs::WideLength(text) : static_cast<size_t>(count);
    return true;
}

}  // namespace

extern "C" {

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    auto dc = LookupDC(hdc);
    if (!dc) return 0;
    size_t length = 0;
    TextRoom& room = ThisThreadsTextRoom();
    std::vector<char32_t>& chars = room.chars;
    chars.clear();
    bool ok = rect && TextLength(text, count, &length);
    if (ok) DecodeUtf16(text, length, &chars, nullptr);
    FontFace* face = ok && dc->font ? dc->font->Face(dc->scale) : nullptr;
    int result = 0;
    int logWidth = 0, logHeight = 0;
    if (face) {
        std::lock_guard<std::mutex> guard(face->lock);
        const RECT box = ToDevice(*dc, *rect);
        std::vector<Line>& lines = room.lines;
        std::vector<Placed>& places = room.places;
        BreakLines(*face, chars, format, static_cast<int>(std::max<int64_t>(0, static_cast<int64_t>(box.right) - box.left)),
                   lines);
        int widest = 0;
        for (const Line& l : lines) widest = std::max(widest, l.width);
        int cell = face->height;
        int height = cell * static_cast<int>(lines.size());
        logWidth = ToLayout(*dc, widest);
        logHeight = ToLayout(*dc, height);
        if (format & DT_CALCRECT) {
            rect->right = static_cast<LONG>(std::min<int64_t>(static_cast<int64_t>(rect->left) + logWidth, INT32_MAX));
            rect->bottom = static_cast<LONG>(std::min<int64_t>(static_cast<int64_t>(rect->top) + logHeight, INT32_MAX));
            return logHeight;
        }
        PlaceLines(lines, box, format, cell, places);
        result = logHeight;
        if ((format & DT_SINGLELINE) && !places.empty())
            result = ToLayout(*dc, std::clamp<int64_t>(static_cast<int64_t>(places[0].y) - box.top + cell, 0, INT32_MAX));
        if (dc->bitmap) {
            Surface& s = *dc->bitmap;
            Clip clip = (format & DT_NOCLIP) ? SurfaceClip(s) : Intersect(SurfaceClip(s), box);
            bool tabs = (format & DT_EXPANDTABS) != 0;
            GlyphBlender blender(s, dc->textColor);
            for (size_t i = 0; i < lines.size() && !clip.Empty(); ++i) {
                const Line& line = lines[i];
                Placed at = places[i];
                if (dc->bkMode == OPAQUE) {
                    FillBox(s, Intersect(clip, BoxRect(at.x, at.y, line.width, cell)), s.ToNative(dc->bkColor));
                }
                int baseline = at.y + face->ascent;
                int pen = 0;
                for (size_t k = 0; k < line.chars.size(); ++k) {
                    char32_t c = line.chars[k];
                    // One glyph look-up per character drawn: an expanded tab has
                    // no glyph, only its advance to the next stop.
                    const Glyph* glyph = (c == U'\t' && tabs) ? nullptr : &face->GlyphFor(c);
                    int advance = glyph ? glyph->advance : CharAdvance(*face, c, pen, tabs);
                    if (glyph) blender.Blend(clip, *glyph, at.x + pen, baseline);
                    if (static_cast<int>(k) == line.underline) {
                        int y = std::min(baseline + 1, at.y + cell - 1);
                        FillSpan(s, clip, y, at.x + pen, at.x + pen + advance, s.ToNative(dc->textColor), R2_COPYPEN);
                    }
                    pen += advance;
                }
            }
        }
    }
    if (Logging(*dc)) {
        std::string body = "\"rect\":" + (rect ? JsonRect(*rect) : std::string("null")) + ",\"text\":" + TextJson(chars) +
                           ",\"flags\":" + std::to_string(format) + ",\"font\":" + JsonFont(*dc) +
                           ",\"color\":" + JsonColor(dc->textColor) + ",\"bkMode\":" +
                           (dc->bkMode == OPAQUE ? "\"opaque\"" : "\"transparent\"") +
                           ",\"bkColor\":" + JsonColor(dc->bkColor) + ",\"extent\":" + JsonInts({logWidth, logHeight});
        EmitLog(*dc, "DrawTextW", body, face != nullptr);
    }
    return result;
}

BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT partialExtents,
                           LPSIZE size) {
    auto dc = LookupDC(hdc);
    size_t length = 0;
    if (!dc || !TextLength(text, count, &length) || !dc->font) return FALSE;
    FontFace* face = dc->font->Face(dc->scale);
    if (!face) return FALSE;
    TextRoom& room = ThisThreadsTextRoom();
    std::vector<char32_t>& chars = room.chars;
    std::vector<int>& units = room.units;
    // Only the whole width asked (the way texts are measured before drawing):
    // no per-character extents to work out.
    const bool perCharacter = fit || partialExtents;
    DecodeUtf16(text, length, &chars, perCharacter ? &units : nullptr);
    std::lock_guard<std::mutex> guard(face->lock);
    int64_t x = 0;  // device pixels
    if (!perCharacter) {
        for (char32_t c : chars) x += face->GlyphFor(c).advance;
        if (size) *size = SIZE{ToLayout(*dc, std::min<int64_t>(x, INT32_MAX)), ToLayout(*dc, face->height)};
        return TRUE;
    }
    int fitting = 0;
    size_t unit = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        x += face->GlyphFor(chars[i]).advance;
        int extent = ToLayout(*dc, std::min<int64_t>(x, INT32_MAX));
        for (int k = 0; k < units[i]; ++k, ++unit) {
            if (partialExtents) partialExtents[unit] = extent;
            if (extent <= maxExtent) ++fitting;
        }
    }
    if (fit) *fit = fitting;
    if (size) *size = SIZE{ToLayout(*dc, std::min<int64_t>(x, INT32_MAX)), ToLayout(*dc, face->height)};
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
    return GetTextExtentExPointW(hdc, text, count, 0, nullptr, nullptr, size);
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics) {
    auto dc = LookupDC(hdc);
    if (!dc || !metrics || !dc->font) return FALSE;
    FontFace* face = dc->font->Face(dc->scale);
    if (!face) return FALSE;
    TEXTMETRICW tm{};
    tm.tmHeight = ToLayout(*dc, face->height);
    tm.tmAscent = ToLayout(*dc, face->ascent);
    tm.tmDescent = tm.tmHeight - tm.tmAscent;
    tm.tmInternalLeading = ToLayout(*dc, face->internalLeading);
    tm.tmAveCharWidth = ToLayout(*dc, face->averageWidth);
    tm.tmMaxCharWidth = ToLayout(*dc, face->maxWidth);
    tm.tmWeight = face->weight;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = face->italic ? 1 : 0;
    tm.tmCharSet = dc->font->description.lfCharSet;
    *metrics = tm;
    return TRUE;
}

}  // extern "C"
