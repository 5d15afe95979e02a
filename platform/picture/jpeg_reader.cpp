// JPEG through libjpeg-turbo. A file that ends early is refused rather than
// shown half grey: the library only warns about it, so the warning is caught.
// A picture to be shown smaller is shrunk row by row as its rows are read.
#include <csetjmp>
#include <cstdio>
#include <memory>

// libjpeg's headers need <cstdio> before them.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "platform/picture/dib_conversion.h"
#include "platform/picture/picture_readers.h"
#include "platform/picture/rgba_shrinker.h"
#include "platform/picture/shrinking_readers.h"

namespace hs {
namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX + 8];  // "JPEG: " and the library's text
};

// The reasons name the format, since they reach users beside other decoders'.
void OnError(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    std::snprintf(err->message, sizeof err->message, "JPEG: %s", text);
    longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        auto* err = reinterpret_cast<ErrorManager*>(info->err);
        std::snprintf(err->message, sizeof err->message, "JPEG: premature end of data");
        longjmp(err->jump, 1);
    }
}

// What a decode shrinks its rows to as it reads them; none keeps the size.
struct ShrinkTarget {
    int percent = 100;
    int maxWidth = 0;
    int maxHeight = 0;
};

// No C++ objects with destructors live in this frame: longjmp leaves it.
// With a target that shrinks the picture, each row goes to `shrinker` (made
// here once the header tells the size) and only the shrunk rows are kept.
bool DecodeInto(jpeg_decompress_struct* cinfo, ErrorManager* err, const uint8_t* data, size_t size, Picture* out,
                std::vector<uint8_t>* row, const ShrinkTarget* target, std::unique_ptr<RgbaShrinker>* shrinker,
                std::vector<uint8_t>* rgbaRow, std::string* error) {
    if (setjmp(err->jump)) {
        *error = err->message;
        return false;
    }
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, (unsigned long)size);
    jpeg_read_header(cinfo, TRUE);
    if (!PictureSizeAllowed(cinfo->image_width, cinfo->image_height)) {
        *error = "JPEG dimensions too large";
        return false;
    }
    bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(cinfo);
    out->width = cinfo->output_width;
    out->height = cinfo->output_height;
    out->bitsPerPixel = 32;
    if (target) {
        uint32_t width, height;
        TargetSize(out->width, out->height, target->percent, target->maxWidth, target->maxHeight, width, height);
        if (RgbaShrinker::Shrinks(out->width, out->height, width, height)) {
            shrinker->reset(new RgbaShrinker(out->width, out->height, width, height));
            rgbaRow->resize(size_t(out->width) * 4);
        }
    }
    if (!*shrinker) out->rgba.resize(size_t(out->width) * out->height * 4);
    int comps = cinfo->output_components;
    row->resize(size_t(out->width) * comps);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW rows[1] = {row->data()};
        size_t y = cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1) break;
        uint8_t* d = *shrinker ? rgbaRow->data() : out->rgba.data() + y * out->width * 4;
        uint8_t* const rowStart = d;
        const uint8_t* s = row->data();
        for (uint32_t x = 0; x < out->width; ++x, d += 4, s += comps) {
            if (cmyk) {
                // Adobe writes CMYK inverted; white is 255 in every channel.
                d[0] = uint8_t(s[0] * s[3] / 255);
                d[1] = uint8_t(s[1] * s[3] / 255);
                d[2] = uint8_t(s[2] * s[3] / 255);
            } else if (comps == 1) {
                d[0] = d[1] = d[2] = s[0];
            } else {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
            d[3] = 255;
        }
        if (*shrinker) (*shrinker)->AddRow(rowStart);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

bool Decode(const uint8_t* data, size_t size, const ShrinkTarget* target, Picture& out, bool* shrunk,
            std::string& error) {
    *shrunk = false;
    if (size == 0) {
        error = "JPEG data empty";
        return false;
    }
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    err.message[0] = 0;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = OnError;
    err.base.emit_message = OnMessage;
    out = Picture();
    std::vector<uint8_t> row, rgbaRow;
    std::unique_ptr<RgbaShrinker> shrinker;
    bool ok = DecodeInto(&cinfo, &err, data, size, &out, &row, target, &shrinker, &rgbaRow, &error);
    jpeg_destroy_decompress(&cinfo);
    if (!ok) {
        out = Picture();
        return false;
    }
    if (shrinker) {
        *shrunk = true;
        out.width = shrinker->OutWidth();
        out.height = shrinker->OutHeight();
        out.rgba = shrinker->Take();
    }
    return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, Picture& out, std::string& error) {
    bool shrunk = false;
    return Decode(data, size, nullptr, out, &shrunk, error);
}

bool DecodeJpegFitted(const uint8_t* data, size_t size, int percent, int maxWidth, int maxHeight, Picture& out,
                      bool* shrunk, std::string& error) {
    const ShrinkTarget target{percent, maxWidth, maxHeight};
    return Decode(data, size, &target, out, shrunk, error);
}

}  // namespace hs
