// Icon and cursor files, every directory entry, through
// the image class's Decode from memory, then drawn.
#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz.h"
#include "image/px_image_ico.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::PrepareImageTarget();
    // Entries after the first by their index; then the first entry of each
    // common width, the way icon items choose one.
    hs_fuzz::DecodeEveryFrame<PxImageICO>(data, size);
    for (DWORD width : {16u, 32u}) {
        PxImageICO image;
        image.SetRequestedSize(width);
        PxMemFile file(const_cast<uint8_t*>(data), static_cast<uint32_t>(size));
        if (image.Decode(&file)) hs_fuzz::UseDecodedImage(image);
    }
    return 0;
}
