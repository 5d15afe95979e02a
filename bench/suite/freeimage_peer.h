// The peer decoder of ICO and BMP files, FreeImage, behind plain functions:
// its header declares Windows-style types of its own, so it is kept out of
// every unit that includes our platform's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hsbench {

struct PeerPicture {
    unsigned width = 0;
    unsigned height = 0;
    unsigned bpp = 0;
    // The pixel at (x, y) counted from the bottom row, as 0x00RRGGBB, for
    // the one probe the caller asked for; 0xFFFFFFFF when it cannot be read.
    unsigned probeX = 0, probeY = 0;
    uint32_t probe = 0xFFFFFFFF;
};

// An icon file in memory, its first image, the AND mask made into alpha.
bool DecodeIcoWithFreeImage(const uint8_t* data, size_t size, PeerPicture* out);
// A BMP file read from disk.
bool DecodeBmpWithFreeImage(const char* path, PeerPicture* out);

}  // namespace hsbench
