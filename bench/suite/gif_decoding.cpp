// GIF decoding: our image library's decoder against giflib on the same bytes,
// each side ending with the same pixels (checked once before timing).
//
// The files are made here with giflib's writer: single-frame pictures of
// three kinds (a large 256-colour one, a screen-sized 64-colour one, a set of
// small icons), each also against stb_image, which decodes to RGBA (the check
// compares its colours with ours through our palette); sets of small animated
// files in the two shapes our decoder treats differently: with a global
// colour table (frame 0 as a paletted image, the frame count besides), and
// without one and with frames smaller than the screen (every frame painted on
// a true-colour canvas); and a 200-frame animation whose frames are asked for
// one after another, against giflib reading the whole file once. The file
// rows load the same pictures from files as the product does, against the
// same decode from memory.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <stb/stb_image.h>

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/suite/support.h"
#include "image/px_file.h"
#include "image/px_image_gif.h"
#include "platform/base/wide_string.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------- inputs

int AppendToBytes(GifFileType* gif, const GifByteType* data, int length) {
    // UserData holds the pointer given to EGifOpen, here the output vector. Returning the full
    // length tells giflib that the write succeeded; a smaller number would make it stop with an
    // error.
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// The place and size of one frame on the screen, in pixels. With localTable set, the frame carries
// a colour table of its own.
struct FrameSpec {
    int left, top, width, height;
    bool localTable;
};

// Pixels with the spatial coherence of a picture (runs and gradients) and
// some noise, so that LZW codes have a realistic mix of lengths.
uint8_t PixelAt(int x, int y, int frame, int colors, uint32_t& seed) {
    // The seed is the caller's and moves on with every pixel, so pixels must be asked for in a
    // fixed order to get the same file again.
    seed = seed * 1103515245u + 12345u;
    int noise = (seed >> 16) & 3;
    // The noise, 0 to 3, flips only the two lowest bits, so neighbours keep close indices. For x =
    // 9, y = 10, frame 1 the sum is 3 + 2 + 7 = 12; noise 3 makes it 15. The remainder keeps the
    // index inside the colour table.
    return uint8_t(((x / 3 + y / 5 + frame * 7) ^ noise) % colors);
}

// `colors` must be a power of two, or giflib makes no map. Entry 10 of 64 with shift 0 is red 2550
// / 64 = 39, green 370 & 0xFF = 114, blue 225. The masks wrap what leaves a byte: at i = 100, blue
// is -45, stored as 211. The caller frees the map.
ColorMapObject* MakeColorMap(int colors, int shift) {
    ColorMapObject* map = GifMakeMapObject(colors, nullptr);
    for (int i = 0; i < colors; ++i)
        map->Colors[i] = GifColorType{uint8_t(i * 255 / colors), uint8_t((i * 37 + shift) & 0xFF), uint8_t((255 - i * 3) & 0xFF)};
    return map;
}

// Writes a whole GIF file into memory in the order the format wants: screen, extensions, then each
// frame's control block, descriptor and lines. With globalTable false, each frame must bring a
// local table, as there is no other to look its indices up in. An empty result means that the
// writer could not be opened.
Bytes EncodeGif(int screenW, int screenH, bool globalTable, int colors, const std::vector<FrameSpec>& frames) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendToBytes, &error);
    if (!gif) return {};
    // The version goes out with the screen descriptor, so it has to be chosen before that call.
    // The extension blocks below belong to the newer version of the format.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = globalTable ? MakeColorMap(colors, 0) : nullptr;
    EGifPutScreenDesc(gif, screenW, screenH, 8, 0, global);
    if (frames.size() > 1) {
        const uint8_t loop[3] = {1, 0, 0};
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
        EGifPutExtensionBlock(gif, 3, loop);
        EGifPutExtensionTrailer(gif);
    }
    // Starting from 1 in each call makes the same arguments give the same bytes in every run. The
    // seed is not reset between frames, so their noise differs as well as their pattern.
    uint32_t seed = 1;
    for (size_t f = 0; f < frames.size(); ++f) {
        const FrameSpec& spec = frames[f];
        const uint8_t control[4] = {0x04, 10, 0, 0};  // keep the frame, 1/10 s, no transparency
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
        // The shift changes the greens of each frame's table (0, 11, 22 and so on), so the frames
        // of such a file do not share one palette.
        ColorMapObject* local = spec.localTable ? MakeColorMap(colors, int(f) * 11) : nullptr;
        EGifPutImageDesc(gif, spec.left, spec.top, spec.width, spec.height, false, local);
        std::vector<GifPixelType> line(size_t(spec.width));
        for (int y = 0; y < spec.height; ++y) {
            for (int x = 0; x < spec.width; ++x) line[size_t(x)] = PixelAt(x, y, int(f), colors, seed);
            // giflib expects exactly width x height pixels after each descriptor, so one full line
            // is put for each row before the next frame begins.
            EGifPutLine(gif, line.data(), spec.width);
        }
        if (local) GifFreeMapObject(local);
    }
    // giflib made its own copy of the table when the screen was written, so this one is still ours
    // to free; the same goes for the local tables above.
    if (global) GifFreeMapObject(global);
    // Closing writes the end mark of the file and frees the writer, so `out` is complete only
    // after this call.
    EGifCloseFile(gif, &error);
    return out;
}

