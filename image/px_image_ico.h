// Icon or cursor file: one directory entry (by requested width or by index),
// its AND mask turned into transparency.
#pragma once

#include <vector>

#include "image/px_image.h"

// One 16-byte directory entry, as stored in the file.
struct PxIconDirEntry {
    BYTE width;
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInRes;
    DWORD imageOffset;
};
static_assert(sizeof(PxIconDirEntry) == 16);

struct PxIconDirHeader {
    WORD reserved;  // 0
    WORD type;      // 1 icon, 2 cursor
    WORD count;
};

class PX_EXPORT PxImageICO : public PxImage {
public:
    PxImageICO();
    PxImageICO(const PxImageICO& src);
    PxImageICO& operator=(const PxImageICO& src);
    ~PxImageICO() override;

    bool Decode(PxFile* file) override;
    using PxImage::Decode;
    // Decodes from a caller's stream, which stays open.
    bool Decode(FILE* fp);

    // The directory entry's bytes; 0 outside the directory or when no
    // directory is held (it is held only while a decode runs).
    DWORD GetFrameWidth(LONG frame) override;
    DWORD GetFrameHeight(LONG frame) override;
    DWORD GetFrameColors(LONG frame) override;
    void SetRequestedSize(DWORD size) override;
    void SetRequestedColors(DWORD colors) override;
    DWORD GetRequestedSize() const { return m_requestedSize; }

protected:
    PxIconDirEntry* m_entries;  // the directory a decode holds; null outside a decode
    PxIconDirHeader m_dirHeader;
    DWORD m_requestedSize;
    DWORD m_requestedColors;

private:
    // Reads the directory into `directory` (m_entries pointing at it while it
    // is kept) and decodes the entry the frame field selects.
    bool DecodeEntry(PxFile* file, std::vector<PxIconDirEntry>& directory, bool keepEntries);
    void ApplyMask(const BYTE* mask, DWORD maskStride, DWORD bits);
    const PxIconDirEntry* Entry(LONG index) const;
    DWORD StoredPaletteEntries(PxFile* file, const BYTE* header, BYTE entryColors, uint64_t entryEnd);
};
