// JPEG pictures (and whatever else the platform decoder takes: PNG, GIF, BMP), through
// the image class's Decode from memory, then drawn.
#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz.h"
#include "image/px_image_jpg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::PrepareImageTarget();
    hs_fuzz::DecodeEveryFrame<PxImageJPG>(data, size);
    return 0;
}
