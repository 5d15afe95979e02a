// PNG output of bitmaps, through libpng.
//
// A file is written to a temporary file next to the target and renamed over
// it when complete, so a failure never leaves a half-written picture; an
// output that is no regular file (a FIFO, /dev/stdout) is written into
// (hs::WriteWholeOutput).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace hs {

// Writes a bitmap (any depth, palette looked up, 5-6-5 and 5-5-5 widened to
// eight bits per channel by repeating their top bits) as an opaque RGB PNG.
// On failure returns false and, when `error` is given, says why (the caller
// names the file).
HS_EXPORT bool WritePng(HBITMAP bitmap, const std::string& path, std::string* error = nullptr);

// The bitmap selected into a device context, written as above.
HS_EXPORT bool WritePngOfDC(HDC hdc, const std::string& path, std::string* error = nullptr);

// Writes 8-bit RGBA rows, top row first, `stride` bytes apart.
HS_EXPORT bool WritePngRgba(const std::string& path, int width, int height, const uint8_t* rgba, size_t stride,
                            std::string* error = nullptr);

// Encodes samples in memory, for a caller that writes the bytes itself:
// `bitDepth` 1, 2, 4 or 8 of one grey sample per byte (its value below
// 2^bitDepth, packed here), or 8 with `rgb`, three bytes per pixel. Rows top
// first, `stride` bytes apart. Panels take few grey levels, and a file of
// that depth is what their drivers read fastest.
HS_EXPORT bool EncodePngSamples(int width, int height, int bitDepth, bool rgb, const uint8_t* samples, size_t stride,
                                std::vector<uint8_t>* png, std::string* error = nullptr);

}  // namespace hs
