// PNG output through libpng, made in memory and written as one output file.
#include "platform/gdi/png_writer.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/gdi/internal/gdi_internal.h"
#include "platform/gdi/internal/gdi_rows.h"
#include "platform/kernel/files.h"

namespace hs {
namespace {

struct PngFailure {
    char message[256];
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message ? message : "libpng error");
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        bytes->insert(bytes->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        grown = false;  // no exception crosses libpng's C frames
    }
    if (!grown) png_error(png, "out of memory");
}

void OnPngFlush(png_structp) {}

// What is written: a screen (flat colours and text, where unfiltered rows
// at zlib's fastest level come out smaller than libpng's adaptive filters,
// in a fifth of the time), or a picture of any kind (libpng's defaults).
enum class Content { Screen, Picture };

// Row y of the picture, as libpng takes it; valid until the next call.
struct RowSource {
    const uint8_t* (*row)(void* context, int y);
    void* context;
};

// Only plain data lives across setjmp here: libpng returns by longjmp. The
// picture is made in memory, so the file is written by one plain write
// whose failure has the system's reason ("No space left on device").
bool EncodeRows(std::vector<uint8_t>* bytes, int width, int height, int colorType, RowSource rows, Content content,
                PngFailure* failure, int bitDepth = 8) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, OnPngError, OnPngWarning);
    if (!png) {
        std::snprintf(failure->message, sizeof failure->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(failure->message, sizeof failure->message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, bytes, OnPngWrite, OnPngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (content == Content::Screen) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, 1);
    }
    png_write_info(png, info);
    // Samples below eight bits come one to a byte and are packed by libpng.
    if (bitDepth < 8) png_set_packing(png);
    for (int y = 0; y < height; ++y) png_write_row(png, rows.row(rows.context, y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WriteRowsAtomically(const std::string& path, int width, int height, int colorType, RowSource rows,
                         Content content, std::string* error) {
    std::string why;
    std::vector<uint8_t> bytes;
    bytes.reserve(16384);
    PngFailure failure{};
    bool ok = EncodeRows(&bytes, width, height, colorType, rows, content, &failure);
    if (!ok) why = failure.message;
    if (ok) ok = WriteWholeOutput(path, bytes.data(), bytes.size(), &why);
    if (!ok && error) *error = why;
    return ok;
}

bool WriteSurface(const gdi::Surface* surface, const std::string& path, std::string* error) {
    if (!surface || surface->width <= 0 || surface->height <= 0) {
        if (error) *error = "no bitmap to write";
        return false;
    }
    // Converted a row at a time, as libpng asks for them.
    struct Rows {
        const gdi::Surface& surface;
        std::vector<uint8_t> row;
    } rows{*surface, std::vector<uint8_t>(static_cast<size_t>(surface->width) * 3)};
    auto convert = [](void* context, int y) -> const uint8_t* {
        auto* r = static_cast<Rows*>(context);
        gdi::RowToRgb8(r->surface, y, r->row.data());
        return r->row.data();
    };
    return WriteRowsAtomically(path, surface->width, surface->height, PNG_COLOR_TYPE_RGB, {convert, &rows},
                               Content::Screen, error);
}

}  // namespace

bool WritePng(HBITMAP bitmap, const std::string& path, std::string* error) {
    auto surface = gdi::LookupBitmap(bitmap);
    return WriteSurface(surface.get(), path, error);
}

bool WritePngOfDC(HDC hdc, const std::string& path, std::string* error) {
    auto dc = gdi::LookupDC(hdc);
    return WriteSurface(dc ? dc->bitmap.get() : nullptr, path, error);
}

bool WritePngRgba(const std::string& path, int width, int height, const uint8_t* rgba, size_t stride,
                  std::string* error) {
    if (!rgba || width <= 0 || height <= 0 || width > gdi::kMaxSide || height > gdi::kMaxSide ||
        stride < static_cast<size_t>(width) * 4) {
        if (error) *error = path + ": bad picture";
        return false;
    }
    struct Rows {
        const uint8_t* rgba;
        size_t stride;
    } rows{rgba, stride};
    auto row = [](void* context, int y) -> const uint8_t* {
        auto* r = static_cast<Rows*>(context);
        return r->rgba + static_cast<size_t>(y) * r->stride;
    };
    return WriteRowsAtomically(path, width, height, PNG_COLOR_TYPE_RGBA, {row, &rows}, Content::Picture, error);
}

bool EncodePngSamples(int width, int height, int bitDepth, bool rgb, const uint8_t* samples, size_t stride,
                      std::vector<uint8_t>* png, std::string* error) {
    const bool depthOk = rgb ? bitDepth == 8 : (bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8);
    const size_t rowBytes = static_cast<size_t>(width > 0 ? width : 0) * (rgb ? 3 : 1);
    if (!samples || !png || !depthOk || width <= 0 || height <= 0 || width > gdi::kMaxSide ||
        height > gdi::kMaxSide || stride < rowBytes) {
        if (error) *error = "bad picture";
        return false;
    }
    struct Rows {
        const uint8_t* samples;
        size_t stride;
    } rows{samples, stride};
    auto row = [](void* context, int y) -> const uint8_t* {
        auto* r = static_cast<Rows*>(context);
        return r->samples + static_cast<size_t>(y) * r->stride;
    };
    png->clear();
    PngFailure failure{};
    const bool ok = EncodeRows(png, width, height, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, {row, &rows},
                               Content::Screen, &failure, bitDepth);
    if (!ok && error) *error = failure.message;
    return ok;
}

}  // namespace hs