const Bytes& LargeGif() {
    // Made on first use and kept for the whole run. The agreement check asks for the files before
    // the timed loop starts, so encoding is not part of any measured time; the other inputs work
    // the same way.
    static const Bytes bytes = EncodeGif(2048, 2048, true, 256, {{0, 0, 2048, 2048, false}});
    return bytes;
}

const Bytes& PictureGif() {
    static const Bytes bytes = EncodeGif(1024, 768, true, 64, {{0, 0, 1024, 768, false}});
    return bytes;
}

// 100 icons of 16 to 48 pixels, 64 and 256 colours (paletted images of 8 bits on our side).
const std::vector<Bytes>& IconGifs() {
    static const std::vector<Bytes> files = [] {
        std::vector<Bytes> v;
        for (int i = 0; i < 100; ++i) {
            // Sides go 16, 32, 48 by i % 3 and the colours alternate by i % 2, so all six pairings
            // occur. File 4, for example, is 32 pixels wide with 64 colours.
            const int side = 16 + (i % 3) * 16;
            v.push_back(EncodeGif(side, side, true, i % 2 ? 256 : 64, {{0, 0, side, side, false}}));
        }
        return v;
    }();
    return files;
}

constexpr int kLongAnimationFrames = 200;

// Full-screen frames with a global colour table: each frame is its own picture.
const Bytes& LongAnimation() {
    static const Bytes bytes =
        EncodeGif(96, 96, true, 64, std::vector<FrameSpec>(kLongAnimationFrames, FrameSpec{0, 0, 96, 96, false}));
    return bytes;
}

constexpr int kSmallFiles = 200;
constexpr int kSmallFrames = 8;

const std::vector<Bytes>& SmallAnimatedGifs() {
    static const std::vector<Bytes> files = [] {
        std::vector<Bytes> v;
        for (int i = 0; i < kSmallFiles; ++i) {
            // Five sizes in turn, 32, 40, 48, 56 and 64 pixels, each used by 40 of the 200 files.
            int side = 32 + (i % 5) * 8;
            std::vector<FrameSpec> frames(kSmallFrames, FrameSpec{0, 0, side, side, false});
            v.push_back(EncodeGif(side, side, true, 64, frames));
        }
        return v;
    }();
    return files;
}

const std::vector<Bytes>& SmallCanvasGifs() {
    static const std::vector<Bytes> files = [] {
        std::vector<Bytes> v;
        for (int i = 0; i < kSmallFiles; ++i) {
            int side = 32 + (i % 5) * 8;
            std::vector<FrameSpec> frames;
            // Frames are 4 pixels smaller than the screen and start at most at (3, 2). On a
            // 32-pixel screen they reach column 30 and row 29 at most, so column 31 and rows 30
            // and 31 stay unpainted in every file. That brings the background colour into the
            // comparison.
            for (int f = 0; f < kSmallFrames; ++f) frames.push_back({f % 4, f % 3, side - 4, side - 4, true});
            v.push_back(EncodeGif(side, side, false, 64, frames));
        }
        return v;
    }();
    return files;
}

// ---------------------------------------------------------------- ours

