// Our icon decoder against netpbm's winicontopam, an independent decoder, on
// icon and cursor files that other programs wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "tests/support/corpus.h"
#include "image/px_image_ico.h"
#include "tests/support/test_env.h"

namespace {

// Four samples a pixel, rows from the top. Empty samples mean there is nothing to compare with.
struct Pam {
    int width = 0, height = 0, depth = 0;
    std::vector<uint8_t> samples;
};

Pam Netpbm(const std::string& path, int index) {
    Pam pam;
    std::string command = "winicontopam -image=" + std::to_string(index) + " '" + path + "' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return pam;
    char line[256];
    int maxval = 0;
    // A line that does not match a pattern leaves its field alone, so each line is tried against
    // all four. Reading must stop right at ENDHDR, because the binary samples follow in the same
    // stream.
    while (fgets(line, sizeof line, p)) {
        if (std::strncmp(line, "ENDHDR", 6) == 0) break;
        std::sscanf(line, "WIDTH %d", &pam.width);
        std::sscanf(line, "HEIGHT %d", &pam.height);
        std::sscanf(line, "DEPTH %d", &pam.depth);
        std::sscanf(line, "MAXVAL %d", &maxval);
    }
    // With maxval 255 a sample is one byte, so 32 x 32 pixels take 4096. A short read is dropped
    // whole rather than compared in part.
    if (pam.width > 0 && pam.height > 0 && pam.depth == 4 && maxval == 255) {
        pam.samples.resize(size_t(pam.width) * pam.height * 4);
        if (fread(pam.samples.data(), 1, pam.samples.size(), p) != pam.samples.size()) pam.samples.clear();
    }
    pclose(p);
    return pam;
}

// The size is the directory's and the bit count the bitmap header's. A size byte of 0, which icons
// use for 256, stays 0 here, so such an entry is not compared by pixels.
struct Entry {
    int width, height, bits;
    bool png;
};

std::vector<Entry> Directory(const std::string& bytes) {
    std::vector<Entry> out;
    if (bytes.size() < 6) return out;
    // Offsets come from the file itself, so a read past its end gives 0 instead of leaving the
    // string.
    auto u8 = [&](size_t i) { return i < bytes.size() ? uint8_t(bytes[i]) : 0; };
    int count = u8(4) | (u8(5) << 8);
    for (int i = 0; i < count; ++i) {
        // Entries of 16 bytes follow a 6-byte header: entry 2 starts at 38.
        size_t e = 6 + 16 * size_t(i);
        size_t off = u8(e + 12) | (u8(e + 13) << 8) | (u8(e + 14) << 16) | (size_t(u8(e + 15)) << 24);
        // Byte 14 of a bitmap header starts its bit count. In a PNG entry that number means
        // nothing, so png has to be tested first.
        out.push_back({u8(e), u8(e + 1), u8(off + 14) | (u8(off + 15) << 8), u8(off + 1) == 'P' && u8(off + 2) == 'N'});
    }
    return out;
}

}  // namespace

TEST(IcoCorpus, EntriesAgreeWithNetpbm) {
    std::vector<std::string> files = corpus::Files("ico", ".ico");
    for (const auto& f : corpus::Files("ico", ".cur")) files.push_back(f);
    if (files.empty()) GTEST_SKIP() << "no corpus";
    if (system("command -v winicontopam >/dev/null 2>&1") != 0) GTEST_SKIP() << "netpbm not installed";
    int compared = 0;
    for (const auto& path : files) {
        std::vector<Entry> entries = Directory(hs_test::ReadFile(path));
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            PxImageICO image;
            // The first entry is requested by width and the others by number, so both ways of
            // choosing are run.
            if (i == 0) image.SetRequestedSize(DWORD(e.width));
            else image.SetFrame(LONG(i));
            FILE* fp = fopen(path.c_str(), "rb");
            ASSERT_NE(fp, nullptr);
            bool ok = image.Decode(fp);
            fclose(fp);
            if (e.png) {
                EXPECT_FALSE(ok) << path << " " << i;
                EXPECT_NE(std::strstr(image.GetLastError(), "PNG"), nullptr) << path;
                continue;
            }
            Pam theirs = Netpbm(path, int(i));
            // Entries whose directory size disagrees with their bitmap are read by the
            // directory here, so they cannot be compared pixel by pixel.
            if (!ok || theirs.samples.empty() || theirs.width != e.width || theirs.height != e.height) {
                // An entry may go uncompared, but a failed decode must at least leave an error
                // text.
                EXPECT_TRUE(ok || *image.GetLastError()) << path << " " << i;
                continue;
            }
            int mismatches = 0;
            RGBQUAD key = image.GetTransColor();
            for (int y = 0; y < e.height; ++y)
                for (int x = 0; x < e.width; ++x) {
                    const uint8_t* s = &theirs.samples[(size_t(y) * e.width + x) * 4];
                    LONG by = e.height - 1 - y;
                    RGBQUAD c = image.GetPixelColor(x, by);
                    // In 32-bit entries the colours are compared whatever the alpha.
                    bool opaque = s[3] == 255 || e.bits == 32;
                    if (opaque) {
                        mismatches += c.rgbRed != s[0] || c.rgbGreen != s[1] || c.rgbBlue != s[2];
                    } else if (image.IsTransparent()) {
                        // Where netpbm sees a transparent pixel, ours must hold the transparent
                        // index, or the key colour if there is no palette.
                        if (image.IsIndexed()) mismatches += image.GetPixelIndex(x, by) != image.GetTransIndex();
                        else mismatches += std::memcmp(&c, &key, 3) != 0;
                    }
                }
            EXPECT_EQ(mismatches, 0) << path << " entry " << i;
            ++compared;
        }
    }
    // Skipped entries do not count, so a run that compared almost nothing fails.
    EXPECT_GT(compared, 5);
}
