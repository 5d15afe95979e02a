#include "homescreen/panel_frame.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/gdi/png_writer.h"

namespace homescreen {
namespace {

// The 8x8 Bayer matrix: each threshold index 0 to 63 once, spread so that
// every level of a flat area is an even pattern rather than stripes.
// clang-format off
constexpr uint8_t kBayer[8][8] = {
    { 0, 32,  8, 40,  2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44,  4, 36, 14, 46,  6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    { 3, 35, 11, 43,  1, 33,  9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47,  7, 39, 13, 45,  5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
};
// clang-format on

// A level's grey value, 0 to 255.
int LevelValue(int level, int levels) { return level * 255 / (levels - 1); }

// The level nearest to a grey value (halves go up).
int NearestLevel(int value, int levels) {
    const int v = std::clamp(value, 0, 255);
    return (v * (levels - 1) + 127) / 255;
}

// A pixel's R, G and B, from a 32-bit BGRX or a 16-bit 5-6-5 bitmap row.
template <int Depth>
void ColourAt(const uint8_t* row, int x, uint8_t* r, uint8_t* g, uint8_t* b) {
    if constexpr (Depth == 16) {
        const unsigned v = row[x * 2] | (row[x * 2 + 1] << 8);
        const unsigned r5 = v >> 11, g6 = (v >> 5) & 0x3F, b5 = v & 0x1F;
        // Widened as the PNG writer widens them: the top bits repeated.
        *r = static_cast<uint8_t>((r5 << 3) | (r5 >> 2));
        *g = static_cast<uint8_t>((g6 << 2) | (g6 >> 4));
        *b = static_cast<uint8_t>((b5 << 3) | (b5 >> 2));
    } else {
        *b = row[x * 4];
        *g = row[x * 4 + 1];
        *r = row[x * 4 + 2];
    }
}

// The luminance of every pixel, or its R, G and B for a colour frame, in the
// bitmap's own orientation.
template <int Depth, bool Colour>
std::vector<uint8_t> SamplesOf(const SurfacePixels& p) {
    const size_t count = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
    std::vector<uint8_t> out(count * (Colour ? 3 : 1));
    uint8_t* to = out.data();
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = p.bits + static_cast<size_t>(y) * p.stride;
        for (int x = 0; x < p.width; ++x) {
            uint8_t r, g, b;
            ColourAt<Depth>(row, x, &r, &g, &b);
            if constexpr (Colour) {
                *to++ = r;
                *to++ = g;
                *to++ = b;
            } else {
                *to++ = Luminance(r, g, b);
            }
        }
    }
    return out;
}

std::vector<uint8_t> SamplesOf(const SurfacePixels& p, bool colour) {
    if (p.depth == 16) return colour ? SamplesOf<16, true>(p) : SamplesOf<16, false>(p);
    return colour ? SamplesOf<32, true>(p) : SamplesOf<32, false>(p);
}

// No dithering: each pixel to its nearest level, except that a pixel far
// enough from the band's background never lands on the background's level.
// Light text on a light band (grey on white, antialiased edges) would
// otherwise vanish on a two-level panel; this way every stroke stays, a
// little bolder, which is what a panel's own fonts look like.
void Threshold(uint8_t* grey, int width, int top, int bottom, int levels) {
    std::array<size_t, 256> histogram{};
    const size_t begin = static_cast<size_t>(top) * width, end = static_cast<size_t>(bottom) * width;
    for (size_t i = begin; i < end; ++i) ++histogram[grey[i]];
    const int background = static_cast<int>(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    const int backgroundLevel = NearestLevel(background, levels);
    for (size_t i = begin; i < end; ++i) {
        const int value = grey[i];
        int level = NearestLevel(value, levels);
        if (std::abs(value - background) <= kInkDistance) {
            level = backgroundLevel;
        } else if (level == backgroundLevel) {
            // One level towards the pixel's side; where there is none (dark
            // text on a band already at black), the other way.
            const int toward = value < background ? -1 : 1;
            level = backgroundLevel + toward;
            if (level < 0 || level >= levels) level = backgroundLevel - toward;
        }
        grey[i] = static_cast<uint8_t>(level);
    }
}

void Ordered(uint8_t* grey, int width, int top, int bottom, int levels) {
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t& p = grey[static_cast<size_t>(y) * width + x];
            // Between which two levels the value lies, and how far past the
            // lower one, against the matrix's threshold at this place.
            const int scaled = p * (levels - 1);
            const int lower = scaled / 255, rest = scaled % 255;
            const bool up = rest * 128 > (2 * kBayer[y % 8][x % 8] + 1) * 255;
            p = static_cast<uint8_t>(std::min(levels - 1, lower + (up ? 1 : 0)));
        }
    }
}

// Sixteenths of an error, rounded half away from zero.
int Sixteenths(int weighted) { return (weighted >= 0 ? weighted + 8 : weighted - 8) / 16; }

// Each grey value's nearest level and each level's grey value, looked up
// rather than divided for every pixel of a diffused frame.
struct LevelTables {
    std::array<uint8_t, 256> nearest{};
    std::array<int, 256> value{};
    explicit LevelTables(int levels) {
        for (int v = 0; v < 256; ++v) nearest[static_cast<size_t>(v)] = static_cast<uint8_t>(NearestLevel(v, levels));
        for (int l = 0; l < levels; ++l) value[static_cast<size_t>(l)] = LevelValue(l, levels);
    }
};

// Floyd-Steinberg, serpentine (rows alternate direction, which breaks up
// the diagonal worms of one-way scanning), errors kept in sixteenths.
void Diffuse(uint8_t* grey, int width, int top, int bottom, int levels) {
    const LevelTables tables(levels);
    std::vector<int> current(static_cast<size_t>(width) + 2), next(static_cast<size_t>(width) + 2);
    for (int y = top; y < bottom; ++y) {
        const bool leftToRight = (y - top) % 2 == 0;
        const int step = leftToRight ? 1 : -1;
        std::fill(next.begin(), next.end(), 0);
        for (int i = 0; i < width; ++i) {
            const int x = leftToRight ? i : width - 1 - i;
            uint8_t& p = grey[static_cast<size_t>(y) * width + x];
            // Index x + 1: one cell of slack on either side.
            const int value = std::clamp(p + Sixteenths(current[static_cast<size_t>(x) + 1]), 0, 255);
            const int level = tables.nearest[static_cast<size_t>(value)];
            const int error = value - tables.value[static_cast<size_t>(level)];
            p = static_cast<uint8_t>(level);
            current[static_cast<size_t>(x + 1 + step)] += error * 7;
            next[static_cast<size_t>(x + 1 - step)] += error * 3;
            next[static_cast<size_t>(x + 1)] += error * 5;
            next[static_cast<size_t>(x + 1 + step)] += error * 1;
        }
        std::swap(current, next);
    }
}

// The pixels of `bytes` per pixel turned clockwise (90, 180 or 270); the
// size swaps for a quarter turn.
std::vector<uint8_t> Rotated(const std::vector<uint8_t>& in, int width, int height, size_t bytes, int rotation,
                             int* outWidth, int* outHeight) {
    const bool quarter = rotation == 90 || rotation == 270;
    *outWidth = quarter ? height : width;
    *outHeight = quarter ? width : height;
    std::vector<uint8_t> out(in.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int tx = x, ty = y;
            if (rotation == 90) tx = height - 1 - y, ty = x;
            if (rotation == 180) tx = width - 1 - x, ty = height - 1 - y;
            if (rotation == 270) tx = y, ty = width - 1 - x;
            const size_t from = (static_cast<size_t>(y) * width + x) * bytes;
            const size_t to = (static_cast<size_t>(ty) * *outWidth + tx) * bytes;
            std::copy(in.begin() + static_cast<long>(from), in.begin() + static_cast<long>(from + bytes),
                      out.begin() + static_cast<long>(to));
        }
    }
    return out;
}

bool EncodeNetpbm(const PanelFrame& frame, PictureFormat format, std::vector<uint8_t>* bytes) {
    char header[64];
    const int n = format == PictureFormat::kPbm
                      ? std::snprintf(header, sizeof header, "P4\n%d %d\n", frame.width, frame.height)
                      : std::snprintf(header, sizeof header, "P5\n%d %d\n255\n", frame.width, frame.height);
    bytes->assign(header, header + n);
    if (format == PictureFormat::kPgm) {
        for (uint8_t level : frame.samples) bytes->push_back(static_cast<uint8_t>(LevelValue(level, frame.levels)));
        return true;
    }
    // Rows of eight pixels to a byte, the first in the top bit; a set bit is
    // black, and each row ends on a byte.
    const size_t rowBytes = (static_cast<size_t>(frame.width) + 7) / 8;
    const size_t start = bytes->size();
    bytes->resize(start + rowBytes * static_cast<size_t>(frame.height), 0);
    const uint8_t* level = frame.samples.data();
    for (int y = 0; y < frame.height; ++y) {
        uint8_t* row = bytes->data() + start + rowBytes * static_cast<size_t>(y);
        for (int x = 0; x < frame.width; ++x, ++level)
            if (*level == 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    return true;
}

}  // namespace

uint8_t Luminance(uint8_t r, uint8_t g, uint8_t b) {
    // 0.299, 0.587 and 0.114 in 256ths (77 + 150 + 29 = 256): white stays 255.
    return static_cast<uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
}

PanelFrame ConvertFrame(const SurfacePixels& pixels, const std::vector<int>& bandTops, const PanelLook& look) {
    PanelFrame frame;
    if (!pixels.bits || pixels.width <= 0 || pixels.height <= 0) return frame;
    const bool colour = look.levels == 0;
    std::vector<uint8_t> samples = SamplesOf(pixels, colour);
    if (!colour && look.levels < 256) {
        std::vector<int> tops{0, pixels.height};
        for (int top : bandTops)
            if (top > 0 && top < pixels.height) tops.push_back(top);
        std::sort(tops.begin(), tops.end());
        tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
        for (size_t i = 0; i + 1 < tops.size(); ++i) {
            auto convert = look.dither == Dither::kOrdered     ? Ordered
                           : look.dither == Dither::kDiffusion ? Diffuse
                                                               : Threshold;
            convert(samples.data(), pixels.width, tops[i], tops[i + 1], look.levels);
        }
    }
    frame.levels = colour ? 0 : look.levels;
    if (look.rotation == 0) {
        frame.width = pixels.width;
        frame.height = pixels.height;
        frame.samples = std::move(samples);
    } else {
        frame.samples =
            Rotated(samples, pixels.width, pixels.height, colour ? 3 : 1, look.rotation, &frame.width, &frame.height);
    }
    return frame;
}

RECT RotateRect(const RECT& r, int width, int height, int rotation) {
    switch (rotation) {
        case 90:
            return RECT{height - r.bottom, r.left, height - r.top, r.right};
        case 180:
            return RECT{width - r.right, height - r.bottom, width - r.left, height - r.top};
        case 270:
            return RECT{r.top, width - r.right, r.bottom, width - r.left};
        default:
            return r;
    }
}

RECT AlignRect(const RECT& r, int align, int panelWidth, int panelHeight) {
    const LONG a = std::max(1, align);
    auto down = [a](LONG v) { return v / a * a; };
    auto up = [a](LONG v) { return (v + a - 1) / a * a; };
    return RECT{std::max<LONG>(0, down(r.left)), std::max<LONG>(0, down(r.top)),
                std::min<LONG>(panelWidth, up(r.right)), std::min<LONG>(panelHeight, up(r.bottom))};
}

PictureFormat PictureFormatOf(const std::string& path) {
    std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".pbm" ? PictureFormat::kPbm : ext == ".pgm" ? PictureFormat::kPgm : PictureFormat::kPng;
}

bool EncodeFrame(const PanelFrame& frame, PictureFormat format, std::vector<uint8_t>* bytes, std::string* error) {
    if (frame.width <= 0 || frame.height <= 0) return *error = "no picture", false;
    if (format != PictureFormat::kPng) {
        if (frame.levels == 0) return *error = "a PBM or PGM picture holds grey levels, not colours", false;
        if (format == PictureFormat::kPbm && frame.levels != 2) return *error = "a PBM picture holds two levels", false;
        return EncodeNetpbm(frame, format, bytes);
    }
    const bool rgb = frame.levels == 0;
    const int bitDepth = rgb ? 8 : frame.levels == 2 ? 1 : frame.levels == 4 ? 2 : frame.levels == 16 ? 4 : 8;
    const size_t stride = static_cast<size_t>(frame.width) * (rgb ? 3 : 1);
    return hs::EncodePngSamples(frame.width, frame.height, bitDepth, rgb, frame.samples.data(), stride, bytes, error);
}

}  // namespace homescreen
