// A JPEG or PNG shown smaller than it is is read a row at a time and shrunk
// as its rows come: the same pixels as the whole picture decoded and then
// shrunk (an interlaced PNG of the same pixels still takes that path), and a
// fraction of its memory.
#include <gtest/gtest.h>
#include <jpeglib.h>  // after <cstdio>, which it needs
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/picture/image_decompressor.h"
#include "platform/picture/picture_readers.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The check for __has_feature stands in an #if of its own, since a compiler that lacks it could
// not parse the call even behind a && on the same line.
#define HS_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// Compilers that tell of the sanitizer by a macro instead are caught here. Defining the same name
// twice with the same value is allowed, so both checks may hold.
#define HS_TEST_ASAN 1
#endif
#ifdef HS_TEST_ASAN
// The address sanitizer's runtime tells of every allocation (GCC ships no
// header for these).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
// Asked for a block's size when it is freed, as the free hook is given only the pointer.
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// One kind of PNG to write: Samples takes its layout from the colour type and depth, WritePng its
// optional chunks from the other fields.
struct PngForm {
    const char* name;
    int colorType;
    int bitDepth;
    bool transparency;     // a tRNS chunk
    // In the fixed point of the gAMA chunk: 55556 stands for 0.55556, about 1/1.8, and 100000 for
    // 1.0.
    int gammaTimes100000;  // 0: no gAMA chunk
};

// Samples that change along both axes and between channels, within the depth.
Bytes Samples(const PngForm& f, uint32_t width, uint32_t height, size_t* rowBytes) {
    // A palette picture falls to the last 1: its single channel holds an index, not a colour.
    const int channels = f.colorType == PNG_COLOR_TYPE_GRAY         ? 1
                         : f.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                         : f.colorType == PNG_COLOR_TYPE_RGB        ? 3
                         : f.colorType == PNG_COLOR_TYPE_RGBA       ? 4
                                                                    : 1;
    // The largest sample of the depth: 15 for 4 bits, 65535 for 16.
    const uint32_t top = (1u << f.bitDepth) - 1;
    // PNG rows start on a byte boundary, so the bits are rounded up: 37 grey pixels of 1 bit take
    // (37 + 7) / 8 = 5 bytes.
    const size_t bits = size_t(width) * channels * f.bitDepth;
    *rowBytes = (bits + 7) / 8;
    // The rows must start as zeros, because samples of 8 bits or fewer are ORed into place below.
    Bytes rows(*rowBytes * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // At depth 4, the sample for x = 1, y = 2, c = 0 is (37 + 182 + 0 + 2) % 16 = 221
                // % 16 = 13.
                uint32_t v = (x * 37 + y * 91 + c * 53 + x * y) % (top + 1);
                // An index must stay within the palette WritePng writes: below 4 at depth 2, below
                // 7 at depth 8.
                if (f.colorType == PNG_COLOR_TYPE_PALETTE) v %= std::min(7u, top + 1);
                const size_t at = (size_t(x) * channels + c) * f.bitDepth;
                uint8_t* row = &rows[y * *rowBytes];
                // PNG stores 16-bit samples high byte first, whatever the machine's own order.
                if (f.bitDepth == 16) {
                    row[at / 8] = uint8_t(v >> 8);
                    row[at / 8 + 1] = uint8_t(v);
                } else {
                    // The leftmost pixel takes the high bits of a byte. At depth 4, x = 0 shifts
                    // by 4 and x = 1 by 8 - 4 - 4 = 0; at depth 8 the shift is 0.
                    row[at / 8] |= uint8_t(v << (8 - f.bitDepth - at % 8));
                }
            }
    return rows;
}

