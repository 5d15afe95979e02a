/*
 * Pictures are built in memory, decoded through DecompressImageIndirect or the image classes, and
 * checked by their pixels, formats and error texts. The tests of the direct call mostly go through
 * Decompress, which feeds the bytes in by way of ReadSource and leaves handle, pixels and section
 * in a Result. JPEG pictures are painted by Channel, and decodes are measured against the same
 * formula, so no reference picture is stored. The image classes read from a memory stream or a
 * temporary file instead.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "tests/support/fixtures.h"
#include "tests/support/gdi_probe.h"
#include "image/px_file.h"
#include "image/px_image_bmp.h"
#include "image/px_image_jpg.h"
#include "platform/gdi/gdi_host.h"
#include "platform/picture/image_decompressor.h"

using namespace fixtures;

namespace {

// A picture whose colours change along both axes, so that a flipped, mirrored
// or channel-swapped decode shows.
uint8_t Channel(int c, int x, int y) { return uint8_t(c == 0 ? x * 4 : c == 1 ? y * 5 : 255 - x * 2); }

Bytes EncodeJpeg(int width, int height) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    // Sampling factors of 1 keep colour at full resolution; the library's default halves it, which
    // would blur the gradients beyond the tolerances below. This has to follow jpeg_set_defaults,
    // which writes these fields, and precede jpeg_start_compress, which uses them.
    for (int i = 0; i < 3; ++i) cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        int y = int(cinfo.next_scanline);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + c] = Channel(c, x, y);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocates the buffer and leaves it to the caller. Address and size are final
    // only after jpeg_finish_compress, so the copy is taken here and the buffer then freed.
    Bytes bytes(out, out + size);
    free(out);
    return bytes;
}

Bytes EncodePng(int width, int height, const std::vector<uint8_t>& rgba) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer this call only reports the size needed; the second call writes the file
    // and sets size to the bytes used.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    Bytes bytes(size);
    png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

struct Source {
    const Bytes* bytes;
    size_t pos = 0;
};

// Hands out the next piece, at most capacity bytes, and moves pos past it. A return of 0 means the
// end of the input, so a truncated picture looks like a source that runs dry early.
DWORD ReadSource(LPSTR buffer, DWORD capacity, ULONG_PTR user) {
    Source* s = reinterpret_cast<Source*>(user);
    size_t n = std::min<size_t>(capacity, s->bytes->size() - s->pos);
    if (n == 0) return 0;
    std::memcpy(buffer, s->bytes->data() + s->pos, n);
    s->pos += n;
    return DWORD(n);
}

// Owns the bitmap and deletes it at the end of its scope. Pass it by reference: a copy would
// delete the same handle twice.
struct Result {
    HRESULT hr;
    HBITMAP bitmap = 0;
    probe::Bitmap pixels;
    DIBSECTION section{};
    ~Result() {
        if (bitmap) DeleteObject(bitmap);
    }
};

// Runs one decode with a 1000-byte transfer buffer, so longer input needs several reads. The
// defaults mean full size, no maximum and no override colour. Pixels and section are filled only
// when a bitmap came back; after a failure they keep their initial values.
void Decompress(const Bytes& bytes, int depth, Result& r, int scale = 100, int maxW = 0, int maxH = 0,
                COLORREF transparent = 0xFFFFFFFFu) {
    Source source{&bytes};
    uint8_t buffer[1000];
    ImageDecompressParams p = {};
    p.size = sizeof p;
    p.buffer = buffer;
    p.bufferCapacity = sizeof buffer;
    p.bitmapOut = &r.bitmap;
    p.bitDepth = depth;
    p.userValue = reinterpret_cast<ULONG_PTR>(&source);
    p.scalePercent = scale;
    p.maxWidth = maxW;
    p.maxHeight = maxH;
    p.readData = ReadSource;
    p.transparentOverride = transparent;
    r.hr = DecompressImageIndirect(&p);
    if (r.bitmap) {
        r.pixels = probe::Read(r.bitmap);
        GetObjectW(r.bitmap, sizeof r.section, &r.section);
    }
}

// Gives the largest error of any channel at any pixel. Pixel (x, y) is held against the source at
// (x * step, y * step): with step 2, pixel (5, 3) should be near Channel at (10, 6), which is 40,
// 30, 235.
int MaxError(const probe::Bitmap& b, int step) {
    int worst = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            COLORREF c = b.at(x, y);
            int got[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
            for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(got[k] - Channel(k, x * step, y * step)));
        }
    return worst;
}

}  // namespace

TEST(ImageDecompressor, JpegAtTheDepthAsked) {
    Bytes jpeg = EncodeJpeg(40, 24);
    struct Case {
        int depth;
        int bits;
        int tolerance;  // rounding of the inverse transform, plus 5-6-5 steps
    } cases[] = {{32, 32, 3}, {24, 24, 3}, {16, 16, 3 + 8}};
    for (const auto& c : cases) {
        Result r;
        Decompress(jpeg, c.depth, r);
        ASSERT_EQ(r.hr, S_OK) << c.depth;
        ASSERT_EQ(r.pixels.width, 40);
        ASSERT_EQ(r.pixels.height, 24);
        EXPECT_EQ(r.section.dsBmih.biBitCount, c.bits);
        // Without masks a 16-bit DIB is read as 5-5-5, so 5-6-5 has to be declared with
        // BI_BITFIELDS and these three masks.
        if (c.bits == 16) {
            EXPECT_EQ(r.section.dsBmih.biCompression, DWORD(BI_BITFIELDS));
            EXPECT_EQ(r.section.dsBitfields[0], 0xF800u);
            EXPECT_EQ(r.section.dsBitfields[1], 0x07E0u);
            EXPECT_EQ(r.section.dsBitfields[2], 0x001Fu);
        }
        EXPECT_LE(MaxError(r.pixels, 1), c.tolerance) << c.depth;
    }
}

TEST(ImageDecompressor, ScaleAndMaximumSizeShrink) {
    // 64 is the greatest width at which Channel's red does not wrap: 63 * 4 = 252.
    Bytes jpeg = EncodeJpeg(64, 32);
    struct Case {
        int scale, maxW, maxH;
        int width, height;
    } cases[] = {{100, 0, 0, 64, 32}, {50, 0, 0, 32, 16}, {100, 16, 100, 16, 8}, {100, 100, 4, 8, 4}, {25, 1024, 1024, 16, 8}};
    for (const auto& c : cases) {
        Result r;
        Decompress(jpeg, 32, r, c.scale, c.maxW, c.maxH);
        ASSERT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.pixels.width, c.width) << c.scale << " " << c.maxW << "x" << c.maxH;
        EXPECT_EQ(r.pixels.height, c.height) << c.scale << " " << c.maxW << "x" << c.maxH;
    }
    // Halving averages pairs of pixels: still the same picture, sampled every other pixel.
    Result half;
    Decompress(jpeg, 32, half, 50);
    // Averaging columns 2n and 2n + 1 puts red 2 above the sampled value, and rows do the same to
    // green by 2.5; the rest of the 12 is room for JPEG loss.
    EXPECT_LE(MaxError(half.pixels, 2), 12);
}

TEST(ImageDecompressor, PngAlphaAndTheTransparentOverride) {
    // Row by row: opaque red, transparent green, opaque blue, transparent dark. The transparent
    // pixels store colours that are neither white nor the override, so a decoder that ignored
    // alpha would show.
    std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 10, 20, 30, 0};
    Bytes png = EncodePng(2, 2, rgba);
    Result plain;
    Decompress(png, 32, plain);
    ASSERT_EQ(plain.hr, S_OK);
    EXPECT_EQ(plain.pixels.at(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(plain.pixels.at(1, 0), RGB(255, 255, 255));  // transparent: over white
    Result keyed;
    Decompress(png, 24, keyed, 100, 0, 0, RGB(255, 0, 255));
    EXPECT_EQ(keyed.pixels.at(1, 0), RGB(255, 0, 255));
    EXPECT_EQ(keyed.pixels.at(1, 1), RGB(255, 0, 255));
    EXPECT_EQ(keyed.pixels.at(0, 1), RGB(0, 0, 255));
}

TEST(ImageDecompressor, GifAndBmpToo) {
    // The indices run 2, 1, 0, so the row must come out blue, green, red.
    Bytes gif = GifBuilder(3, 1, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}}).Image(0, 0, 3, 1, {2, 1, 0}).Finish();
    Result g;
    Decompress(gif, 32, g);
    ASSERT_EQ(g.hr, S_OK);
    EXPECT_EQ(g.pixels.at(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(g.pixels.at(2, 0), RGB(255, 0, 0));

    Bytes bmp{'B', 'M'};
    Put32(bmp, 14 + 40 + 4);
    Put32(bmp, 0);
    Put32(bmp, 54);
    for (uint32_t v : {40u, 1u, 1u}) Put32(bmp, v);
    Put16(bmp, 1);
    Put16(bmp, 24);
    for (int i = 0; i < 6; ++i) Put32(bmp, 0);
    // One pixel of three bytes, blue first, and a byte of padding to fill the row to four.
    bmp.insert(bmp.end(), {0x30, 0x20, 0x10, 0});
    Result b;
    Decompress(bmp, 16, b);
    ASSERT_EQ(b.hr, S_OK);
    EXPECT_EQ(b.pixels.width, 1);
}

TEST(ImageDecompressor, RefusesWhatItCannotDecode) {
    Bytes jpeg = EncodeJpeg(16, 16);
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"truncated JPEG", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)},
        {"JPEG header only", Bytes(jpeg.begin(), jpeg.begin() + 20)},
        {"unknown format", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const auto& [name, bytes] : cases) {
        Result r;
        Decompress(bytes, 32, r);
        EXPECT_NE(r.hr, S_OK) << name;
        EXPECT_EQ(r.bitmap, 0u) << name;
    }
    ImageDecompressParams wrongSize = {};
    wrongSize.size = 60 + 1;
    EXPECT_EQ(DecompressImageIndirect(&wrongSize), E_INVALIDARG);
    EXPECT_EQ(DecompressImageIndirect(nullptr), E_INVALIDARG);
}

namespace {

// A JPEG image decoded from a stream over bytes.
bool DecodeJpegImage(PxImageJPG& image, const Bytes& bytes) {
    uint8_t* copy = static_cast<uint8_t*>(malloc(bytes.size() + 1));
    std::memcpy(copy, bytes.data(), bytes.size());
    PxMemFile file(copy, uint32_t(bytes.size()));
    bool ok = image.Decode(&file);
    file.Close();
    // The bytes go away here, so whatever the tests ask of the image afterwards must come from its
    // own storage.
    free(copy);
    return ok;
}

}  // namespace

TEST(JpegImage, TakesTheDisplayDepth) {
    Bytes jpeg = EncodeJpeg(21, 9);
    struct Case {
        int screen;
        WORD bpp;
        DWORD effWidth;
    } cases[] = {{16, 16, 44}, {32, 32, 84}};
    for (const auto& c : cases) {
        ASSERT_TRUE(hs::SetScreenFormat(240, 320, c.screen));
        PxImageJPG image;
        ASSERT_TRUE(DecodeJpegImage(image, jpeg)) << image.GetLastError();
        EXPECT_EQ(image.GetWidth(), 21u);
        EXPECT_EQ(image.GetHeight(), 9u);
        EXPECT_EQ(image.GetBpp(), c.bpp);
        EXPECT_EQ(image.GetNumColors(), 0u);
        EXPECT_EQ(image.GetEffWidth(), c.effWidth);
        // IsValid stays false even after a successful decode; the result of Decode and the bitmap
        // handle tell success.
        EXPECT_FALSE(image.IsValid());
        EXPECT_NE(image.GetBitmap(), 0u);
    }
    hs::SetScreenFormat(240, 320, 32);

    PxImageJPG broken;
    EXPECT_FALSE(DecodeJpegImage(broken, Bytes(jpeg.begin(), jpeg.begin() + 30)));
    // The platform's own reason follows the library's text.
    EXPECT_STREQ(broken.GetLastError(), "DecompressImageIndirect returned an error. JPEG: premature end of data");
    PxImageJPG none;
    EXPECT_FALSE(none.Decode(static_cast<PxFile*>(nullptr)));
}

TEST(JpegImage, LoadsByNameAndDraws) {
    std::string path = probe::TempFile("photo.jpg", EncodeJpeg(8, 8));
    PxImageJPG image;
    ASSERT_TRUE(image.Load(probe::Wide(path).c_str())) << image.GetLastError();
    HDC dc = CreateCompatibleDC(0);
    BITMAPINFOHEADER h = {40, 8, 8, 1, 32, 0, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, 0, 0);
    SelectObject(dc, target);
    EXPECT_TRUE(image.Draw(dc, 0, 0, -1, -1, RGB(1, 2, 3)));
    // The far corner should hold about red 28 and green 35; a mirrored drawing would give red near
    // 0, a flipped one green near 0.
    COLORREF c = GetPixel(dc, 7, 7);
    EXPECT_NEAR(GetRValue(c), Channel(0, 7, 7), 3);
    EXPECT_NEAR(GetGValue(c), Channel(1, 7, 7), 3);
    // The DC goes first because target is still selected into it, and GDI does not delete a
    // selected bitmap.
    DeleteDC(dc);
    DeleteObject(target);
}

TEST(BmpImage, LoadsThroughTheShell) {
    Bytes bmp{'B', 'M'};
    Put32(bmp, 0);
    Put32(bmp, 0);
    Put32(bmp, 14 + 40 + 8);
    for (uint32_t v : {40u, 3u, 2u}) Put32(bmp, v);
    Put16(bmp, 1);
    Put16(bmp, 1);
    for (int i = 0; i < 6; ++i) Put32(bmp, 0);
    // Two palette entries, black and white, then two rows stored bottom up. Three 1-bit pixels fit
    // in one byte, padded to four: 0xA0 is 1 0 1 and 0x40 is 0 1 0.
    bmp.insert(bmp.end(), {0, 0, 0, 0, 255, 255, 255, 0, 0xA0, 0, 0, 0, 0x40, 0, 0, 0});
    std::string path = probe::TempFile("mono.bmp", bmp);
    PxImageBMP image;
    ASSERT_TRUE(image.Load(probe::Wide(path).c_str()));
    EXPECT_EQ(image.GetWidth(), 3u);
    EXPECT_EQ(image.GetHeight(), 2u);
    EXPECT_EQ(image.GetBpp(), 1);
    EXPECT_EQ(image.GetNumColors(), 2u);
    EXPECT_EQ(image.GetEffWidth(), 4u);
    EXPECT_FALSE(image.IsValid());

    PxImageBMP missing;
    EXPECT_FALSE(missing.Load(u"/no/such/picture.bmp"));
    EXPECT_STREQ(missing.GetLastError(), "SHLoadDIBitmap returned NULL: No such file or directory");
    EXPECT_FALSE(missing.Load(nullptr));
}
