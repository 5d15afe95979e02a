// ICO and BMP decoding: our image library (PxImageICO::Decode from memory,
// PxImageBMP::Load through the platform's DIB loader) against FreeImage on
// the same bytes. The files are made here: icons of 32 x 32 at 8 bits with a
// palette and of 48 x 48 at 32 bits, each with an AND mask; a 24-bit and an
// 8-bit picture of 1024 x 768.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/suite/freeimage_peer.h"
#include "bench/suite/support.h"
#include "image/px_file.h"
#include "image/px_image_bmp.h"
#include "image/px_image_ico.h"
#include "platform/base/wide_string.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits of v, low byte first, as both file formats store numbers; higher bits
// are dropped. Put32 builds on this, so the low half goes out first there too.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Bytes in one row, rounded up to a multiple of four as DIB rows require. A 48-pixel mask row at 1
// bit needs 6 bytes but takes (48 + 31) / 32 * 4 = 8.
size_t Stride(uint32_t width, uint32_t bpp) { return (size_t(width) * bpp + 31) / 32 * 4; }

// Writes the 40-byte BITMAPINFOHEADER. A positive height means the rows are stored bottom-up,
// which is the order PutPixels writes them in.
void PutInfoHeader(Bytes& b, uint32_t width, uint32_t height, uint32_t bpp, uint32_t imageBytes) {
    Put32(b, 40);
    Put32(b, width);
    Put32(b, height);
    Put16(b, 1);
    Put16(b, bpp);
    Put32(b, 0);  // BI_RGB
    Put32(b, imageBytes);
    Put32(b, 2835);
    Put32(b, 2835);
    // Colours used: 256 entries at 8 bits, matching what PutPalette appends; 0 at 24 and 32 bits,
    // where no palette follows.
    Put32(b, bpp <= 8 ? 1u << bpp : 0);
    Put32(b, 0);
}

// Entries are stored blue, green, red, reserved, and each product wraps at 256: entry 100 is blue
// 44, green 155, red 188. ExpectedColor repeats these formulas, so change both together.
void PutPalette(Bytes& b, uint32_t bpp) {
    if (bpp > 8) return;
    for (uint32_t i = 0; i < (1u << bpp); ++i) {
        b.push_back(uint8_t(i * 3));
        b.push_back(uint8_t(255 - i));
        b.push_back(uint8_t(i * 7));
        b.push_back(0);
    }
}

// The colour PutPixels gives (x, y), y counted from the bottom row, as 0x00RRGGBB.
uint32_t ExpectedColor(uint32_t x, uint32_t y, uint32_t bpp) {
    // At (517, 301) the index is (129 + 75) % 200 = 4, which the palette turns into red 28, green
    // 251, blue 12, or 0x1CFB0C.
    if (bpp == 8) {
        uint32_t i = (x / 4 + y / 4) % 200;
        return (uint32_t(uint8_t(i * 7)) << 16) | (uint32_t(uint8_t(255 - i)) << 8) | uint8_t(i * 3);
    }
    return (uint32_t(uint8_t(x ^ y)) << 16) | (uint32_t(uint8_t(y * 3)) << 8) | uint8_t(x * 5);
}

// Rows bottom-up; 8-bit pixels use indices below 200, so an icon keeps free
// palette entries for its transparent colour.
void PutPixels(Bytes& b, uint32_t width, uint32_t height, uint32_t bpp) {
    const size_t stride = Stride(width, bpp);
    for (uint32_t y = 0; y < height; ++y) {
        size_t start = b.size();
        for (uint32_t x = 0; x < width; ++x) {
            if (bpp == 8) {
                b.push_back(uint8_t((x / 4 + y / 4) % 200));
            } else {
                b.push_back(uint8_t(x * 5));
                b.push_back(uint8_t(y * 3));
                b.push_back(uint8_t(x ^ y));
                if (bpp == 32) b.push_back(255);
            }
        }
        // Pads the row with zeros to the stride, so the next row starts on a four-byte boundary.
        b.resize(start + stride, 0);
    }
}

