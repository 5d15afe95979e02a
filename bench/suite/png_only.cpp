// Writes one PNG with libpng and nothing else: the floor of a one-shot
// render, a process whose whole work is the picture it leaves.
//   hs_bench_png_only PIXELS.rgb WIDTH HEIGHT OUT.png
// PIXELS.rgb holds the rows top down, three bytes a pixel (the render's own
// picture, decoded once by the suite), so the same PNG is written.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PIXELS.rgb WIDTH HEIGHT OUT.png\n", argv[0]);
        return 2;
    }
    const long width = std::atol(argv[2]), height = std::atol(argv[3]);
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return 2;
    std::vector<png_byte> pixels(size_t(width) * size_t(height) * 3);
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in || std::fread(pixels.data(), 1, pixels.size(), in) != pixels.size()) return 1;
    std::fclose(in);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, argv[4], 0, pixels.data(), 0, nullptr) ? 0 : 1;
}
