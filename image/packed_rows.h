// Palette indices in the rows of a DIB of 1, 4 or 8 bits per pixel, most
// significant bits first. Used inside the image library only.
#pragma once

#include "platform/base/types.h"

// The index of pixel x; 0 for any other depth.
inline BYTE IndexInRow(const BYTE* row, DWORD x, WORD bits) {
    switch (bits) {
        case 8:
            return row[x];
        case 4:
            return BYTE((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F);
        case 1:
            return BYTE((row[x >> 3] >> (7 - (x & 7))) & 0x01);
        default:
            return 0;
    }
}

// Stores the index of pixel x, the other pixels of its byte unchanged; nothing
// for any other depth.
inline void SetIndexInRow(BYTE* row, DWORD x, WORD bits, BYTE index) {
    switch (bits) {
        case 8:
            row[x] = index;
            break;
        case 4: {
            const int shift = (x & 1) ? 0 : 4;
            row[x >> 1] = BYTE((row[x >> 1] & ~(0x0F << shift)) | ((index & 0x0F) << shift));
            break;
        }
        case 1: {
            const BYTE bit = BYTE(0x80 >> (x & 7));
            row[x >> 3] = (index & 1) ? BYTE(row[x >> 3] | bit) : BYTE(row[x >> 3] & ~bit);
            break;
        }
        default:
            break;
    }
}
