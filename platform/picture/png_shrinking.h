// A PNG shown smaller than it is, read a row at a time and shrunk as its rows
// come, so that it never costs its full size in memory: the picture
// decompressor takes this path whenever it would shrink a PNG anyway.
#pragma once

#include <string>

#include "platform/picture/picture_readers.h"

namespace hs {

struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 0;
    bool interlaced = false;
};

// The size and interlacing its IHDR chunk gives; false when the bytes do not
// start as a PNG does.
bool ReadPngHeader(const uint8_t* data, size_t size, PngHeader& header);

// Whether DecodePngShrunk takes the picture to that size.
// The picture shrunk to outWidth x outHeight: exactly the pixels DecodePng
// and then ResampleRgba give, refused as DecodePng refuses. False, with
// nothing decoded, for an interlaced picture (its rows come in seven passes
// over the whole picture), for one of 16-bit samples (the simplified
// interface takes those through linear light, in steps of its own that the
// row reader does not repeat to the last bit) and for a size that is not a
// shrink.
bool ShrinksRowByRow(const PngHeader& header, uint32_t outWidth, uint32_t outHeight);
bool DecodePngShrunk(const uint8_t* data, size_t size, uint32_t outWidth, uint32_t outHeight, Picture& out,
                     std::string& error);

}  // namespace hs
