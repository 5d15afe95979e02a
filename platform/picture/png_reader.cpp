// PNG through libpng's simplified reading interface, always as 8-bit RGBA.
#include <cstring>

#include <png.h>

#include "platform/picture/picture_readers.h"

namespace hs {

bool DecodePng(const uint8_t* data, size_t size, Picture& out, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // libpng's reading state is released on every way out.
    struct ImageOwner {
        png_image& image;
        ~ImageOwner() { png_image_free(&image); }
    } owner{image};
    out = Picture();
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        error = image.message;
        return false;
    }
    if (!PictureSizeAllowed(image.width, image.height)) {
        error = "PNG dimensions too large";
        return false;
    }
    if (std::string refusal = PictureBudgetRefusal("PNG", image.width, image.height, size); !refusal.empty()) {
        error = std::move(refusal);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        error = image.message;
        out = Picture();
        return false;
    }
    for (size_t i = 3; i < out.rgba.size(); i += 4)
        if (out.rgba[i] != 255) {
            out.hasAlpha = true;
            break;
        }
    return true;
}

}  // namespace hs
