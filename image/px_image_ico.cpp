// Icon and cursor files: a 6-byte directory header, 16-byte entries, and at
// each entry's offset a DIB (header, palette, XOR pixels, AND mask).
//
// Counts, offsets and sizes come from the file and are not trusted: the
// directory is read by the platform's icon directory reader (icons and
// cursors, every entry kept at its index, see platform/picture/
// ico_directory.h) over the bytes the stream gives, each image is read at its
// offset with reads that fail at the end of the file, and the image block is
// sized from the entry's own width and height bytes (at most 255 x 255).
//
// Policy, where files leave room: an entry of 1 to 8 bits normally carries a
// full palette of 2^bits entries, and one is read whenever the file holds it.
// When it does not (within the entry's own bytes, when its directory size
// is believable), but the bitmap header's colours-used field (or, when that
// is 0, the entry's colour count) names fewer colours and the file holds
// those, only they are read and the pixels follow them. Writers do store
// such short palettes (a 16-colour palette for an 8-bit entry), Windows reads
// a DIB's palette by its colours used, and Pillow shows these icons; refusing
// them with "ICO palette truncated" lost icons every other reader shows. The
// palette entries not in the file stay black.
#include "image/px_image_ico.h"

#include <cstring>
#include <new>
#include <vector>

#include "image/packed_rows.h"
#include "image/px_file.h"
#include "platform/base/bounded_reader.h"
#include "platform/picture/ico_directory.h"

namespace {

constexpr BYTE kPngSignature[4] = {0x89, 'P', 'N', 'G'};

}  // namespace

// How many palette entries the file stores for the entry being decoded (see
// the policy above); the stream is at the palette's start, and the entry's
// bytes end at `entryEnd` (its offset plus its directory size).
DWORD PxImageICO::StoredPaletteEntries(PxFile* file, const BYTE* header, BYTE entryColors, uint64_t entryEnd) {
    const DWORD full = GetNumColors();
    const DWORD colorsUsed =
        DWORD(header[32]) | (DWORD(header[33]) << 8) | (DWORD(header[34]) << 16) | (DWORD(header[35]) << 24);
    const DWORD named = colorsUsed ? colorsUsed : entryColors;
    if (named == 0 || named >= full) return full;
    const long at = file->Tell(), size = file->Size();
    if (at < 0 || size < at) return full;
    // The entry's own bytes, when its directory size is believable: the entries
    // stored after it must not pass for the rest of its palette.
    uint64_t end = uint64_t(size);
    if (entryEnd >= uint64_t(at) && entryEnd < end) end = entryEnd;
    // The full palette and the pixels after it: then the file holds the full one.
    const uint64_t left = end - uint64_t(at);
    if (left >= uint64_t(full) * 4 + GetHeader().biSizeImage) return full;
    return named;
}

namespace {

// One row of 4-byte pixels into 3-byte ones. Each pixel but the last is
// copied whole, its alpha landing where the next pixel's blue then goes:
// one 4-byte move per pixel instead of three byte moves, and no byte beyond
// the row's 3 x width.
void DropAlpha(const BYTE* src, BYTE* dst, DWORD width) {
    for (DWORD x = 0; x + 1 < width; ++x) std::memcpy(dst + 3 * size_t(x), src + 4 * size_t(x), 4);
    std::memcpy(dst + 3 * size_t(width - 1), src + 4 * size_t(width - 1), 3);
}

// Calls visit(x) for the transparent pixels of a mask row (bit 7 - x % 8 of
// byte x / 8 set), left to right, below `width`, until it returns false;
// false then. Bytes of opaque pixels are passed over whole.
template <class Visit>
bool VisitTransparent(const BYTE* rowMask, DWORD width, Visit visit) {
    for (DWORD start = 0; start < width; start += 8) {
        const BYTE bitsOf8 = rowMask[start / 8];
        if (!bitsOf8) continue;
        const DWORD end = width - start < 8 ? width : start + 8;
        for (DWORD x = start; x < end; ++x)
            if (((bitsOf8 >> (7 - (x - start))) & 1) && !visit(x)) return false;
    }
    return true;
}

}  // namespace

PxImageICO::PxImageICO()
    : PxImage(IMAGE_TYPE_ICO), m_entries(nullptr), m_dirHeader{0, 0, 0}, m_requestedSize(0), m_requestedColors(0) {}

PxImageICO::PxImageICO(const PxImageICO& src)
    : PxImage(src),
      m_entries(nullptr),
      m_dirHeader(src.m_dirHeader),
      m_requestedSize(src.m_requestedSize),
      m_requestedColors(src.m_requestedColors) {}

PxImageICO& PxImageICO::operator=(const PxImageICO& src) {
    if (this != &src) {
        PxImage::operator=(src);
        // The entries live only during a decode, so a copy never shares them.
        m_dirHeader = src.m_dirHeader;
        m_requestedSize = src.m_requestedSize;
        m_requestedColors = src.m_requestedColors;
    }
    return *this;
}

