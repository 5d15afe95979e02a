// The one entry of the SVG drawing module (homescreen-svg.so, beside the
// platform library): librsvg and cairo bring the window system's libraries
// with them, so they are loaded only by a process that draws an SVG icon.
// A plain C entry: nothing of either side's C++ crosses it.
#pragma once

#include <cstddef>

extern "C" {

// Receives the PNG's bytes as they are written.
typedef void (*HsSvgAppend)(void* out, const unsigned char* bytes, size_t count);

// Parses the SVG document of `size` bytes and, when `side` is above 0, draws
// it into a square of `side` pixels (its proportions kept, centred), giving
// the PNG to `append`. 1 when it did; 0 with the reason in `why` (cut to
// `whyCapacity`, terminated) when it does not parse, has no size (no width and
// height, and no view box) or does not draw.
typedef int (*HsSvgDraw)(const unsigned char* data, size_t size, int side, HsSvgAppend append, void* out, char* why,
                         size_t whyCapacity);
}

inline constexpr char kSvgModuleName[] = "homescreen-svg.so";
inline constexpr char kSvgDrawSymbol[] = "HsDrawSvg";