// The form's samples, or `given` rows of as many bytes as the form takes.
Bytes WritePng(const PngForm& f, uint32_t width, uint32_t height, bool interlaced, const Bytes* given = nullptr) {
    Bytes bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here; an empty result is how the caller learns of
    // it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* out = static_cast<Bytes*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, f.bitDepth, f.colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const png_color palette[7] = {{255, 0, 0},     {0, 255, 0},     {0, 0, 255}, {10, 20, 30},
                                  {250, 240, 230}, {128, 128, 128}, {0, 0, 0}};
    // A palette may hold no more entries than its depth can index: 4 at depth 2, 7 at depth 8.
    const int entries = std::min(7, 1 << f.bitDepth);
    if (f.colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, entries);
    if (f.transparency) {
        // The alphas serve palette forms, one per entry; the other forms pass a count of 0 and
        // name one colour, in the key, that is to be transparent.
        png_byte alphas[7] = {0, 255, 128, 64, 255, 200, 10};
        png_color_16 key{};
        key.gray = 1;
        key.red = 2;
        key.green = 3;
        key.blue = 4;
        png_set_tRNS(png, info, alphas, f.colorType == PNG_COLOR_TYPE_PALETTE ? entries : 0, &key);
    }
    if (f.gammaTimes100000) png_set_gAMA_fixed(png, info, f.gammaTimes100000);
    png_write_info(png, info);
    size_t rowBytes = 0;
    // Called even when rows are given, because it also works out rowBytes; the given rows must
    // hold rowBytes * height bytes.
    Bytes rows = Samples(f, width, height, &rowBytes);
    if (given) rows = *given;
    std::vector<png_bytep> pointers(height);
    for (uint32_t y = 0; y < height; ++y) pointers[y] = &rows[y * rowBytes];
    // The whole image is handed over at once so that libpng can make the seven Adam7 passes itself
    // when the form is interlaced; each pass needs rows from all over the picture.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// Compresses a colour gradient into memory at libjpeg's default settings. The samples wrap at 256,
// which puts sharp edges among the smooth slopes.
Bytes WriteJpeg(uint32_t width, uint32_t height) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer, libjpeg allocates one itself and enlarges it as needed; it belongs to
    // the caller, who frees it below.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(width) * 3);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and serves as y in the
    // samples.
    while (cinfo.next_scanline < height) {
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) row[x * 3 + c] = uint8_t(x * 7 + cinfo.next_scanline * 3 + c * 80);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // out and size are final only after jpeg_finish_compress, so the copy is made here and not
    // earlier.
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// RGBA rows as an interlaced PNG, which the decompressor reads whole.
Bytes InterlacedPngOf(const hs::Picture& picture) {
    const PngForm rgba{"rgba", PNG_COLOR_TYPE_RGBA, 8, false, 0};
    return WritePng(rgba, picture.width, picture.height, true, &picture.rgba);
}

// A read position in a file held in memory. The bytes are borrowed and must outlive the
// decompression.
struct Source {
    const Bytes* bytes;
    size_t at = 0;
};

// The decompressor's read callback: hands out the next bytes, at most capacity of them, and
// returns 0 once the file is used up.
DWORD ReadSource(LPSTR buffer, DWORD capacity, ULONG_PTR user) {
    auto* s = reinterpret_cast<Source*>(user);
    const size_t n = std::min<size_t>(capacity, s->bytes->size() - s->at);
    std::memcpy(buffer, s->bytes->data() + s->at, n);
    s->at += n;
    return DWORD(n);
}

// The 32-bit rows with alpha kept, fitted to maxSide x maxSide; empty when
// the decompressor refused, with its reason in `why`.
Bytes Decompress(const Bytes& file, int maxSide, std::string* why = nullptr) {
    Source source{&file};
    HBITMAP bitmap = 0;
    ImageDecompressParams p = {};
    p.size = sizeof p;
    p.bitmapOut = &bitmap;
    p.bitDepth = 32;
    // Comes back to ReadSource as its last argument; source lives on this stack frame, which
    // outlasts the call.
    p.userValue = reinterpret_cast<ULONG_PTR>(&source);
    p.scalePercent = 100;
    p.maxWidth = p.maxHeight = maxSide;
    p.readData = ReadSource;
    p.transparentOverride = IMGDECOMP_KEEP_ALPHA;
    if (DecompressImageIndirect(&p) != S_OK) {
        if (why) *why = hs::LastPictureFailure();
        return {};
    }
    DIBSECTION section{};
    GetObjectW(bitmap, sizeof section, &section);
    const uint8_t* bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
    // Copied before DeleteObject, since the bits belong to the bitmap.
    Bytes rows(bits, bits + size_t(section.dsBm.bmWidthBytes) * section.dsBm.bmHeight);
    // The size goes on the end so that pictures of equal byte count but different shape do not
    // compare equal: 2 x 8 and 4 x 4 both take 64 bytes. One byte a side is enough for the small
    // sides used here.
    rows.push_back(uint8_t(section.dsBm.bmWidth));
    rows.push_back(uint8_t(section.dsBm.bmHeight));
    DeleteObject(bitmap);
    return rows;
}

