// Pictures shown smaller than they are, read a row at a time and shrunk as
// their rows come, so that they never cost their full size in memory: the
// picture decompressor takes these readers whenever it would shrink a JPEG or
// a PNG anyway. They give the pixels of the whole picture decoded and then
// shrunk (ResampleRgba).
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

// A JPEG shrunk row by row to the size TargetSize gives for `percent`,
// maxWidth and maxHeight when that is smaller (`shrunk` then true), else
// whole as DecodeJpeg gives it, for the caller to resample.
bool DecodeJpegFitted(const uint8_t* data, size_t size, int percent, int maxWidth, int maxHeight, Picture& out,
                      bool* shrunk, std::string& error);

}  // namespace hs