bool DecodeOurs(const Bytes& bytes, PxImageGIF& image, LONG frame = 0) {
    // A buffer handed in stays the caller's; only a write could reallocate it,
    // and a decoder never writes.
    PxMemFile file(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    // The frame is chosen before Decode, which takes no frame number itself. The file object is
    // made anew in each call, so every decode starts at the first byte.
    image.SetFrame(frame);
    return image.Decode(&file);
}

// ---------------------------------------------------------------- peer

// What our decoder hands over, built by the peer: a bottom-up DIB (rows
// padded to 4 bytes) with its palette, and the frame count.
struct Dib {
    int width = 0, height = 0, bpp = 0;
    size_t stride = 0;
    std::vector<uint8_t> bits;
    std::vector<RGBQUAD> palette;
    int frames = 0;

    // Sizes the buffer and clears it, padding included; palette and frame count are left alone.
    // The stride rounds up to whole 32-bit words: 50 pixels of 24 bits are 1200 bits, (1200 + 31)
    // / 32 = 38 words, so 152 bytes of which 150 are pixels.
    void Create(int w, int h, int depth) {
        width = w;
        height = h;
        bpp = depth;
        stride = (size_t(w) * size_t(depth) + 31) / 32 * 4;
        bits.assign(stride * size_t(h), 0);
    }
    // Takes a row number counted from the top, as giflib counts, and finds it in the bottom-up
    // buffer: in a picture 48 rows high, row 0 lies 47 strides in.
    uint8_t* Row(int fromTop) { return bits.data() + stride * size_t(height - 1 - fromTop); }
};

// The read position for giflib's callback. The bytes are borrowed and must outlive the decoder.
struct MemoryInput {
    const Bytes* bytes;
    size_t at;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
    auto* in = static_cast<MemoryInput*>(gif->UserData);
    // `at` never passes the end, so the subtraction cannot wrap. Near the end fewer bytes than
    // asked for are given, at the end none, and giflib takes the short count as a read error.
    size_t n = std::min(size_t(length), in->bytes->size() - in->at);
    std::memcpy(buffer, in->bytes->data() + in->at, n);
    in->at += n;
    return int(n);
}

// An extension is a chain of sub-blocks, and giflib gives a null block after the last one. The
// chain has to be read to that end, or the next record type would be read from the middle of it.
bool SkipExtension(GifFileType* gif) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
    while (block)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
    return true;
}

// Passes over a frame's compressed blocks without undoing the LZW coding, so counting a frame
// costs the peer little more than reading its bytes. It must follow DGifGetImageDesc, which leaves
// the file at the start of this data.
bool SkipImageData(GifFileType* gif) {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) return false;
    while (block)
        if (DGifGetCodeNext(gif, &block) != GIF_OK) return false;
    return true;
}

void FillPalette(const ColorMapObject* map, std::vector<RGBQUAD>& palette) {
    // The palette gets as many entries as the table has, and SamePixels compares just that many.
    // RGBQUAD lists blue first, hence the turned order.
    palette.resize(size_t(map->ColorCount));
    for (int i = 0; i < map->ColorCount; ++i)
        palette[size_t(i)] = RGBQUAD{map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0};
}

// giflib's line decoder for frame 0 into the DIB, the other frames counted
// and their data passed over.
bool DecodeFirstFrameWithGiflib(const Bytes& bytes, Dib& dib) {
    MemoryInput in{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&in, ReadFromMemory, &error);
    if (!gif) return false;
    bool ok = true;
    dib.frames = 0;
    // One record per turn, until the end mark or a failed step. The type starts as undefined so
    // that the loop is entered.
    for (GifRecordType type = UNDEFINED_RECORD_TYPE; ok && type != TERMINATE_RECORD_TYPE;) {
        if (DGifGetRecordType(gif, &type) != GIF_OK) break;
        if (type == EXTENSION_RECORD_TYPE) {
            ok = SkipExtension(gif);
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) break;
            // The count is tested before it grows, so only the first image finds 0 and goes on to
            // be decoded. In a file of 8 frames, seven take this branch and `frames` ends at 8.
            if (dib.frames++ > 0) {
                ok = SkipImageData(gif);
                continue;
            }
            const GifImageDesc& d = gif->Image;
            // A frame's own table goes before the file's common one; with neither, the indices
            // have no colours and the decode fails.
            const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
            if (!map) {
                ok = false;
                break;
            }
            FillPalette(map, dib.palette);
            dib.Create(d.Width, d.Height, 8);
            // giflib writes the indices straight into the DIB, with no line buffer between. Lines
            // arrive from the top down because the files are written without interlacing.
            for (int y = 0; ok && y < d.Height; ++y) ok = DGifGetLine(gif, dib.Row(y), d.Width) == GIF_OK;
        }
    }
    // `d` and `map` point into what this call frees, so the palette is copied out before it.
    DGifCloseFile(gif, &error);
    // A file that held no image at all counts as a failure.
    return ok && dib.frames > 0;
}

