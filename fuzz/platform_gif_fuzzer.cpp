// GIF files through the platform's own reader (the first frame on its
// logical screen, as the picture decompressor uses it). It must either give
// a picture whose pixel buffer matches its size or fail with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/picture/picture_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs::Picture picture;
    std::string error;
    if (!hs::DecodeGifFirstFrame(data, size, picture, error)) {
        if (error.empty()) std::abort();  // a failure always says why
        return 0;
    }
    if (picture.width == 0 || picture.height == 0 || !hs::PictureSizeAllowed(picture.width, picture.height))
        std::abort();
    if (picture.rgba.size() != size_t(picture.width) * picture.height * 4) std::abort();
    return 0;
}
