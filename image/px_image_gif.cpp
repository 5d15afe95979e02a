// GIF decoder (GIF89a, "Graphics Interchange Format", version 89a; GIF87a
// files are read by the same rules).
//
// Nothing in the file is trusted: the minimum code size is checked before any
// table is touched, which keeps every code below 4096; chains through the
// tables are bounded by the stack; rows are written only inside the image;
// frame sizes go through Create, which refuses blocks beyond its memory bound.
#include "image/px_image_gif.h"

#include <endian.h>

#include <cassert>
#include <cstring>
#include <new>
#include <vector>

#include "image/px_file.h"

namespace {

constexpr DWORD kCodeMask[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
                                 0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

constexpr int kBadCodeSize = -20;
constexpr int kOutOfMemory = -10;

DWORD Le16(const BYTE* p) { return DWORD(p[0]) | (DWORD(p[1]) << 8); }

bool ReadOne(PxFile* file, BYTE& b) { return file->Read(&b, 1, 1) == 1; }

// Colour table of 2^(s+1) entries kept as three columns, as SetPalette takes them.
struct ColorTable {
    BYTE red[256];
    BYTE green[256];
    BYTE blue[256];
    bool present = false;
    DWORD size = 0;

    bool Read(PxFile* file, DWORD entries) {
        BYTE rgb[768];
        if (file->Read(rgb, 1, 3 * entries) != 3 * entries) return false;
        for (DWORD i = 0; i < entries; ++i) {
            red[i] = rgb[3 * i];
            green[i] = rgb[3 * i + 1];
            blue[i] = rgb[3 * i + 2];
        }
        present = true;
        size = entries;
        return true;
    }
};

DWORD BitsForColors(DWORD n) { return n <= 2 ? 1 : n <= 16 ? 4 : 8; }

bool FitsScreen(const BYTE* descriptor, DWORD screenWidth, DWORD screenHeight) {
    DWORD left = Le16(descriptor), top = Le16(descriptor + 2);
    DWORD width = Le16(descriptor + 4), height = Le16(descriptor + 6);
    return left + width <= screenWidth && top + height <= screenHeight;
}

void WriteBgr(BYTE* pixel, const RGBQUAD& color) {
    pixel[0] = color.rgbBlue;
    pixel[1] = color.rgbGreen;
    pixel[2] = color.rgbRed;
}

// Index of pixel x in a row of 1, 4 or 8 bits per pixel, most significant bits first.
BYTE IndexInRow(const BYTE* row, DWORD x, WORD bits) {
    switch (bits) {
        case 8:
            return row[x];
        case 4:
            return BYTE((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F);
        default:
            return BYTE((row[x >> 3] >> (7 - (x & 7))) & 0x01);
    }
}

// Paints a decoded frame onto the 24-bit canvas at (left, top), a row at a time,
// and marks its pixels painted. Transparent pixels are painted like all others.
// The caller only gets here for frames FitsScreen accepted, so the frame's rectangle
// lies inside the canvas and only the row pointers themselves are checked.
void PaintOnCanvas(const PxImage& frame, PxImage& canvas, DWORD left, DWORD top, std::vector<BYTE>& painted) {
    const BITMAPINFOHEADER& f = frame.GetHeader();
    const DWORD width = DWORD(f.biWidth), height = DWORD(f.biHeight);
    const DWORD screenWidth = DWORD(canvas.GetHeader().biWidth);
    const DWORD screenHeight = DWORD(canvas.GetHeader().biHeight);
    // Create gives a paletted frame 2^bits zeroed entries, so every index a row can hold
    // has an entry; a frame without one paints black, as its pixel colours read.
    const RGBQUAD* palette = frame.GetPalette();
    const bool paletted = palette && f.biClrUsed >= (1u << f.biBitCount) && f.biBitCount <= 8;
    const RGBQUAD black = {0, 0, 0, 0};
    for (DWORD y = 0; y < height; ++y) {
        const DWORD canvasRow = screenHeight - 1 - (top + y);
        const BYTE* source = frame.GetBits(height - 1 - y);
        BYTE* target = canvas.GetBits(canvasRow);
        if (!source || !target) continue;
        target += 3 * size_t(left);
        for (DWORD x = 0; x < width; ++x)
            WriteBgr(target + 3 * size_t(x), paletted ? palette[IndexInRow(source, x, f.biBitCount)] : black);
        std::memset(painted.data() + size_t(canvasRow) * screenWidth + left, 1, width);
    }
}

}  // namespace

PxImageGIF::PxImageGIF() : PxImage(IMAGE_TYPE_GIF) {
    std::memset(m_graphicControl, 0, sizeof m_graphicControl);
    m_interlaced = m_nextRow = m_frameHeight = m_pass = 0;
    m_rowStep = 8;
    m_readIndex = kReadAhead + 1;
    m_readCount = 0;
    std::memset(m_readBuffer, 0, sizeof m_readBuffer);
    m_codeSize = m_clearCode = m_endCode = m_firstFree = m_codeLimit = m_nextFree = 0;
    m_blockLeft = m_bitsLeft = 0;
    m_currentByte = 0;
    std::memset(m_block, 0, sizeof m_block);
    m_blockPos = 0;
    std::memset(m_stack, 0, sizeof m_stack);
    std::memset(m_suffix, 0, sizeof m_suffix);
    std::memset(m_prefix, 0, sizeof m_prefix);
    m_comment[0] = '\0';
    m_loops = 0;
    m_disposal = 0;
}

PxImageGIF::PxImageGIF(const PxImageGIF& src) : PxImage(src) { CopyOwnFields(src); }

PxImageGIF& PxImageGIF::operator=(const PxImageGIF& src) {
    if (this != &src) {
        PxImage::operator=(src);
        CopyOwnFields(src);
    }
    return *this;
}

PxImageGIF::~PxImageGIF() = default;

void PxImageGIF::CopyOwnFields(const PxImageGIF& src) {
    std::memcpy(m_graphicControl, src.m_graphicControl, sizeof m_graphicControl);
    m_interlaced = src.m_interlaced;
    m_nextRow = src.m_nextRow;
    m_rowStep = src.m_rowStep;
    m_frameHeight = src.m_frameHeight;
    m_pass = src.m_pass;
    m_readIndex = src.m_readIndex;
    m_readCount = src.m_readCount;
    std::memcpy(m_readBuffer, src.m_readBuffer, sizeof m_readBuffer);
    m_codeSize = src.m_codeSize;
    m_clearCode = src.m_clearCode;
    m_endCode = src.m_endCode;
    m_firstFree = src.m_firstFree;
    m_codeLimit = src.m_codeLimit;
    m_nextFree = src.m_nextFree;
    m_blockLeft = src.m_blockLeft;
    m_bitsLeft = src.m_bitsLeft;
    m_currentByte = src.m_currentByte;
    std::memcpy(m_block, src.m_block, sizeof m_block);
    m_blockPos = src.m_blockPos;
    std::memcpy(m_stack, src.m_stack, sizeof m_stack);
    std::memcpy(m_suffix, src.m_suffix, sizeof m_suffix);
    std::memcpy(m_prefix, src.m_prefix, sizeof m_prefix);
    std::memcpy(m_comment, src.m_comment, sizeof m_comment);
    m_loops = src.m_loops;
    m_disposal = src.m_disposal;
}

bool PxImageGIF::Decode(FILE* fp) {
    PxIOFile file(fp);
    return Decode(&file);
}

// ------------------------------------------------------------------ Decode

bool PxImageGIF::Decode(PxFile* file) {
    if (!file) return false;
    BYTE screen[13];
    if (file->Read(screen, 1, 13) != 13 || std::memcmp(screen, "GIF8", 4) != 0) return false;
    const DWORD screenWidth = Le16(screen + 6), screenHeight = Le16(screen + 8);
    const BYTE screenFlags = screen[10];
    const DWORD globalSize = 2u << (screenFlags & 7);

    ColorTable table;
    table.size = globalSize;
    int trueColorVote = 0;
    if (screenFlags & 0x80) {
        if (!table.Read(file, globalSize)) return false;
    } else {
        trueColorVote = 1;
    }

    CountedFrame counted;
    m_info.numFrames = CountFrames(file, screenWidth, screenHeight, globalSize, counted);
    if (m_info.numFrames == 0) AppendLastErrorText("No frames found. ");
    // Every failure before this loop makes an image of its own shows the count's
    // last frame, so its pixels are decoded on the way out.
    auto fail = [&](PxImage* canvasToDrop) {
        delete canvasToDrop;
        FinishCountedFrame(file, counted);
        return false;
    };
    if (m_info.frame < 0 || m_info.frame >= m_info.numFrames) return fail(nullptr);

    PxImage* canvas = nullptr;
    std::vector<BYTE> painted;  // canvas pixels some frame has painted
    LONG handled = 0;           // images decoded by this loop, skipped ones not counted
    bool reachedFrame = false;
    bool keepGoing = true;
    while (keepGoing) {
        BYTE introducer;
        if (!ReadOne(file, introducer)) break;
        if (m_info.escape > 0) return fail(canvas);
        if (introducer == '!') {
            keepGoing = DecodeExtension(file);
            continue;
        }
        if (introducer != ',') {
            FormatLastError(introducer == ';' ? "%sSEMI %d" : "%sDEF %d", GetLastError(), 1);
            return fail(canvas);
        }

        BYTE descriptor[9];
        if (file->Read(descriptor, 1, 9) != 9) break;
        const DWORD left = Le16(descriptor), top = Le16(descriptor + 2);
        const DWORD width = Le16(descriptor + 4), height = Le16(descriptor + 6);
        if (m_info.escape == -1) {
            // Dimensions only. The block the frame count left is dropped rather than kept
            // under a header of other dimensions, which would let row access run past it.
            delete canvas;
            Destroy();
            counted.pending = false;
            std::memset(&m_header, 0, sizeof m_header);
            m_header.biSize = sizeof(BITMAPINFOHEADER);
            m_header.biWidth = LONG(width);
            m_header.biHeight = LONG(height);
            m_effWidth = 0;
            return true;
        }
        // A frame that does not fit on the screen is passed over whole (its colour table
        // and data too), so the blocks after it are read from their real start.
        if (!FitsScreen(descriptor, screenWidth, screenHeight)) {
            if (!SkipImage(file, descriptor)) break;
            continue;
        }
        if (handled == 0 && width != screenWidth && height != screenHeight) ++trueColorVote;
        if (descriptor[8] & 0x80) {
            if (!table.Read(file, 2u << (descriptor[8] & 7))) break;
        }
        const DWORD n = table.size;
        counted.pending = false;  // Create replaces the count's frame, whatever it returns
        if (!Create(width, height, BitsForColors(n), IMAGE_TYPE_GIF)) {
            delete canvas;
            return false;
        }
        // Rows a damaged stream never reaches show index 0, not old heap contents.
        if (GetBits(0)) std::memset(GetBits(0), 0, GetHeader().biSizeImage);
        if (table.present) {
            if (m_info.transIndex != -1) {
                for (DWORD i = n; i < 256; ++i) table.red[i] = table.green[i] = table.blue[i] = 255;
                SetPalette(256, table.red, table.green, table.blue);
            } else {
                SetPalette(n, table.red, table.green, table.blue);
            }
        }
        ResetRows(descriptor);
        // A damaged stream leaves the rows decoded so far; a stream that cannot be
        // decoded at all (bad code size, no line buffer) leaves nothing to show.
        int status = RunDataDecoder(file, LONG(width));
        if (status == kBadCodeSize || status == kOutOfMemory) {
            delete canvas;
            return false;
        }
        if (m_info.escape != 0) {
            delete canvas;
            return false;
        }

        if (trueColorVote >= 2) {
            m_info.frame = m_info.numFrames - 1;
            if (!canvas) {
                canvas = new (std::nothrow) PxImage(IMAGE_TYPE_GIF);
                if (!canvas || !canvas->Create(screenWidth, screenHeight, 24, IMAGE_TYPE_GIF)) {
                    if (canvas) SetLastErrorText(canvas->GetLastError());
                    delete canvas;
                    return false;
                }
                painted.assign(size_t(screenWidth) * screenHeight, 0);
            }
            PaintOnCanvas(*this, *canvas, left, top, painted);
        }
        if (m_info.frame == handled) {
            reachedFrame = true;
            break;
        }
        ++handled;
    }

    if (canvas) {
        // The canvas starts fully transparent: what no frame painted gets a colour
        // that is then the canvas's transparent colour. With a transparent index the
        // frames' own transparent colour serves; otherwise one that no painted pixel has.
        RGBQUAD key = {0, 0, 0, 0};
        if (m_graphicControl[0] & 1) {
            key = GetPaletteColor(m_info.transIndex < 0 ? 0 : DWORD(m_info.transIndex));
            key.rgbReserved = 0;
        } else {
            // One bit per 24-bit colour (2 MiB), whatever the number of frames and palettes.
            std::vector<BYTE> used(size_t(1) << 21, 0);
            auto bit = [](RGBQUAD c) { return DWORD(c.rgbRed) | (DWORD(c.rgbGreen) << 8) | (DWORD(c.rgbBlue) << 16); };
            for (DWORD y = 0; y < screenHeight; ++y) {
                const BYTE* row = canvas->GetBits(y);
                const BYTE* rowPainted = painted.data() + size_t(y) * screenWidth;
                for (DWORD x = 0; x < screenWidth; ++x)
                    if (rowPainted[x]) {
                        const BYTE* pixel = row + 3 * size_t(x);
                        DWORD v = bit(RGBQUAD{pixel[0], pixel[1], pixel[2], 0});
                        used[v >> 3] = BYTE(used[v >> 3] | (1u << (v & 7)));
                    }
            }
            DWORD candidate = 0xFF00FF;  // magenta first: rarely part of a picture
            for (DWORD tries = 0; tries < (1u << 24) && (used[candidate >> 3] >> (candidate & 7)) & 1; ++tries)
                candidate = (candidate + 1) & 0xFFFFFF;
            key = RGBQUAD{BYTE(candidate >> 16), BYTE(candidate >> 8), BYTE(candidate), 0};
        }
        for (DWORD y = 0; y < screenHeight; ++y) {
            BYTE* row = canvas->GetBits(y);
            const BYTE* rowPainted = painted.data() + size_t(y) * screenWidth;
            for (DWORD x = 0; x < screenWidth; ++x)
                if (!rowPainted[x]) WriteBgr(row + 3 * size_t(x), key);
        }
        // Transfer hands over the canvas's information block too; this image's own
        // (frame count, delay, error text) is what callers read, so it is kept.
        PxImageInfo info = m_info;
        Transfer(*canvas);
        delete canvas;
        m_info = info;
        m_info.transIndex = 0;
        SetTransColor(key);
        return true;
    }
    if (!reachedFrame) {
        // The stream ended (or an extension broke off) before the frame asked for.
        FormatLastError("%sEOF %d", GetLastError(), int(m_info.frame));
        return fail(nullptr);
    }
    return true;
}

// Passes over an image that is not decoded: its local colour table, its
// minimum code size and its data sub-blocks.
bool PxImageGIF::SkipImage(PxFile* file, const BYTE* descriptor) {
    if (descriptor[8] & 0x80) {
        DWORD bytes = 3 * (2u << (descriptor[8] & 7));
        if (!file->Seek(int32_t(bytes), SEEK_CUR)) return false;
    }
    BYTE codeSize;
    if (!ReadOne(file, codeSize)) return false;
    for (;;) {
        BYTE length;
        if (!ReadOne(file, length)) return false;
        if (length == 0) return true;
        if (!file->Seek(length, SEEK_CUR)) return false;
    }
}

LONG PxImageGIF::CountFrames(PxFile* file, DWORD screenWidth, DWORD screenHeight, DWORD globalSize,
                              CountedFrame& last) {
    const long start = file->Tell();
    LONG count = 0;
    long lastFrame = -1;  // stream position of the last counted frame's descriptor
    for (;;) {
        BYTE b;
        if (!ReadOne(file, b) || b == ';') break;
        if (b == '!') {
            DecodeExtension(file);
        } else if (b == ',') {
            const long at = file->Tell();
            BYTE descriptor[9];
            if (file->Read(descriptor, 1, 9) != 9) break;
            // Frames off the screen are passed over here as in the decode loop, so that
            // frame numbers mean the same in both.
            if (!FitsScreen(descriptor, screenWidth, screenHeight)) {
                if (!SkipImage(file, descriptor)) break;
                continue;
            }
            ++count;
            lastFrame = at;
            // Only the last frame's pixels outlast the count, so every frame is passed
            // over by its sub-blocks here; the last one is prepared below.
            if (!SkipImage(file, descriptor)) break;
        }
    }
    if (lastFrame >= 0) PrepareCountedFrame(file, globalSize, lastFrame, last);
    file->Seek(int32_t(start), SEEK_SET);
    return count;
}

// Leaves the image as decoding the last counted frame would, except for its
// pixels: the block at the frame's size (or Create's failure text), the data
// decoder's texts for a stream it cannot start on, and the row state.
void PxImageGIF::PrepareCountedFrame(PxFile* file, DWORD globalSize, long descriptorAt, CountedFrame& last) {
    BYTE* descriptor = last.descriptor;
    if (!file->Seek(int32_t(descriptorAt), SEEK_SET) || file->Read(descriptor, 1, 9) != 9) return;
    DWORD n = globalSize;
    if (descriptor[8] & 0x80) {
        ColorTable local;
        n = 2u << (descriptor[8] & 7);
        if (!local.Read(file, n)) return;
    }
    const LONG width = LONG(Le16(descriptor + 4));
    // With a block there are pixels to settle later, even when the data turns
    // out to be unreadable (they are then all index 0).
    last.pending = Create(DWORD(width), Le16(descriptor + 6), BitsForColors(n), IMAGE_TYPE_GIF) && GetBits(0);
    ResetRows(descriptor);
    last.dataStart = file->Tell();
    // The texts the data decoder would add: it stops at once on a bad minimum
    // code size or when its line buffer cannot be had.
    BYTE size;
    if (!ReadOne(file, size)) return;
    if (size < 2 || size > 9) {
        AppendLastErrorText("LZW minimum code size not valid. ");
        return;
    }
    if (width <= 0) return;
    try {
        std::vector<BYTE> line(size_t(width) + 1);
    } catch (...) {
        AppendLastErrorText("LZW line buffer not allocated. ");
    }
}

// Decodes the count's last frame into the image the count made for it, and
// puts the stream back where it was.
void PxImageGIF::FinishCountedFrame(PxFile* file, CountedFrame& last) {
    if (!last.pending) return;
    last.pending = false;
    // Rows a damaged stream never reaches show index 0, not old heap contents.
    std::memset(GetBits(0), 0, GetHeader().biSizeImage);
    ResetRows(last.descriptor);
    const long here = file->Tell();
    if (here < 0 || last.dataStart < 0 || !file->Seek(int32_t(last.dataStart), SEEK_SET)) return;
    RunDataDecoder(file, LONG(Le16(last.descriptor + 4)), false);  // its texts were added by the count
    file->Seek(int32_t(here), SEEK_SET);
}

// --------------------------------------------------------------- extensions

bool PxImageGIF::DecodeExtension(PxFile* file) {
    if (!file) {
        SetLastErrorText("DecodeExtension: fp is NULL");
        return false;
    }
    BYTE label;
    if (!ReadOne(file, label)) return false;
    bool ok = true;
    if (label == 0xF9) {
        BYTE blockSize;
        ok = ReadOne(file, blockSize) && file->Read(m_graphicControl, 1, 4) == 4;
        if (ok) {
            if (m_graphicControl[0] & 1) m_info.transIndex = m_graphicControl[3];
            m_info.frameDelay = Le16(m_graphicControl + 1);
            m_disposal = (m_graphicControl[0] >> 2) & 7;
        }
    } else if (label == 0xFE) {
        BYTE length;
        ok = ReadOne(file, length);
        // An empty comment is just the block terminator: nothing further to skip.
        if (ok && length == 0) {
            m_comment[0] = '\0';
            return true;
        }
        ok = ok && file->Read(m_comment, 1, length) == length;
        m_comment[ok ? length : 0] = '\0';
    } else if (label == 0xFF) {
        BYTE length, identifier[11];
        ok = ReadOne(file, length) && length == 11 && file->Read(identifier, 1, 11) == 11;
        BYTE dataLength = 0;
        ok = ok && ReadOne(file, dataLength);
        if (ok && dataLength == 0) return true;  // that was the terminator
        if (ok) {
            BYTE data[255];
            ok = file->Read(data, 1, dataLength) == dataLength;
            if (ok && dataLength > 2) m_loops = LONG(Le16(data + 1));
        }
    }
    if (!ok) return false;
    for (;;) {
        BYTE length;
        if (!ReadOne(file, length) || length == 0) break;
        if (!file->Seek(length, SEEK_CUR)) break;
    }
    return true;
}

// ------------------------------------------------------------- data decoder

void PxImageGIF::ResetRows(const BYTE* descriptor) {
    m_nextRow = 0;
    m_pass = 0;
    m_rowStep = 8;
    m_interlaced = (descriptor[8] & 0x40) ? 1 : 0;
    m_frameHeight = LONG(Le16(descriptor + 6));
    m_readIndex = kReadAhead + 1;
    m_readCount = 0;
}

int PxImageGIF::RunDataDecoder(PxFile* file, LONG lineWidth, bool reportErrors) {
    int status = DecodeData(file, lineWidth);
    if (!reportErrors) {
        // nothing to add
    } else if (status == kBadCodeSize) AppendLastErrorText("LZW minimum code size not valid. ");
    else if (status == kOutOfMemory) AppendLastErrorText("LZW line buffer not allocated. ");
    SkipRestOfData(file, status);
    // Give back what was read ahead and not used.
    if (m_readIndex < m_readCount) file->Seek(int32_t(m_readIndex - m_readCount), SEEK_CUR);
    return status;
}

// The data may go on after the end code (the rest of its sub-block, or more
// sub-blocks); everything up to the empty sub-block belongs to this image.
void PxImageGIF::SkipRestOfData(PxFile* file, int status) {
    if (m_blockLeft < 0 && status != kBadCodeSize) return;  // the empty sub-block was met
    for (;;) {
        int length = ReadByte(file);
        if (length <= 0) return;
        for (int i = 0; i < length; ++i)
            if (ReadByte(file) < 0) return;
    }
}

int PxImageGIF::ReadByte(PxFile* file) {
    if (m_readIndex >= kReadAhead) {
        m_readCount = LONG(file->Read(m_readBuffer, 1, kReadAhead));
        if (m_readCount < kReadAhead) m_readBuffer[m_readCount] = 0xFF;
        m_readIndex = 0;
    }
    if (m_readIndex >= m_readCount) return -1;
    return m_readBuffer[m_readIndex++];
}

// Reads the next sub-block whole into m_block: its length (> 0), 0 for the
// empty sub-block that ends the data (m_blockLeft then negative), or the
// byte reader's negative status, also when the sub-block is cut short.
int PxImageGIF::LoadSubBlock(PxFile* file) {
    const int length = ReadByte(file);
    if (length < 0) return length;
    if (length == 0) {
        m_blockLeft = -1;
        return 0;
    }
    if (m_readIndex >= 0 && m_readIndex <= m_readCount && m_readCount - m_readIndex >= length) {
        std::memcpy(m_block, m_readBuffer + m_readIndex, size_t(length));
        m_readIndex += length;
    } else {
        // Across the end of the read-ahead, byte by byte.
        for (int i = 0; i < length; ++i) {
            const int b = ReadByte(file);
            if (b < 0) return b;
            m_block[i] = BYTE(b);
        }
    }
    m_blockLeft = SHORT(length);
    m_blockPos = 0;
    return length;
}

int PxImageGIF::DecodeData(PxFile* file, LONG lineWidth) {
    m_blockLeft = 0;
    m_bitsLeft = 0;
    const int size = ReadByte(file);
    if (size < 0) return size;
    // Checked here, before anything else: with at most 9 bits the clear code is
    // at most 512 and the code size never passes 12, so every code that the
    // masks below produce is a valid index of the 4096-entry tables.
    if (size < 2 || size > 9) return kBadCodeSize;
    if (lineWidth <= 0) return 0;  // a frame without columns has no pixels to place

    const int clearCode = 1 << size;
    const int endCode = clearCode + 1;
    const int firstFree = clearCode + 2;
    int codeSize = size + 1;
    int codeLimit = 1 << (size + 1);
    int nextFree = firstFree;
    std::memset(m_stack, 0, sizeof m_stack);
    std::memset(m_suffix, 0, sizeof m_suffix);
    std::memset(m_prefix, 0, sizeof m_prefix);

    std::vector<BYTE> line;
    try {
        line.resize(size_t(lineWidth) + 1);
    } catch (...) {
        return kOutOfMemory;
    }

    // The hot state lives in locals: the tables and the line are byte arrays,
    // and a store into one of them would otherwise make the compiler reload
    // every member after it.
    // String length of each code, so that a string can be written straight into
    // the line back to front. Exact while no code beyond the next free one has
    // come since the last clear (`damaged` false): every entry then chains only
    // through entries defined after that clear, which nothing changes before
    // the next one. Damaged streams take the stack below instead.
    uint16_t length[kMaxCodes] = {};
    for (int i = 0; i < firstFree; ++i) length[i] = 1;
    bool damaged = false;

    BYTE* const out = line.data();
    BYTE* const stack = m_stack;
    BYTE* const stackEnd = m_stack + kMaxCodes;
    BYTE* const suffix = m_suffix;
    SHORT* const prefix = m_prefix;
    LONG filled = 0;
    int oldCode = 0, firstChar = 0;

    // Bits not yet used, lowest first: the bytes of the sub-block in m_block
    // are taken in eight at a time while they last. The next sub-block is read
    // only when a code needs its bits, so a damaged or cut sub-block after the
    // end code is never touched here.
    uint64_t bits = 0;
    int bitCount = 0;
    const BYTE* in = m_block;
    const BYTE* inEnd = m_block;
    enum { kEnd = -1000 };  // below every reader status
    // A code of codeSize bits, kEnd at the empty sub-block, or the reader's
    // negative status.
    auto nextCode = [&]() -> int {
        while (bitCount < codeSize) {
            if (inEnd - in >= 8) {
                uint64_t word;
                std::memcpy(&word, in, 8);
                word = le64toh(word);
                bits |= word << bitCount;
                in += (63 - bitCount) >> 3;  // whole bytes that fit above the pending bits
                bitCount |= 56;              // bitCount < 16 here: the same as adding them
            } else if (in < inEnd) {
                bits |= uint64_t(*in++) << bitCount;
                bitCount += 8;
            } else {
                const int length = LoadSubBlock(file);
                if (length < 0) return length;
                if (length == 0) return kEnd;
                in = m_block;
                inEnd = m_block + length;
            }
        }
        const int code = int(bits & kCodeMask[codeSize]);
        bits >>= codeSize;
        bitCount -= codeSize;
        return code;
    };
    // Defines the next free code as the previous code's string plus `root`
    // (the first character of the string just decoded, `code`), and widens the
    // code size once the table reaches its limit.
    auto DefineCode = [&](int root, int code) {
        if (nextFree < codeLimit) {
            firstChar = root;
            suffix[nextFree] = BYTE(root);
            prefix[nextFree] = SHORT(oldCode);
            length[nextFree] = uint16_t(length[oldCode] + 1);
            ++nextFree;
            oldCode = code;
        }
        if (nextFree >= codeLimit && codeSize < 12) {
            codeLimit <<= 1;
            ++codeSize;
        }
    };
    auto flushLine = [&]() -> int {
        const int status = OutputLine(out, filled);
        filled = 0;
        return status;
    };

    for (;;) {
        int c = nextCode();
        if (c == kEnd || c == endCode) break;
        if (c < 0) return 0;
        if (c == clearCode) {
            codeSize = size + 1;
            nextFree = firstFree;
            codeLimit = 1 << (size + 1);
            damaged = false;
            do {
                c = nextCode();
            } while (c == clearCode);
            if (c == kEnd || c == endCode) break;
            if (c < 0) return 0;
            if (c >= nextFree) c = 0;
            oldCode = firstChar = c;
            out[filled++] = BYTE(c);
            if (filled == lineWidth) {
                const int status = flushLine();
                if (status < 0) return status;
            }
            continue;
        }
        // c < 4096 (12-bit mask); nextFree <= codeLimit <= 4096, and entries
        // are stored only below codeLimit, so each table index is in range.
        if (c < clearCode) {
            // A root: one pixel, by far the most common code in busy pictures.
            DefineCode(c, c);
            out[filled++] = BYTE(c);
            if (filled == lineWidth) {
                const int status = flushLine();
                if (status < 0) return status;
            }
            continue;
        }
        if (c > nextFree) damaged = true;
        if (!damaged) {
            // c <= nextFree: c itself, or the code being defined right now, which is
            // oldCode's string and one more character.
            const bool defining = c == nextFree;
            const LONG n = defining ? length[oldCode] + 1 : length[c];
            if (n >= (defining ? 2 : 1) && n <= lineWidth - filled) {
                // Exactly n writes, inside [filled, filled + n) of the line
                // whatever the tables hold; the lengths being exact is what
                // makes the last one land on the root.
                BYTE* dst = out + filled + n;
                int code = c;
                LONG left = n;
                if (defining) {
                    *--dst = BYTE(firstChar);
                    code = oldCode;
                    --left;
                }
                for (; left > 1; --left) {
                    *--dst = suffix[code];
                    code = prefix[code];
                }
                assert(code < firstFree && dst == out + filled + 1);
                *--dst = BYTE(code);
                filled += n;
                DefineCode(code, c);
                if (filled == lineWidth) {
                    const int status = flushLine();
                    if (status < 0) return status;
                }
                continue;
            }
        }
        BYTE* top = stack;
        int code = c;
        if (code >= nextFree) {
            // The code being defined right now (or, damaged, one beyond it): its
            // string is the previous one plus that string's first character.
            code = oldCode;
            *top++ = BYTE(firstChar);
        }
        // Prefixes are earlier codes, all below 4096. Damaged tables can chain
        // back into themselves; no real chain is longer than the stack.
        while (code >= firstFree) {
            if (top == stackEnd) return 0;
            *top++ = suffix[code];
            code = prefix[code];
        }
        if (top == stackEnd) return 0;
        *top++ = BYTE(code);
        DefineCode(code, c);
        // The stack holds the string last character first: copy it out reversed,
        // a line at a time.
        while (top > stack) {
            LONG n = LONG(top - stack);
            if (n > lineWidth - filled) n = lineWidth - filled;
            BYTE* dst = out + filled;
            for (LONG i = 0; i < n; ++i) dst[i] = *--top;
            filled += n;
            if (filled == lineWidth) {
                const int status = flushLine();
                if (status < 0) return status;
            }
        }
    }
    if (filled > 0) return OutputLine(out, filled);
    return 0;
}

int PxImageGIF::OutputLine(BYTE* pixels, LONG length) {
    const WORD bpp = GetBpp();
    LONG bytes = length;
    if (bpp == 4) {
        for (LONG i = 0; i < length; i += 2) {
            BYTE high = BYTE(pixels[i] << 4);
            BYTE low = i + 1 < length ? BYTE(pixels[i + 1] & 0x0F) : 0;
            pixels[i / 2] = BYTE(high | low);
        }
        bytes = (length + 1) / 2;
    } else if (bpp == 1) {
        for (LONG i = 0; i < length; i += 8) {
            BYTE packed = 0;
            for (LONG j = 0; j < 8 && i + j < length; ++j)
                if (pixels[i + j] & 1) packed = BYTE(packed | (0x80 >> j));
            pixels[i / 8] = packed;
        }
        bytes = (length + 7) / 8;
    }
    if (!GetDIB() || m_nextRow < 0 || m_nextRow >= LONG(GetHeight())) return -1;
    BYTE* row = GetBits(GetHeight() - 1 - DWORD(m_nextRow));
    if (!row) return -1;
    std::memcpy(row, pixels, size_t(bytes < LONG(GetEffWidth()) ? bytes : LONG(GetEffWidth())));
    if (!m_interlaced) {
        ++m_nextRow;
        return 0;
    }
    // Interlaced rows come in four passes: every 8th row from 0, every 8th from 4,
    // every 4th from 2, every 2nd from 1; passes with no rows in a short frame are skipped.
    m_nextRow += m_rowStep;
    while (m_nextRow >= m_frameHeight) {
        ++m_pass;
        if (m_pass > 3) {
            m_nextRow = m_frameHeight;  // every row has been written
            break;
        }
        if (m_pass > 1) m_rowStep = m_rowStep / 2;
        m_nextRow = m_rowStep / 2;
    }
    return 0;
}