// giflib's whole-file reader, then every frame's indices expanded through its
// palette onto a 24-bit canvas; what no frame painted gets a key colour that
// no painted pixel has.
bool DecodeCanvasWithGiflib(const Bytes& bytes, Dib& dib) {
    MemoryInput in{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&in, ReadFromMemory, &error);
    if (!gif) return false;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return false;
    }
    dib.Create(gif->SWidth, gif->SHeight, 24);
    dib.frames = gif->ImageCount;
    // One byte per pixel, rows from the top and without padding, so it is indexed by the screen
    // width and not by the DIB's stride.
    std::vector<uint8_t> painted(size_t(gif->SWidth) * size_t(gif->SHeight), 0);
    // Frames are laid over each other in file order, and a later one replaces what it covers.
    // Transparency and disposal are not looked at, which fits these files: their control blocks
    // ask for neither.
    for (int f = 0; f < gif->ImageCount; ++f) {
        const SavedImage& image = gif->SavedImages[f];
        const GifImageDesc& d = image.ImageDesc;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        // A frame without any colour table, or one reaching past the screen, is left out; writing
        // it would run beyond its row or the buffer.
        if (!map || d.Left + d.Width > gif->SWidth || d.Top + d.Height > gif->SHeight) continue;
        for (int y = 0; y < d.Height; ++y) {
            uint8_t* row = dib.Row(d.Top + y) + 3 * size_t(d.Left);
            const GifByteType* src = image.RasterBits + size_t(y) * size_t(d.Width);
            for (int x = 0; x < d.Width; ++x) {
                // An index past the end of the table takes entry 0 and does not read outside it.
                const GifColorType& c = map->Colors[src[x] < map->ColorCount ? src[x] : 0];
                row[3 * x] = c.Blue;
                row[3 * x + 1] = c.Green;
                row[3 * x + 2] = c.Red;
            }
            std::memset(&painted[size_t(d.Top + y) * size_t(gif->SWidth) + size_t(d.Left)], 1, size_t(d.Width));
        }
    }
    // The colours that painted pixels really have, packed with red in the low byte and blue in the
    // high one. The key is written back below with the same packing.
    std::unordered_set<uint32_t> used;
    for (int y = 0; y < gif->SHeight; ++y)
        for (int x = 0; x < gif->SWidth; ++x)
            if (painted[size_t(y) * size_t(gif->SWidth) + size_t(x)]) {
                const uint8_t* p = dib.Row(y) + 3 * size_t(x);
                used.insert(uint32_t(p[2]) | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16));
            }
    // The search starts at 0xFF00FF and steps by one, so if that is taken, 0xFF0100 is tried next;
    // past 0xFFFFFF it goes on at 0. It ends because these canvases have at most 64 x 64 = 4096
    // pixels, far fewer than there are colours. Unpainted pixels are compared too, so both the
    // start and the step matter for agreement.
    uint32_t key = 0xFF00FF;
    while (used.count(key)) key = (key + 1) & 0xFFFFFF;
    for (int y = 0; y < gif->SHeight; ++y)
        for (int x = 0; x < gif->SWidth; ++x)
            if (!painted[size_t(y) * size_t(gif->SWidth) + size_t(x)]) {
                uint8_t* p = dib.Row(y) + 3 * size_t(x);
                p[0] = uint8_t(key >> 16);
                p[1] = uint8_t(key >> 8);
                p[2] = uint8_t(key);
            }
    DGifCloseFile(gif, &error);
    // The palette stays empty for a true-colour canvas, so SamePixels has no entries to compare.
    return true;
}

