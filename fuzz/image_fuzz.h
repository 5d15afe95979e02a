// Decoding one picture the ways the image library's users do: each frame or
// directory entry in turn (the first decode tells how many there are, a
// bounded number is tried), then the drawable bitmap, a draw at natural and
// at stretched size with the image's own transparent colour, and the pixel
// accessors at the corners.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "image/px_file.h"
#include "image/px_image.h"

namespace hs_fuzz {

inline constexpr LONG kMaxFramesTried = 8;

// The scratch environment, and a smaller bound on one image's memory than
// the library's default: a few header bytes can describe a picture of the
// full bound, and filling it would make every such input slow. The refusal
// past the bound is still reached, only sooner.
inline void PrepareImageTarget() {
    static const bool prepared = [] {
        Scratch();
        PxImage::SetMaxMemory(16u << 20);
        return true;
    }();
    (void)prepared;
}

inline void UseDecodedImage(PxImage& image) {
    if (!image.IsValid()) return;
    if (!image.GetBitmap()) image.SetBitmap(image.MakeBitmap());
    Surface surface(48, 48);
    image.Draw(surface.dc(), 0, 0, -1, -1, PXIMAGE_OWN_TRANSCOLOR);
    image.Draw(surface.dc(), 4, 4, 40, 17, PXIMAGE_OWN_TRANSCOLOR);
    const LONG right = static_cast<LONG>(image.GetWidth()) - 1;
    const LONG top = static_cast<LONG>(image.GetHeight()) - 1;
    for (LONG x : {LONG{0}, right}) {
        for (LONG y : {LONG{0}, top}) image.GetPixelColor(x, y);
    }
    image.GetTransColor();
}

// Decode(PxFile*) over the bytes in memory, frame by frame.
template <class Image>
void DecodeEveryFrame(const uint8_t* data, size_t size, void (*prepare)(Image&) = nullptr) {
    LONG frames = 1;
    for (LONG frame = 0; frame < std::min(frames, kMaxFramesTried); ++frame) {
        Image image;
        if (prepare) prepare(image);
        image.SetFrame(frame);
        PxMemFile file(const_cast<uint8_t*>(data), static_cast<uint32_t>(size));
        bool decoded = image.Decode(&file);
        if (frame == 0) frames = std::max<LONG>(1, image.GetNumFrames());
        image.GetFrameWidth(frame);
        image.GetFrameHeight(frame);
        image.GetFrameColors(frame);
        if (decoded) UseDecodedImage(image);
    }
}

}  // namespace hs_fuzz
