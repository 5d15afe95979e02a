// BMP files through the image class's Load by file name (the platform's DIB
// loader reads the file), then drawn.
#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz.h"
#include "image/px_image_bmp.h"
#include "platform/base/wide_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::PrepareImageTarget();
    std::u16string path = hs::ToUtf16(hs_fuzz::WriteScratchFile("input.bmp", data, size));
    PxImageBMP image;
    if (image.Load(path.c_str())) hs_fuzz::UseDecodedImage(image);
    return 0;
}