TEST(ShrinkingReaders, AJpegShrunkRowByRowHasThePixelsOfItsWholeDecodeShrunk) {
    // The sizes cover an uneven ratio, an exact 4 to 1, a shrink by a single pixel, and a strip
    // whose width would scale to 3 * 7 / 300, well under one pixel.
    struct Size {
        uint32_t width, height;
        int maxSide;
    } const sizes[] = {{37, 23, 5}, {64, 16, 16}, {40, 40, 39}, {3, 300, 7}};
    for (const Size& s : sizes) {
        const Bytes jpeg = WriteJpeg(s.width, s.height);
        hs::Picture whole;
        std::string error;
        ASSERT_TRUE(hs::DecodePicture(jpeg.data(), jpeg.size(), whole, error)) << error;
        // The whole decode is wrapped in a lossless interlaced PNG, so both sides go through the
        // same DecompressImageIndirect and differ only in the path that shrinks them.
        EXPECT_EQ(Decompress(jpeg, s.maxSide), Decompress(InterlacedPngOf(whole), s.maxSide))
            << s.width << "x" << s.height << " to " << s.maxSide;
    }
    // Cut short, it is refused in the words of the whole reading.
    const Bytes jpeg = WriteJpeg(64, 64);
    const Bytes cut(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
    std::string why, whole;
    EXPECT_TRUE(Decompress(cut, 8, &why).empty());
    hs::Picture picture;
    EXPECT_FALSE(hs::DecodePicture(cut.data(), cut.size(), picture, whole));
    EXPECT_EQ(why, whole);
}

// Pictures of 16-bit samples keep the whole reading (and libpng's simplified
// reading gives their interlaced and plain forms slightly different pixels).
TEST(ShrinkingReaders, RowByRowGivesThePixelsOfTheWholePictureShrunk) {
    const PngForm forms[] = {
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1, false, 0},
        {"grey 4 keyed", PNG_COLOR_TYPE_GRAY, 4, true, 0},
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false, 0},
        {"grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 0},
        {"rgb 8", PNG_COLOR_TYPE_RGB, 8, false, 0},
        {"rgb 8 keyed", PNG_COLOR_TYPE_RGB, 8, true, 0},
        {"rgb 8, gamma 1/1.8", PNG_COLOR_TYPE_RGB, 8, false, 55556},
        {"rgba 8", PNG_COLOR_TYPE_RGBA, 8, false, 0},
        {"rgba 8, gamma 1.0", PNG_COLOR_TYPE_RGBA, 8, false, 100000},
        {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, false, 0},
        {"palette 8 with alpha", PNG_COLOR_TYPE_PALETTE, 8, true, 0},
    };
    struct Size {
        uint32_t width, height;
        int maxSide;
    } const sizes[] = {{37, 23, 5}, {64, 16, 16}, {40, 40, 39}, {3, 300, 7}};
    for (const PngForm& f : forms)
        for (const Size& s : sizes) {
            const std::string what = std::string(f.name) + " " + std::to_string(s.width) + "x" +
                                     std::to_string(s.height) + " to " + std::to_string(s.maxSide);
            const Bytes plain = WritePng(f, s.width, s.height, false);
            const Bytes interlaced = WritePng(f, s.width, s.height, true);
            ASSERT_FALSE(plain.empty()) << what;
            const Bytes shrunk = Decompress(plain, s.maxSide);
            // Without this, two refusals would compare as equal empty results and pass.
            ASSERT_FALSE(shrunk.empty()) << what;
            EXPECT_EQ(shrunk, Decompress(interlaced, s.maxSide)) << what;
        }
}

