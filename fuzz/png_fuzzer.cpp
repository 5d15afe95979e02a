// PNG pictures through the image class's Decode from memory (the platform
// decoder asked to keep the alpha), then drawn blended at natural and at
// stretched size, which the other picture targets cannot reach: their images
// hold no DIB block, and this one draws through its alpha icon; then decoded
// again scaled down to an icon's size.
#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz.h"
#include "image/px_file.h"
#include "image/px_image_png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::PrepareImageTarget();
    PxImagePNG image;
    PxMemFile file(const_cast<uint8_t*>(data), static_cast<uint32_t>(size));
    if (!image.Decode(&file)) return 0;
    hs_fuzz::Surface surface(48, 48);
    image.Draw(surface.dc(), 0, 0, -1, -1, PXIMAGE_OWN_TRANSCOLOR);
    image.Draw(surface.dc(), 4, 4, 40, 17, 0x00FFFFFF);
    PxImagePNG copy(image);  // a copy has no bitmap and draws nothing
    copy.Draw(surface.dc(), 0, 0, -1, -1, PXIMAGE_OWN_TRANSCOLOR);
    // Scaled down to an icon's size, as icons found by name are.
    PxImagePNG fitted;
    fitted.SetFitSize(16);
    PxMemFile again(const_cast<uint8_t*>(data), static_cast<uint32_t>(size));
    if (fitted.Decode(&again)) fitted.Draw(surface.dc(), 0, 0, -1, -1, PXIMAGE_OWN_TRANSCOLOR);
    return 0;
}
