// Frames for e-paper panels and small screens: the screen surface's pixels
// brought down to a panel's few grey levels (or kept in colour), turned to
// the way the panel is mounted, and encoded as the picture its driver reads
// (PBM, PGM, or a PNG of 1, 2 or 4-bit grey).
//
// The screen is converted band by band: error diffusion starts afresh at
// each band's top row, so that a band painted again changes the panel's
// pixels inside that band only, and a partial refresh of its rectangle
// shows exactly the frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace homescreen {

enum class Dither { kNone, kOrdered, kDiffusion };

// How frames are made for a panel (the options of render and run).
struct PanelLook {
    // 2, 4 or 16 grey levels; 256 for a PGM of the full grey range; 0 keeps
    // the screen's colours.
    int levels = 0;
    Dither dither = Dither::kNone;
    int rotation = 0;  // degrees clockwise: 0, 90, 180 or 270
};

// The screen's pixels as they lie in its bitmap: 32-bit BGRX or 16-bit
// 5-6-5, top row first, `stride` bytes apart.
struct SurfacePixels {
    const uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int depth = 32;
    size_t stride = 0;
};

// A converted frame: one byte per pixel, the level from 0 (black) to
// levels - 1 (white), or for a colour frame three bytes, R, G and B.
struct PanelFrame {
    int width = 0;
    int height = 0;
    int levels = 0;  // 0: colour
    std::vector<uint8_t> samples;
};

// How far (of 255) a pixel's grey may be from its band's background and
// still count as the background when no dithering is asked for: anything
// further is ink, and never merges into the background's level. A sixteenth
// of the way from white to black keeps the faintest antialiased edge a
// reader sees, and leaves out the noise of a scanned or dithered backdrop.
inline constexpr int kInkDistance = 16;

// The frame of the pixels. `bandTops`: the device rows where bands start
// (any order, out-of-range rows ignored); the rows above the first are a
// band of their own.
PanelFrame ConvertFrame(const SurfacePixels& pixels, const std::vector<int>& bandTops, const PanelLook& look);

// The 8-bit luminance of a pixel (ITU-R BT.601 weights), as converted.
uint8_t Luminance(uint8_t r, uint8_t g, uint8_t b);

// A rectangle of the screen (device pixels) on the panel turned by
// `rotation` degrees clockwise; `width` and `height` are the screen's.
RECT RotateRect(const RECT& rect, int width, int height, int rotation);
// The rectangle's edges moved outward to multiples of `align`, kept within
// a panel of this size.
RECT AlignRect(const RECT& rect, int align, int panelWidth, int panelHeight);

enum class PictureFormat { kPng, kPbm, kPgm };
// By the output's extension (.pbm, .pgm, case ignored); PNG otherwise.
PictureFormat PictureFormatOf(const std::string& path);

// The file's bytes; false with the reason (a colour frame is PNG only, a
// PBM takes two levels).
bool EncodeFrame(const PanelFrame& frame, PictureFormat format, std::vector<uint8_t>* bytes, std::string* error);

}  // namespace homescreen