TEST(ShrinkingReaders, DamagedAndHostileFilesAreRefusedAsBefore) {
    const PngForm rgb{"rgb", PNG_COLOR_TYPE_RGB, 8, false, 0};
    Bytes file = WritePng(rgb, 64, 64, false);
    // The second cut keeps 40 bytes: 8 of signature, 25 of header chunk and 7 of the next chunk.
    // The size is known there, but no pixel data has come.
    struct Case {
        const char* what;
        Bytes bytes;
    } const cases[] = {
        {"cut in its data", Bytes(file.begin(), file.begin() + file.size() / 2)},
        {"cut after its header", Bytes(file.begin(), file.begin() + 40)},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_TRUE(Decompress(c.bytes, 8, &why).empty()) << c.what;
        std::string whole;
        hs::Picture picture;
        EXPECT_FALSE(hs::DecodePicture(c.bytes.data(), c.bytes.size(), picture, whole)) << c.what;
        EXPECT_EQ(why, whole) << c.what << ": the reason the whole reading gives";
    }
    // A small file that promises too many pixels is refused before it inflates.
    const PngForm grey{"grey", PNG_COLOR_TYPE_GRAY, 1, false, 0};
    std::string why;
    EXPECT_TRUE(Decompress(WritePng(grey, 8192, 8192, false), 16, &why).empty());
    // An empty result alone would not show why the file was refused, so the reason is checked.
    // 8192 x 8192 is 67108864 pixels, which at 64 pixels a byte asks for a file of 1048576 bytes.
    EXPECT_NE(why.find("pixels a picture needs a byte of its file"), std::string::npos) << why;
}

#ifdef HS_TEST_ASAN
// Bytes allocated and not yet freed, and the most there were, while counting.
std::atomic<bool> g_counting{false};
// Atomic because the hooks run on whichever thread allocates or frees.
std::atomic<int64_t> g_live{0}, g_peak{0};

// Raises the peak with a compare-and-swap loop: a failed exchange reloads peak, so the loop ends
// either when this total is stored or when another thread has stored one at least as high.
void OnMalloc(const volatile void*, size_t size) {
    if (!g_counting) return;
    const int64_t live = g_live += int64_t(size);
    for (int64_t peak = g_peak; live > peak && !g_peak.compare_exchange_weak(peak, live);) {
    }
}
// A block from before the count that is freed during it lowers g_live too, so the figures are
// relative to the moment counting began.
void OnFree(const volatile void* p) {
    if (g_counting && p) g_live -= int64_t(__sanitizer_get_allocated_size(p));
}

// The most bytes held at once while decompressing, or -1 when the file was refused. The file is
// built before the call, so writing it is not counted.
int64_t PeakBytesOfDecompress(const Bytes& file, int maxSide) {
    g_live = 0;
    g_peak = 0;
    g_counting = true;
    const bool ok = !Decompress(file, maxSide).empty();
    g_counting = false;
    return ok ? g_peak.load() : -1;
}
#endif

// A 2048 x 2048 picture (16 MiB as RGBA) drawn at 16 x 16 costs a few rows of
// memory, not its full size; an interlaced PNG still takes its whole size.
TEST(ShrinkingReaders, APictureShownSmallNeverHoldsItsFullSize) {
#ifndef HS_TEST_ASAN
    GTEST_SKIP() << "counts allocations through the address sanitizer's hooks";
#else
    // Static, so that running the test again in one process does not install the hooks twice and
    // count each block double.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    ASSERT_TRUE(installed);
    const PngForm grey{"grey", PNG_COLOR_TYPE_GRAY, 8, false, 0};
    const int64_t fullSize = int64_t(2048) * 2048 * 4;
    const int64_t plain = PeakBytesOfDecompress(WritePng(grey, 2048, 2048, false), 16);
    const int64_t interlaced = PeakBytesOfDecompress(WritePng(grey, 2048, 2048, true), 16);
    const int64_t jpeg = PeakBytesOfDecompress(WriteJpeg(2048, 2048), 16);
    // A refused file gives -1, which would pass the upper limit below.
    ASSERT_GT(plain, 0);
    // The limit is 1 MiB, as much as 128 rows of 2048 RGBA pixels.
    EXPECT_LT(plain, fullSize / 16) << "peak bytes of the row-by-row reading";
    // Also shows that the hooks do see a large decode, without which the low figures would prove
    // nothing.
    EXPECT_GT(interlaced, fullSize) << "the whole reading, for comparison";
    ASSERT_GT(jpeg, 0);
    // Its file is itself large, and read whole before it decodes.
    EXPECT_LT(jpeg, fullSize / 4) << "peak bytes of the row-by-row JPEG reading";
#endif
}

}  // namespace
