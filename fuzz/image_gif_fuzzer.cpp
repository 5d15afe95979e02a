// GIF files into the image library's decoder. The first byte picks the frame
// (and, for 0xFF, the dimensions-only escape); the rest is the file.
#include <cstdlib>
#include <cstring>

#include "image/px_file.h"
#include "image/px_image_gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    uint8_t* copy = static_cast<uint8_t*>(malloc(size));
    std::memcpy(copy, data + 1, size - 1);
    PxMemFile file(copy, uint32_t(size - 1));
    PxImageGIF image;
    if (data[0] == 0xFF) image.SetEscape(-1);
    else image.SetFrame(data[0] & 7);
    image.Decode(&file);
    file.GetBuffer(true);
    free(copy);
    return 0;
}