// stb_image's first frame, as RGBA.
struct Rgba {
    // Four bytes a pixel, rows from the top and without padding, unlike Dib.
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

bool DecodeWithStb(const Bytes& bytes, Rgba& out) {
    int channels = 0;
    // The last argument asks for four channels whatever the file has; `channels` only receives the
    // file's own number and is not used.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &out.width, &out.height, &channels, 4);
    if (!pixels) return false;
    // The pixels are copied so that stb_image's buffer can be given back here. The copy is part of
    // the time measured for this peer.
    out.pixels.assign(pixels, pixels + size_t(out.width) * size_t(out.height) * 4);
    stbi_image_free(pixels);
    return true;
}

// giflib's whole-file reader: every frame's indices.
struct AllFrames {
    std::vector<std::vector<uint8_t>> frames;
};

// Gives one vector of colour indices per frame, rows from the top. When the reader fails, `out` is
// left empty.
bool DecodeAllWithGiflib(const Bytes& bytes, AllFrames& out) {
    MemoryInput in{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&in, ReadFromMemory, &error);
    if (!gif) return false;
    const bool ok = DGifSlurp(gif) == GIF_OK;
    out.frames.clear();
    for (int f = 0; ok && f < gif->ImageCount; ++f) {
        const SavedImage& image = gif->SavedImages[f];
        const size_t n = size_t(image.ImageDesc.Width) * size_t(image.ImageDesc.Height);
        // Copied before the file is closed, because closing frees the saved images.
        out.frames.emplace_back(image.RasterBits, image.RasterBits + n);
    }
    DGifCloseFile(gif, &error);
    return ok;
}

// ---------------------------------------------------------------- check

// The two sides must agree before their times mean anything.
bool SamePixels(const PxImageGIF& ours, const Dib& peer, std::string* why) {
    // Size and depth come first, since the row comparison below reads both buffers by the peer's
    // measures.
    if (LONG(ours.GetWidth()) != peer.width || LONG(ours.GetHeight()) != peer.height || ours.GetBpp() != peer.bpp) {
        *why = "dimensions or depth differ";
        return false;
    }
    if (ours.GetNumFrames() != peer.frames) {
        *why = "frame counts differ";
        return false;
    }
    // Both sides count rows from the bottom, so equal numbers mean the same row. Only the pixel
    // bytes are compared, 144 for 48 pixels of 24 bits, and not the padding after them.
    for (int y = 0; y < peer.height; ++y)
        if (std::memcmp(ours.GetBits(DWORD(y)), peer.bits.data() + peer.stride * size_t(y), size_t(peer.width) * size_t(peer.bpp) / 8) != 0) {
            *why = "pixel rows differ";
            return false;
        }
    for (size_t i = 0; i < peer.palette.size(); ++i) {
        RGBQUAD a = ours.GetPaletteColor(DWORD(i)), b = peer.palette[i];
        if (a.rgbRed != b.rgbRed || a.rgbGreen != b.rgbGreen || a.rgbBlue != b.rgbBlue) {
            *why = "palettes differ";
            return false;
        }
    }
    return true;
}

using PeerDecoder = bool (*)(const Bytes&, Dib&);

// Decodes each file once on both sides, outside the timed loop, and stops at the first difference.
// On false the benchmark is already marked as skipped and the caller must return without timing.
bool CheckAgreement(benchmark::State& state, const std::vector<Bytes>& files, PeerDecoder peer) {
    for (const Bytes& bytes : files) {
        PxImageGIF ours;
        Dib dib;
        std::string why;
        // The pixels are compared only when both decoders succeeded. The outcome is read from
        // `why`, which stays empty when the sides agree.
        if (!DecodeOurs(bytes, ours) || !peer(bytes, dib)) why = "a decoder failed";
        else SamePixels(ours, dib, &why);
        if (!why.empty()) {
            state.SkipWithError(("ours and giflib disagree: " + why).c_str());
            return false;
        }
    }
    return true;
}

void RunOurs(benchmark::State& state, const std::vector<Bytes>& files) {
    size_t bytes = 0;
    for (auto _ : state)
        for (const Bytes& file : files) {
            // A new image for each file, so making and freeing its buffers is timed as well; the
            // peer's loop does the same with its Dib.
            PxImageGIF image;
            bool ok = DecodeOurs(file, image);
            benchmark::DoNotOptimize(ok);
            bytes += file.size();
        }
    // The total over all iterations, counted in compressed bytes, so the reported throughput is
    // that of the GIF data and not of the pixels.
    state.SetBytesProcessed(int64_t(bytes));
}

void RunPeer(benchmark::State& state, const std::vector<Bytes>& files, PeerDecoder peer) {
    size_t bytes = 0;
    for (auto _ : state)
        for (const Bytes& file : files) {
            Dib dib;
            bool ok = peer(file, dib);
            benchmark::DoNotOptimize(ok);
            bytes += file.size();
        }
    state.SetBytesProcessed(int64_t(bytes));
}

const std::vector<Bytes>& LargeSet() {
    static const std::vector<Bytes> set = {LargeGif()};
    return set;
}
const std::vector<Bytes>& PictureSet() {
    static const std::vector<Bytes> set = {PictureGif()};
    return set;
}

// Our indices through our palette against stb_image's colours, row by row.
bool AgreesWithStb(benchmark::State& state, const std::vector<Bytes>& files) {
    for (const Bytes& bytes : files) {
        PxImageGIF ours;
        Rgba peer;
        std::string why;
        // Our side must have 8 bits a pixel, because the loop below takes each byte of a row as
        // one palette index.
        if (!DecodeOurs(bytes, ours) || !DecodeWithStb(bytes, peer)) why = "a decoder failed";
        else if (LONG(ours.GetWidth()) != peer.width || LONG(ours.GetHeight()) != peer.height || ours.GetBpp() != 8)
            why = "dimensions or depth differ";
        for (int y = 0; why.empty() && y < peer.height; ++y) {
            // stb_image's rows run from the top and ours from the bottom: in a picture 768 rows
            // high, its row 0 is our row 767.
            const BYTE* row = ours.GetBits(DWORD(peer.height - 1 - y));
            for (int x = 0; why.empty() && x < peer.width; ++x) {
                const RGBQUAD c = ours.GetPaletteColor(row[x]);
                const uint8_t* p = &peer.pixels[(size_t(y) * size_t(peer.width) + size_t(x)) * 4];
                // Only the three colours are compared; our palette entry has no counterpart for
                // stb_image's alpha byte.
                if (c.rgbRed != p[0] || c.rgbGreen != p[1] || c.rgbBlue != p[2]) why = "colours differ";
            }
        }
        if (!why.empty()) {
            state.SkipWithError(("ours and stb_image disagree: " + why).c_str());
            return false;
        }
    }
    return true;
}

void RunStb(benchmark::State& state, const std::vector<Bytes>& files) {
    size_t bytes = 0;
    for (auto _ : state)
        for (const Bytes& file : files) {
            Rgba rgba;
            bool ok = DecodeWithStb(file, rgba);
            benchmark::DoNotOptimize(ok);
            bytes += file.size();
        }
    state.SetBytesProcessed(int64_t(bytes));
}

// Every frame of ours, asked for one after another, against giflib's frames.
bool AllFramesAgree(benchmark::State& state) {
    AllFrames peer;
    std::string why;
    if (!DecodeAllWithGiflib(LongAnimation(), peer) || peer.frames.size() != size_t(kLongAnimationFrames))
        why = "giflib failed";
    // Each frame is decoded by a fresh image, as in the timed loop. Indices are enough to compare,
    // since all the frames use the one global table.
    for (int f = 0; why.empty() && f < kLongAnimationFrames; ++f) {
        PxImageGIF ours;
        if (!DecodeOurs(LongAnimation(), ours, f) || ours.GetNumFrames() != kLongAnimationFrames) {
            why = "ours failed at frame " + std::to_string(f);
            break;
        }
        const DWORD width = ours.GetWidth(), height = ours.GetHeight();
        // A difference in size sets `why`, which keeps the row loop from starting and so from
        // reading past the peer's frame.
        if (size_t(width) * height != peer.frames[size_t(f)].size()) why = "dimensions differ";
        for (DWORD y = 0; why.empty() && y < height; ++y)
            if (std::memcmp(ours.GetBits(height - 1 - y), peer.frames[size_t(f)].data() + size_t(y) * width, width) != 0)
                why = "pixel rows of frame " + std::to_string(f) + " differ";
    }
    if (!why.empty()) state.SkipWithError(("ours and giflib disagree: " + why).c_str());
    return why.empty();
}

void BM_GifAllFramesOurs(benchmark::State& state) {
    if (!AllFramesAgree(state)) return;
    for (auto _ : state)
        for (LONG f = 0; f < kLongAnimationFrames; ++f) {
            PxImageGIF image;
            bool ok = DecodeOurs(LongAnimation(), image, f);
            benchmark::DoNotOptimize(ok);
        }
}
void BM_GifAllFramesPeer(benchmark::State& state) {
    if (!AllFramesAgree(state)) return;
    for (auto _ : state) {
        AllFrames frames;
        bool ok = DecodeAllWithGiflib(LongAnimation(), frames);
        benchmark::DoNotOptimize(ok);
    }
}

void BM_GifLargeStb(benchmark::State& state) {
    if (AgreesWithStb(state, LargeSet())) RunStb(state, LargeSet());
}
void BM_GifPictureOurs(benchmark::State& state) {
    // Both sides of a pair run the check before timing, so a disagreement skips both and leaves no
    // half of a ratio behind.
    if (CheckAgreement(state, PictureSet(), DecodeFirstFrameWithGiflib)) RunOurs(state, PictureSet());
}
void BM_GifPicturePeer(benchmark::State& state) {
    if (CheckAgreement(state, PictureSet(), DecodeFirstFrameWithGiflib)) RunPeer(state, PictureSet(), DecodeFirstFrameWithGiflib);
}
void BM_GifPictureStb(benchmark::State& state) {
    if (AgreesWithStb(state, PictureSet())) RunStb(state, PictureSet());
}
void BM_GifIconsOurs(benchmark::State& state) {
    if (CheckAgreement(state, IconGifs(), DecodeFirstFrameWithGiflib)) RunOurs(state, IconGifs());
}
void BM_GifIconsPeer(benchmark::State& state) {
    if (CheckAgreement(state, IconGifs(), DecodeFirstFrameWithGiflib)) RunPeer(state, IconGifs(), DecodeFirstFrameWithGiflib);
}
void BM_GifIconsStb(benchmark::State& state) {
    if (AgreesWithStb(state, IconGifs())) RunStb(state, IconGifs());
}

void BM_GifLargeOurs(benchmark::State& state) {
    if (CheckAgreement(state, LargeSet(), DecodeFirstFrameWithGiflib)) RunOurs(state, LargeSet());
}
void BM_GifLargePeer(benchmark::State& state) {
    if (CheckAgreement(state, LargeSet(), DecodeFirstFrameWithGiflib)) RunPeer(state, LargeSet(), DecodeFirstFrameWithGiflib);
}
void BM_GifSmallOurs(benchmark::State& state) {
    if (CheckAgreement(state, SmallAnimatedGifs(), DecodeFirstFrameWithGiflib)) RunOurs(state, SmallAnimatedGifs());
}
void BM_GifSmallPeer(benchmark::State& state) {
    if (CheckAgreement(state, SmallAnimatedGifs(), DecodeFirstFrameWithGiflib))
        RunPeer(state, SmallAnimatedGifs(), DecodeFirstFrameWithGiflib);
}
void BM_GifCanvasOurs(benchmark::State& state) {
    // These files need the canvas peer: our side gives 24-bit pixels for them, which the
    // first-frame peer, always 8 bits deep, could not match.
    if (CheckAgreement(state, SmallCanvasGifs(), DecodeCanvasWithGiflib)) RunOurs(state, SmallCanvasGifs());
}
void BM_GifCanvasPeer(benchmark::State& state) {
    if (CheckAgreement(state, SmallCanvasGifs(), DecodeCanvasWithGiflib)) RunPeer(state, SmallCanvasGifs(), DecodeCanvasWithGiflib);
}

// ---------------------------------------------------------------- from files

// The same files written out, loaded the way the image cache loads them
// (PxImage::Load: open, decode, drawable bitmap), against the same decode
// from memory followed by the same bitmap: what reading the file costs.
std::vector<std::u16string> WrittenFiles(const std::vector<Bytes>& files, const char* name) {
    // The prefix keeps the sets apart in the one scratch folder: picture0.gif, icon0.gif to
    // icon99.gif, canvas0.gif to canvas199.gif.
    std::vector<std::u16string> paths;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string path = hsbench::ScratchDir() + "/" + name + std::to_string(i) + ".gif";
        hsbench::WriteFile(path, files[i].data(), files[i].size());
        paths.push_back(hs::ToUtf16(path));
    }
    return paths;
}