PxImageICO::~PxImageICO() = default;  // the directory lives only inside Decode

bool PxImageICO::Decode(FILE* fp) {
    PxIOFile file(fp);
    return Decode(&file);
}

void PxImageICO::SetRequestedSize(DWORD size) { m_requestedSize = size; }
void PxImageICO::SetRequestedColors(DWORD colors) { m_requestedColors = colors; }

const PxIconDirEntry* PxImageICO::Entry(LONG index) const {
    if (!m_entries || index < 0 || index >= m_info.numFrames || index >= LONG(m_dirHeader.count)) return nullptr;
    return &m_entries[index];
}

DWORD PxImageICO::GetFrameWidth(LONG frame) {
    const PxIconDirEntry* e = Entry(frame);
    return e ? e->width : 0;
}

DWORD PxImageICO::GetFrameHeight(LONG frame) {
    const PxIconDirEntry* e = Entry(frame);
    return e ? e->height : 0;
}

DWORD PxImageICO::GetFrameColors(LONG frame) {
    const PxIconDirEntry* e = Entry(frame);
    return e ? e->colorCount : 0;
}

bool PxImageICO::Decode(PxFile* file) {
    std::vector<PxIconDirEntry> directory;
    // Whatever path leaves, no pointer into the directory outlives it.
    struct Forget {
        PxIconDirEntry*& entries;
        ~Forget() { entries = nullptr; }
    } forget{m_entries};
    if (m_requestedSize == 0 && m_info.frame != 0) return DecodeEntry(file, directory, false);

    // Choose by width: a first pass reads the directory (and fails on index -1),
    // then the first entry of the requested width is decoded.
    m_info.frame = -1;
    DecodeEntry(file, directory, true);
    if (m_info.numFrames == 0 || !m_entries) {
        SetLastErrorText("ICODecode Directory failed.");
        return false;
    }
    bool found = false;
    for (LONG i = 0; i < m_info.numFrames; ++i) {
        FormatLastError("%sW: %d %d\n", GetLastError(), int(m_entries[i].width), int(i));
        if (m_entries[i].width == m_requestedSize) {
            m_info.frame = i;
            found = true;
            break;
        }
    }
    m_entries = nullptr;
    if (!found) return false;
    if (!file->Seek(0, SEEK_SET)) return false;
    return DecodeEntry(file, directory, false);
}

bool PxImageICO::DecodeEntry(PxFile* file, std::vector<PxIconDirEntry>& directory, bool keepEntries) {
    if (!file) return false;
    const long start = file->Tell();
    if (start < 0) return false;

    // The directory is read through the platform's reader, header first, so
    // that a file that is no icon costs six bytes and not a claimed directory.
    BYTE raw[hs::kIcoHeaderBytes];
    if (file->Read(raw, 1, sizeof raw) != sizeof raw) return false;
    hs::BoundedReader headerReader(raw, sizeof raw);
    hs::IcoDirectoryHeader dirHeader;
    if (hs::ReadIcoDirectoryHeader(headerReader, hs::kIcoQuirksForImages, dirHeader) != hs::DecodeResult::kComplete)
        return false;
    m_dirHeader = {dirHeader.reserved, dirHeader.type, dirHeader.count};
    m_info.numFrames = m_dirHeader.count;

    m_entries = nullptr;
    // At most 65535 entries of 16 bytes (1 MiB), read at once; how many of
    // them the file holds comes from the read.
    std::vector<uint8_t> stored;
    std::vector<hs::IcoDirectoryEntry> entries;
    try {
        stored.resize(size_t(m_dirHeader.count) * hs::IcoEntryBytes(hs::kIcoQuirksForImages.shape));
        directory.assign(m_dirHeader.count, PxIconDirEntry{});
    } catch (const std::bad_alloc&) {
        AppendLastErrorText("Failed to allocate icondirentry");
        return false;
    }
    const size_t got = stored.empty() ? 0 : file->Read(stored.data(), 1, stored.size());
    hs::BoundedReader entryReader(stored.data(), got);
    if (hs::ReadIcoDirectoryEntries(entryReader, hs::kIcoQuirksForImages, m_dirHeader.count, entries) !=
        hs::DecodeResult::kComplete) {
        m_info.numFrames = 0;
        AppendLastErrorText("ICO directory truncated. ");
        return false;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const hs::IcoDirectoryEntry& e = entries[i];
        directory[i] = {e.width, e.height, e.colorCount, e.reserved, e.planes, e.bitCount, e.bytesInRes, e.imageOffset};
    }
    m_entries = directory.data();

    const LONG index = m_info.frame;
    if (index < 0 || index >= LONG(m_dirHeader.count)) {
        if (!keepEntries) m_entries = nullptr;
        return false;
    }
    const PxIconDirEntry entry = m_entries[index];
    m_entries = nullptr;

    // The offset counts from the start of the directory; PxFile seeks take 32 bits.
    const uint64_t at = uint64_t(start) + entry.imageOffset;
    BYTE header[40];
    if (at > 0x7FFFFFFF || !file->Seek(int32_t(at), SEEK_SET) || file->Read(header, 1, 40) != 40) {
        AppendLastErrorText("ICO image beyond the end of the file. ");
        return false;
    }
    if (std::memcmp(header, kPngSignature, 4) == 0) {
        AppendLastErrorText("ICO image stored as PNG is not supported. ");
        return false;
    }
    const DWORD bits = DWORD(header[14] | (header[15] << 8));
    const DWORD width = entry.width, height = entry.height;
    if (!Create(width, height, bits, IMAGE_TYPE_ICO)) return false;

    if (GetNumColors()) {
        RGBQUAD palette[256];
        const DWORD stored = StoredPaletteEntries(file, header, entry.colorCount, at + entry.bytesInRes);
        if (file->Read(palette, 4, stored) != stored) {
            AppendLastErrorText("ICO palette truncated. ");
            return false;
        }
        SetPalette(palette, stored);
    }

    if (bits <= 24) {
        DWORD size = GetHeader().biSizeImage;
        if (size && file->Read(GetBits(0), 1, size) != size) {
            AppendLastErrorText("ICO pixel data truncated. ");
            return false;
        }
    } else {
        // 32-bit rows (width x 4 bytes, already a multiple of 4) become 24-bit rows at
        // this image's stride; the alpha byte is dropped.
        std::vector<BYTE> row(size_t(width) * 4);
        for (DWORD y = 0; y < height; ++y) {
            if (width && file->Read(row.data(), 1, row.size()) != row.size()) {
                AppendLastErrorText("ICO pixel data truncated. ");
                return false;
            }
            if (width) DropAlpha(row.data(), GetBits(y), width);
        }
    }

    const DWORD maskStride = (width + 31) / 32 * 4;
    std::vector<BYTE> mask(size_t(maskStride) * height);
    if (!mask.empty() && file->Read(mask.data(), 1, mask.size()) == mask.size())
        ApplyMask(mask.data(), maskStride, bits);
    return true;
}

