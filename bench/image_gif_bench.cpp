// Decoding large GIF files with the image library's decoder next to giflib
// (DGifSlurp from memory) in the same run. The files are made here with
// giflib's encoder, so both decoders read real LZW data: a 1024 x 1024 photo-
// like picture, a flat-coloured one of the same size, and a 3-frame animation
// whose last and first frames are decoded. Our decoder counts the frames
// first and decodes the last one while counting, so a single frame is decoded
// twice; giflib reads every frame once.
#include <benchmark/benchmark.h>

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_ratios.h"
#include "image/px_file.h"
#include "image/px_image_gif.h"

namespace {

using Bytes = std::vector<uint8_t>;

int Collect(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// `pattern(x, y, frame)` gives the colour index of each pixel.
template <class Pattern>
Bytes Encode(int width, int height, int frames, Pattern pattern) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, Collect, &error);
    GifColorType colors[256];
    for (int i = 0; i < 256; ++i) colors[i] = {GifByteType(i), GifByteType(255 - i), GifByteType(i * 3)};
    ColorMapObject* map = GifMakeMapObject(256, colors);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    std::vector<GifPixelType> line(width);
    for (int f = 0; f < frames; ++f) {
        EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) line[x] = GifPixelType(pattern(x, y, f));
            EGifPutLine(gif, line.data(), width);
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

const Bytes& Photo() {
    static Bytes b = Encode(1024, 1024, 1, [](int x, int y, int) {
        unsigned h = unsigned(x * 7919 + y * 104729) * 2654435761u;
        return ((x + y) / 8 + (h >> 29)) & 255;
    });
    return b;
}
const Bytes& Flat() {
    static Bytes b = Encode(1024, 1024, 1, [](int x, int y, int) { return ((x / 64) + (y / 64) * 16) & 255; });
    return b;
}
const Bytes& Animation() {
    static Bytes b = Encode(512, 512, 3, [](int x, int y, int f) { return ((x + f * 11) ^ (y / 3)) & 255; });
    return b;
}

struct Reader {
    const Bytes* bytes;
    size_t pos;
};

int ReadMemory(GifFileType* gif, GifByteType* buffer, int length) {
    auto* r = static_cast<Reader*>(gif->UserData);
    size_t n = std::min<size_t>(size_t(length), r->bytes->size() - r->pos);
    std::memcpy(buffer, r->bytes->data() + r->pos, n);
    r->pos += n;
    return int(n);
}

void Giflib(benchmark::State& state, const Bytes& bytes) {
    for (auto _ : state) {
        Reader reader{&bytes, 0};
        int error = 0;
        GifFileType* gif = DGifOpen(&reader, ReadMemory, &error);
        if (!gif || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib failed");
        benchmark::DoNotOptimize(gif->SavedImages[gif->ImageCount - 1].RasterBits[0]);
        DGifCloseFile(gif, &error);
    }
}

void PxImage(benchmark::State& state, const Bytes& bytes, LONG frame) {
    // The stream reads from a copy it does not own (it only frees what it grew).
    uint8_t* copy = static_cast<uint8_t*>(malloc(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    for (auto _ : state) {
        PxMemFile file(copy, uint32_t(bytes.size()));
        PxImageGIF image;
        image.SetFrame(frame);
        if (!image.Decode(&file)) state.SkipWithError(image.GetLastError());
        benchmark::DoNotOptimize(image.GetBits(0));
        file.GetBuffer(true);  // keep the copy
    }
    free(copy);
}

void BM_PxImage_Photo(benchmark::State& s) { PxImage(s, Photo(), 0); }
void BM_Giflib_Photo(benchmark::State& s) { Giflib(s, Photo()); }
void BM_PxImage_Flat(benchmark::State& s) { PxImage(s, Flat(), 0); }
void BM_Giflib_Flat(benchmark::State& s) { Giflib(s, Flat()); }
void BM_PxImage_LastOf3(benchmark::State& s) { PxImage(s, Animation(), 2); }
void BM_PxImage_FirstOf3(benchmark::State& s) { PxImage(s, Animation(), 0); }
void BM_Giflib_AllOf3(benchmark::State& s) { Giflib(s, Animation()); }

BENCHMARK(BM_PxImage_Photo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Giflib_Photo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PxImage_Flat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Giflib_Flat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PxImage_LastOf3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PxImage_FirstOf3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Giflib_AllOf3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv,
                                {{"BM_PxImage_Photo", "BM_Giflib_Photo"},
                                 {"BM_PxImage_Flat", "BM_Giflib_Flat"},
                                 {"BM_PxImage_LastOf3", "BM_Giflib_AllOf3"},
                                 {"BM_PxImage_FirstOf3", "BM_Giflib_AllOf3"}});
}