void RunFromFiles(benchmark::State& state, const std::vector<Bytes>& files, const char* name) {
    // Writing the files and comparing them both happen before the timed loop, which then only
    // loads.
    const std::vector<std::u16string> paths = WrittenFiles(files, name);
    for (size_t i = 0; i < files.size(); ++i) {
        PxImageGIF fromFile, fromMemory;
        // The sizes are compared before the bytes, so that biSizeImage, taken from the loaded
        // image, also fits the one decoded from memory. GetBits(0) is the lowest row, where the
        // whole block of pixels begins.
        if (!fromFile.Load(paths[i].c_str()) || !DecodeOurs(files[i], fromMemory) ||
            fromFile.GetSize() != fromMemory.GetSize() ||
            std::memcmp(fromFile.GetBits(0), fromMemory.GetBits(0), fromFile.GetHeader().biSizeImage) != 0) {
            state.SkipWithError("a file loads otherwise than its bytes decode");
            return;
        }
    }
    for (auto _ : state)
        for (const std::u16string& path : paths) {
            PxImageGIF image;
            bool ok = image.Load(path.c_str());
            benchmark::DoNotOptimize(ok);
        }
}

void RunFromMemoryWithBitmap(benchmark::State& state, const std::vector<Bytes>& files) {
    for (auto _ : state)
        for (const Bytes& file : files) {
            PxImageGIF image;
            bool ok = DecodeOurs(file, image);
            // The bitmap is made here because Load makes one too; without it the difference
            // between the two sides would hold more than the file access.
            if (ok) image.SetBitmap(image.MakeBitmap());
            benchmark::DoNotOptimize(ok);
        }
}

