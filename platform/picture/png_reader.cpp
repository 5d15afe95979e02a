// PNG through libpng's simplified reading interface, always as 8-bit RGBA;
// and, for a picture of 8-bit samples at most shown smaller than it is,
// through libpng's row reader set up with the transforms the simplified
// interface chooses for 8-bit RGBA (so both give the same pixels), each row
// shrunk as it comes.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/picture/picture_readers.h"
#include "platform/picture/shrinking_readers.h"
#include "platform/picture/rgba_shrinker.h"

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

namespace {

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

struct MemorySource {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    // The simplified interface's own words for a file that ends early.
    if (count > source->size - source->at) png_error(png, "read beyond end of data");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

struct ReadFailure {
    jmp_buf jump;
    char message[sizeof(png_image::message)];  // as long as the simplified interface keeps its texts
};

void OnPngError(png_structp png, png_const_charp text) {
    auto* failure = static_cast<ReadFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", text);
    longjmp(failure->jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// No C++ objects with destructors live in this frame: longjmp leaves it.
// The transforms, and their order, are those the simplified interface sets
// for 8-bit RGBA output, so that both readings agree to the pixel.
bool ShrinkRows(png_structp png, png_infop info, ReadFailure* failure, RgbaShrinker* shrinker,
                std::vector<uint8_t>* row, const PngHeader& header, std::string* error) {
    if (setjmp(failure->jump)) {
        *error = failure->message;
        return false;
    }
    png_set_benign_errors(png, 1);
    png_read_info(png, info);
    // The size and budget were checked on the header before; libpng's
    // reading of it must agree.
    const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (width != header.width || height != header.height) {
        *error = "PNG header read two ways";
        return false;
    }
    const png_byte colorType = png_get_color_type(png, info);
    const bool sixteen = png_get_bit_depth(png, info) == 16;
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, sixteen ? PNG_GAMMA_LINEAR : PNG_DEFAULT_sRGB);
    if (sixteen) png_set_scale_16(png);
    if (!alpha) png_set_add_alpha(png, 255, PNG_FILLER_AFTER);
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) {
        *error = "PNG rows are not 8-bit RGBA after their transforms";
        return false;
    }
    row->resize(size_t(width) * 4);
    for (uint32_t y = 0; y < height; ++y) {
        png_read_row(png, row->data(), nullptr);
        shrinker->AddRow(row->data());
    }
    return true;
}

}  // namespace

bool ReadPngHeader(const uint8_t* data, size_t size, PngHeader& header) {
    // The signature, then the IHDR chunk: its length (13) and type, width,
    // height, bit depth, colour type, compression, filter and interlace.
    static const uint8_t kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (size < 29 || std::memcmp(data, kStart, sizeof kStart) != 0) return false;
    header.width = BigEndian32(data + 16);
    header.height = BigEndian32(data + 20);
    header.bitDepth = data[24];
    header.interlaced = data[28] != 0;
    return header.width > 0 && header.height > 0;
}

bool ShrinksRowByRow(const PngHeader& header, uint32_t outWidth, uint32_t outHeight) {
    return !header.interlaced && header.bitDepth <= 8 && PictureSizeAllowed(header.width, header.height) &&
           RgbaShrinker::Shrinks(header.width, header.height, outWidth, outHeight);
}

bool DecodePngShrunk(const uint8_t* data, size_t size, uint32_t outWidth, uint32_t outHeight, Picture& out,
                     std::string& error) {
    out = Picture();
    PngHeader header;
    if (!ReadPngHeader(data, size, header) || !ShrinksRowByRow(header, outWidth, outHeight)) {
        error = "PNG not read row by row";
        return false;
    }
    if (std::string refusal = PictureBudgetRefusal("PNG", header.width, header.height, size); !refusal.empty()) {
        error = std::move(refusal);
        return false;
    }
    ReadFailure failure;
    failure.message[0] = 0;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "PNG reader could not be made";
        return false;
    }
    MemorySource source{data, size, 0};
    png_set_read_fn(png, &source, ReadFromMemory);
    RgbaShrinker shrinker(header.width, header.height, outWidth, outHeight);
    std::vector<uint8_t> row;
    const bool ok = ShrinkRows(png, info, &failure, &shrinker, &row, header, &error);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) return false;
    out.width = outWidth;
    out.height = outHeight;
    out.rgba = shrinker.Take();
    for (size_t i = 3; i < out.rgba.size(); i += 4)
        if (out.rgba[i] != 255) {
            out.hasAlpha = true;
            break;
        }
    return true;
}

}  // namespace hs
