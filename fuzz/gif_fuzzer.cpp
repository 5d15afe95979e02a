// GIF pictures (GIF87a, GIF89a), every frame, and the dimensions-only pass, through
// the image class's Decode from memory, then drawn.
#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz.h"
#include "image/px_image_gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::PrepareImageTarget();
    // Dimensions only first: the decoder stops after the first image descriptor.
    hs_fuzz::DecodeEveryFrame<PxImageGIF>(data, size, [](PxImageGIF& image) { image.SetEscape(-1); });
    hs_fuzz::DecodeEveryFrame<PxImageGIF>(data, size);
    return 0;
}