void PxImageICO::ApplyMask(const BYTE* mask, DWORD maskStride, DWORD bits) {
    const DWORD width = GetWidth(), height = GetHeight();
    const size_t total = size_t(maskStride) * height;
    // Rows are walked through GetBits, so each row pointer is checked once; x stays
    // below the width this image was created with, which its rows hold.
    auto maskRow = [&](DWORD y) { return mask + size_t(y) * maskStride; };

    bool allSet = true;
    for (size_t i = 0; i < total && allSet; ++i) allSet = mask[i] == 0xFF;
    if (allSet) {
        m_info.transIndex = 0;
        Negative();
        return;
    }
    if (bits > 24) return;
    if (bits == 24) {
        bool have = false, same = true;
        RGBQUAD first = {0, 0, 0, 0};
        for (DWORD y = 0; y < height && same; ++y) {
            const BYTE* row = GetBits(y);
            if (!row) break;
            same = VisitTransparent(maskRow(y), width, [&](DWORD x) {
                const BYTE* pixel = row + 3 * size_t(x);
                RGBQUAD c = {pixel[0], pixel[1], pixel[2], 0};
                if (!have) {
                    first = c;
                    have = true;
                    return true;
                }
                return c.rgbRed == first.rgbRed && c.rgbGreen == first.rgbGreen && c.rgbBlue == first.rgbBlue;
            });
        }
        if (have && same) {
            m_info.transIndex = 0;
            SetTransColor(first);
        }
        return;
    }
    if (bits > 8) return;  // depths between 8 and 24 bits get no transparency
    DWORD colors = GetNumColors();
    if (colors == 0) return;  // no palette: no index to spare
    // With a palette, Create made a 1-, 4- or 8-bit image.
    const WORD depth = GetHeader().biBitCount;
    bool used[256] = {false};
    for (DWORD y = 0; y < height; ++y) {
        const BYTE* row = GetBits(y);
        if (!row) continue;
        if (depth == 8) {
            for (DWORD x = 0; x < width; ++x) used[row[x]] = true;
        } else {
            for (DWORD x = 0; x < width; ++x) used[IndexInRow(row, x, depth)] = true;
        }
    }
    DWORD spare = colors;
    for (DWORD i = 0; i < colors && i < 256; ++i)
        if (!used[i]) {
            spare = i;
            break;
        }
    if (spare >= colors) return;  // every index is in use: no transparency
    bool wrote = false;
    for (DWORD y = 0; y < height; ++y) {
        BYTE* row = GetBits(y);
        if (!row) continue;
        VisitTransparent(maskRow(y), width, [&](DWORD x) {
            SetIndexInRow(row, x, depth, BYTE(spare));
            wrote = true;
            return true;
        });
    }
    if (wrote) m_info.transIndex = LONG(spare);
}
