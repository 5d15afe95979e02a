// Icon files into the image library's decoder. The first byte is the
// requested size (0: choose by the frame, the second byte).
#include <cstdlib>
#include <cstring>

#include "image/px_file.h"
#include "image/px_image_ico.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    uint8_t* copy = static_cast<uint8_t*>(malloc(size));
    std::memcpy(copy, data + 2, size - 2);
    PxMemFile file(copy, uint32_t(size - 2));
    PxImageICO image;
    image.SetRequestedSize(data[0]);
    image.SetFrame(data[1] & 7);
    image.Decode(&file);
    file.GetBuffer(true);
    free(copy);
    return 0;
}
