// The platform's picture readers (JPEG, PNG, GIF, BMP by signature, and icon
// images), as the image decompressor, the DIB loader and the icon extractor use them.
#include "platform/picture_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    hs::Picture picture;
    std::string error;
    hs::DecodePicture(data, size, picture, error);
    hs::DecodeIconImage(data, size, picture, error);
    return 0;
}