// Builds the image first, because the directory entry in front of it has to state its size.
Bytes MakeIcon(uint32_t side, uint32_t bpp) {
    Bytes image;
    const size_t maskStride = Stride(side, 1);
    // An icon's header gives twice the real height, since the AND mask's rows follow the colour
    // rows. At 48 x 48 and 32 bits the size is 192 * 48 + 8 * 48 = 9600 bytes.
    PutInfoHeader(image, side, side * 2, bpp, uint32_t(Stride(side, bpp) * side + maskStride * side));
    PutPalette(image, bpp);
    PutPixels(image, side, side, bpp);
    // A round icon: the corners outside the circle are transparent.
    const int r = int(side) / 2;
    for (uint32_t y = 0; y < side; ++y) {
        size_t start = image.size();
        image.resize(start + maskStride, 0);
        for (uint32_t x = 0; x < side; ++x) {
            int dx = int(x) - r, dy = int(y) - r;
            // A set bit means transparent, and the leftmost pixel is the highest bit: x = 10 sets
            // 0x20 in the row's second byte. The centre has dx = dy = 0, so it stays opaque for
            // the probe in IconsAgree.
            if (dx * dx + dy * dy > r * r) image[start + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    Bytes file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, 1);
    // The width lands at offset 6, where DecodeIconOurs and IconsAgree read it back. It is a
    // single byte, so side must stay below 256.
    file.push_back(uint8_t(side));
    file.push_back(uint8_t(side));
    // At 8 bits, 256 wraps to 0 in this byte, which is how the format writes 256 colours or more.
    file.push_back(bpp <= 8 ? uint8_t(1u << bpp) : 0);
    file.push_back(0);
    Put16(file, 1);
    // The bit depth lands at offset 12, the icon[6 + 6] that IconsAgree passes to ExpectedColor.
    Put16(file, bpp);
    Put32(file, uint32_t(image.size()));
    Put32(file, 6 + 16);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

Bytes MakeBmp(uint32_t width, uint32_t height, uint32_t bpp) {
    Bytes body;
    PutInfoHeader(body, width, height, bpp, uint32_t(Stride(width, bpp) * height));
    PutPalette(body, bpp);
    // Taken before the pixels are appended, so it is where they start: 14 + 40 + 1024 = 1078 at 8
    // bits, 54 at 24 bits.
    const uint32_t offBits = uint32_t(14 + body.size());
    PutPixels(body, width, height, bpp);
    Bytes file = {'B', 'M'};
    Put32(file, uint32_t(14 + body.size()));
    Put32(file, 0);
    Put32(file, offBits);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

constexpr int kIcons = 100;

// Built on the first call and kept. The agreement check makes that call before the timed loop, so
// building the icons is not measured.
const std::vector<Bytes>& Icons() {
    static const std::vector<Bytes> icons = [] {
        std::vector<Bytes> v;
        for (int i = 0; i < kIcons; ++i) v.push_back(i % 2 ? MakeIcon(48, 32) : MakeIcon(32, 8));
        return v;
    }();
    return icons;
}

struct BmpFile {
    std::string path;
    std::u16string widePath;
    uint32_t bpp;
};

// A file that cannot be written is left out of the list; BmpsAgree notices by the count and skips
// the benchmark.
const std::vector<BmpFile>& BmpFiles() {
    static const std::vector<BmpFile> files = [] {
        std::vector<BmpFile> v;
        for (uint32_t bpp : {24u, 8u}) {
            std::string path = hsbench::ScratchDir() + "/picture" + std::to_string(bpp) + ".bmp";
            Bytes bytes = MakeBmp(1024, 768, bpp);
            if (!hsbench::WriteFile(path, bytes.data(), bytes.size())) continue;
            v.push_back({path, hs::ToUtf16(path), bpp});
        }
        return v;
    }();
    return files;
}

uint32_t ColorOf(RGBQUAD c) { return (uint32_t(c.rgbRed) << 16) | (uint32_t(c.rgbGreen) << 8) | c.rgbBlue; }

bool DecodeIconOurs(const Bytes& bytes, PxImageICO& image) {
    // Icons are chosen by width, as icon items ask for theirs.
    image.SetRequestedSize(bytes[6]);
    // A buffer handed in stays the caller's; a decoder never writes to it.
    PxMemFile file(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    return image.Decode(&file);
}

// Both decoders must read every input to the same dimensions before their
// times are compared.
bool IconsAgree(benchmark::State& state) {
    for (const Bytes& icon : Icons()) {
        PxImageICO ours;
        hsbench::PeerPicture peer;
        const uint32_t side = icon[6], bpp = icon[6 + 6];
        peer.probeX = peer.probeY = side / 2;  // inside the round mask: opaque
        // The order matters: sizes and colours are compared only once both decodes have succeeded.
        if (!DecodeIconOurs(icon, ours) || !hsbench::DecodeIcoWithFreeImage(icon.data(), icon.size(), &peer) ||
            ours.GetWidth() != peer.width || ours.GetHeight() != peer.height ||
            peer.probe != ExpectedColor(side / 2, side / 2, bpp) ||
            ColorOf(ours.GetPixelColor(LONG(side / 2), LONG(side / 2))) != peer.probe) {
            state.SkipWithError("ours and FreeImage disagree on an icon");
            return false;
        }
    }
    return true;
}

bool BmpsAgree(benchmark::State& state) {
    if (BmpFiles().size() != 2) {
        state.SkipWithError("cannot write the BMP inputs");
        return false;
    }
    for (const BmpFile& file : BmpFiles()) {
        PxImageBMP ours;
        hsbench::PeerPicture peer;
        peer.probeX = 517;
        peer.probeY = 301;
        // The peer's pixels are probed too: a reader that skipped them would look fast.
        if (!ours.Load(file.widePath.c_str()) || !hsbench::DecodeBmpWithFreeImage(file.path.c_str(), &peer) ||
            ours.GetWidth() != peer.width || ours.GetHeight() != peer.height ||
            peer.probe != ExpectedColor(peer.probeX, peer.probeY, file.bpp)) {
            state.SkipWithError("ours and FreeImage disagree on a BMP");
            return false;
        }
    }
    return true;
}

void BM_IcoOurs(benchmark::State& state) {
    if (!IconsAgree(state)) return;
    // One iteration decodes all kIcons icons, half of each kind, so the reported time is for the
    // whole set. Each decode gets a fresh image object, whose construction and destruction are
    // timed too.
    for (auto _ : state)
        for (const Bytes& icon : Icons()) {
            PxImageICO image;
            benchmark::DoNotOptimize(DecodeIconOurs(icon, image));
        }
}

void BM_IcoPeer(benchmark::State& state) {
    if (!IconsAgree(state)) return;
    for (auto _ : state)
        for (const Bytes& icon : Icons()) {
            hsbench::PeerPicture peer;
            benchmark::DoNotOptimize(hsbench::DecodeIcoWithFreeImage(icon.data(), icon.size(), &peer));
        }
}

void BM_BmpOurs(benchmark::State& state) {
    if (!BmpsAgree(state)) return;
    // One iteration loads both pictures by path, so opening and reading the files is part of the
    // time, here and for the peer.
    for (auto _ : state)
        for (const BmpFile& file : BmpFiles()) {
            PxImageBMP image;
            benchmark::DoNotOptimize(image.Load(file.widePath.c_str()));
        }
}

void BM_BmpPeer(benchmark::State& state) {
    if (!BmpsAgree(state)) return;
    for (auto _ : state)
        for (const BmpFile& file : BmpFiles()) {
            hsbench::PeerPicture peer;
            benchmark::DoNotOptimize(hsbench::DecodeBmpWithFreeImage(file.path.c_str(), &peer));
        }
}

}  // namespace

// TableReporter matches the part of the name before the slash to a figure, and PrintTable looks up
// only the endings "ours" and "peer", so a renamed benchmark drops out of the table.
BENCHMARK(BM_IcoOurs)->Name("ico_decode/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IcoPeer)->Name("ico_decode/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BmpOurs)->Name("bmp_decode/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BmpPeer)->Name("bmp_decode/peer")->Unit(benchmark::kMillisecond)->UseRealTime();