// In these pairs both sides are our own decoder, and the side called peer is the decode from
// memory.
void BM_GifPictureFileOurs(benchmark::State& state) { RunFromFiles(state, PictureSet(), "picture"); }
void BM_GifPictureFilePeer(benchmark::State& state) { RunFromMemoryWithBitmap(state, PictureSet()); }
void BM_GifIconsFileOurs(benchmark::State& state) { RunFromFiles(state, IconGifs(), "icon"); }
void BM_GifIconsFilePeer(benchmark::State& state) { RunFromMemoryWithBitmap(state, IconGifs()); }
void BM_GifCanvasFileOurs(benchmark::State& state) { RunFromFiles(state, SmallCanvasGifs(), "canvas"); }
void BM_GifCanvasFilePeer(benchmark::State& state) { RunFromMemoryWithBitmap(state, SmallCanvasGifs()); }

}  // namespace

// The part of the name before the slash ties the two sides of a ratio together. UseRealTime makes
// the wall clock decide the reported time and the number of iterations.
BENCHMARK(BM_GifLargeOurs)->Name("gif_large/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifLargePeer)->Name("gif_large/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
// The stb_image rows time ours again in the same run, so each ratio has its own pair.
BENCHMARK(BM_GifLargeOurs)->Name("gif_large_stb/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifLargeStb)->Name("gif_large_stb/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifPictureOurs)->Name("gif_picture/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifPicturePeer)->Name("gif_picture/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifPictureOurs)->Name("gif_picture_stb/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifPictureStb)->Name("gif_picture_stb/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifIconsOurs)->Name("gif_icons/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifIconsPeer)->Name("gif_icons/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifIconsOurs)->Name("gif_icons_stb/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifIconsStb)->Name("gif_icons_stb/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifSmallOurs)->Name("gif_small_animated/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifSmallPeer)->Name("gif_small_animated/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifCanvasOurs)->Name("gif_small_canvas/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifCanvasPeer)->Name("gif_small_canvas/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifAllFramesOurs)->Name("gif_all_frames/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifAllFramesPeer)->Name("gif_all_frames/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall-clock time matters most for these rows, as CPU time would leave out any waiting for the
// disk.
BENCHMARK(BM_GifPictureFileOurs)->Name("gif_picture_file/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifPictureFilePeer)->Name("gif_picture_file/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifIconsFileOurs)->Name("gif_icons_file/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifIconsFilePeer)->Name("gif_icons_file/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifCanvasFileOurs)->Name("gif_small_canvas_file/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifCanvasFilePeer)->Name("gif_small_canvas_file/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
