// GIF decoder of the image library (GIF89a, "Graphics Interchange Format",
// version 89a; GIF87a files are read by the same rules).
//
// Nothing in the file is trusted: the minimum code size is checked before any
// table is touched, which keeps every code below 4096; chains through the
// tables are bounded by the stack; rows are written only inside the image;
// frame sizes go through Create, which refuses blocks beyond its memory bound.
//
// Policies, and why:
// - Minimum code size 2..9. Encoders write at most 8; 9 is taken because the
//   tables still hold every code it can produce (clear code 512, code size at
//   most 12), so being lenient there costs no safety. Anything else leaves
//   the frame empty with "LZW minimum code size not valid.".
// - A frame whose rectangle reaches past the logical screen is clipped to the
//   screen: it is decoded whole and only its part on the screen is kept, so
//   the picture keeps the screen's size. Encoders do write frames a row or a
//   column too large, and ImageMagick, Pillow and the browsers show them
//   (clipped, or on a screen grown to hold them); passing such a frame over
//   would leave a one-frame file with "No frames found". A frame that lies
//   wholly off the screen is passed over whole (colour table and data), in
//   the frame count and in the decode loop alike, so that frame numbers mean
//   the same in both.
// - A logical screen of 0 x 0 is taken to be as large as the first frame's
//   rectangle (its offset plus its size), as those viewers show it, rather
//   than a screen that no frame fits on.
// - A damaged stream (a code beyond the next free one, a chain longer than the
//   stack, data that breaks off) keeps the rows decoded so far; rows it never
//   reaches show index 0.
// - Files without a global colour table whose first frame is smaller than the
//   screen both ways are painted frame by frame on a 24-bit canvas of the
//   screen's size; what no frame paints becomes the transparent colour.
//
// The platform has a GIF reader of its own, platform/picture/gif_reader.cpp,
// behind its picture decompressor. It reads only the first frame, from the
// whole file in memory through a bounded reader, and its policies differ: it
// takes minimum code sizes 2..8 only, and a frame past the screen grows the
// screen instead of being clipped. The two serve different callers (this one
// the image library's exported classes, that one the platform's picture
// functions) and are kept apart on purpose.
#include "image/px_image_gif.h"

#include <endian.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "image/packed_rows.h"
#include "image/px_file.h"

namespace {

DWORD Le16(const BYTE* p) { return DWORD(p[0]) | (DWORD(p[1]) << 8); }

bool ReadOne(PxFile* file, BYTE& b) { return file->Read(&b, 1, 1) == 1; }

// See the policies above.
bool MinCodeSizeValid(int size) { return size >= 2 && size <= 9; }

DWORD BitsForColors(DWORD n) { return n <= 2 ? 1 : n <= 16 ? 4 : 8; }

// The part of the frame on the screen (see the policies above): its width and
// height once clipped; false when nothing of it is on the screen.
bool ShownSize(const BYTE* descriptor, DWORD screenWidth, DWORD screenHeight, DWORD& width, DWORD& height) {
    const DWORD left = Le16(descriptor), top = Le16(descriptor + 2);
    width = Le16(descriptor + 4);
    height = Le16(descriptor + 6);
    // An empty frame has nothing to clip and counts where it starts on the screen.
    if (left > screenWidth || top > screenHeight) return false;
    if ((width && left == screenWidth) || (height && top == screenHeight)) return false;
    if (width > screenWidth - left) width = screenWidth - left;
    if (height > screenHeight - top) height = screenHeight - top;
    return true;
}

void WriteBgr(BYTE* pixel, const RGBQUAD& color) {
    pixel[0] = color.rgbBlue;
    pixel[1] = color.rgbGreen;
    pixel[2] = color.rgbRed;
}

// Paints a decoded frame onto the 24-bit canvas at (left, top), a row at a time,
// and marks its pixels painted. Transparent pixels are painted like all others.
// The frame was clipped to the screen (ShownSize), so its rectangle lies inside
// the canvas and only the row pointers themselves are checked.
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
    // The read-ahead, the sub-block and the LZW tables are scratch: every run of
    // the data decoder writes what it reads of them first. Clearing their 33 KB
    // here would cost a small icon's decode about a fifth of its time.
    m_readIndex = kReadAhead + 1;
    m_readCount = 0;
    m_codeSize = m_clearCode = m_endCode = m_firstFree = m_codeLimit = m_nextFree = 0;
    m_blockLeft = m_bitsLeft = 0;
    m_currentByte = 0;
    m_blockPos = 0;
    m_comment[0] = '\0';
    m_loops = 0;
    m_disposal = 0;
}

// Every added field is a number or an array of them: the memberwise copy is the
// whole copy, after PxImage's own.
PxImageGIF::PxImageGIF(const PxImageGIF& src) = default;
PxImageGIF& PxImageGIF::operator=(const PxImageGIF& src) = default;

PxImageGIF::~PxImageGIF() = default;

bool PxImageGIF::Decode(FILE* fp) {
    PxIOFile file(fp);
    return Decode(&file);
}

// ------------------------------------------------------------------ Decode

// Colour table of 2^(s+1) entries, red, green and blue per entry as the file
// has them.
struct PxImageGIF::ColorTable {
    BYTE rgb[3 * 256];
    bool present = false;
    DWORD size = 0;

    bool Read(PxFile* file, DWORD entries) {
        if (file->Read(rgb, 1, 3 * entries) != 3 * entries) return false;
        present = true;
        size = entries;
        return true;
    }
};

// The logical screen descriptor's figures the decoder uses.
struct PxImageGIF::Screen {
    DWORD width = 0;
    DWORD height = 0;
    DWORD globalSize = 0;  // entries of the global table, also when there is none
    bool hasGlobalTable = false;
};

namespace {

// The colour that the canvas's unpainted pixels get: one that no painted pixel has,
// magenta first (rarely part of a picture).
RGBQUAD UnusedColor(const PxImage& canvas, const std::vector<BYTE>& painted) {
    const DWORD width = DWORD(canvas.GetHeader().biWidth), height = DWORD(canvas.GetHeader().biHeight);
    // One bit per 24-bit colour (2 MiB), whatever the number of frames and palettes.
    std::vector<BYTE> used(size_t(1) << 21, 0);
    for (DWORD y = 0; y < height; ++y) {
        const BYTE* row = canvas.GetBits(y);
        const BYTE* rowPainted = painted.data() + size_t(y) * width;
        for (DWORD x = 0; x < width; ++x)
            if (rowPainted[x]) {
                const BYTE* pixel = row + 3 * size_t(x);
                const DWORD v = DWORD(pixel[2]) | (DWORD(pixel[1]) << 8) | (DWORD(pixel[0]) << 16);
                used[v >> 3] = BYTE(used[v >> 3] | (1u << (v & 7)));
            }
    }
    DWORD candidate = 0xFF00FF;
    for (DWORD tries = 0; tries < (1u << 24) && (used[candidate >> 3] >> (candidate & 7)) & 1; ++tries)
        candidate = (candidate + 1) & 0xFFFFFF;
    return RGBQUAD{BYTE(candidate >> 16), BYTE(candidate >> 8), BYTE(candidate), 0};
}

// The rectangle of the first frame (offset plus size), read ahead of the frame
// count and the stream put back: the screen of a file whose own is 0 x 0.
bool FirstFrameExtent(PxFile* file, DWORD& width, DWORD& height) {
    const long start = file->Tell();
    if (start < 0) return false;
    bool found = false;
    for (;;) {
        BYTE b;
        if (!ReadOne(file, b) || b == ';') break;
        if (b == ',') {
            BYTE descriptor[9];
            if (file->Read(descriptor, 1, 9) != 9) break;
            width = Le16(descriptor) + Le16(descriptor + 4);
            height = Le16(descriptor + 2) + Le16(descriptor + 6);
            found = true;
            break;
        }
        // An extension: its label, then sub-blocks up to the empty one.
        if (b != '!' || !ReadOne(file, b)) break;
        BYTE length = 1;
        while (length != 0 && ReadOne(file, length))
            if (length && !file->Seek(length, SEEK_CUR)) break;
        if (length != 0) break;
    }
    file->Seek(int32_t(start), SEEK_SET);
    return found;
}

// A 24-bit canvas of the screen's size and the map of its painted pixels; null
// (the reason in `owner`'s last error) when it cannot be had.
std::unique_ptr<PxImage> MakeCanvas(PxImage& owner, DWORD width, DWORD height, std::vector<BYTE>& painted) {
    std::unique_ptr<PxImage> canvas(new (std::nothrow) PxImage(IMAGE_TYPE_GIF));
    if (!canvas) return nullptr;
    if (!canvas->Create(width, height, 24, IMAGE_TYPE_GIF)) {
        owner.SetLastErrorText(canvas->GetLastError());
        return nullptr;
    }
    painted.assign(size_t(width) * height, 0);
    return canvas;
}

}  // namespace

bool PxImageGIF::Decode(PxFile* file) {
    if (!file) return false;
    BYTE header[13];
    if (file->Read(header, 1, 13) != 13 || std::memcmp(header, "GIF8", 4) != 0) return false;
    Screen screen;
    screen.width = Le16(header + 6);
    screen.height = Le16(header + 8);
    screen.globalSize = 2u << (header[10] & 7);
    screen.hasGlobalTable = (header[10] & 0x80) != 0;

    ColorTable table;
    table.size = screen.globalSize;
    if (screen.hasGlobalTable && !table.Read(file, screen.globalSize)) return false;
    if (screen.width == 0 && screen.height == 0) FirstFrameExtent(file, screen.width, screen.height);

    CountedFrame counted;
    m_info.numFrames = CountFrames(file, screen.width, screen.height, screen.globalSize, counted);
    if (m_info.numFrames == 0) AppendLastErrorText("No frames found. ");
    const bool decoded =
        m_info.frame >= 0 && m_info.frame < m_info.numFrames && DecodeFrames(file, screen, table, counted);
    // A failure shows the count's last frame, so its pixels are decoded on the way
    // out, unless the loop has made an image of its own (then nothing is pending).
    if (!decoded) FinishCountedFrame(file, counted);
    return decoded;
}

bool PxImageGIF::DecodeFrames(PxFile* file, const Screen& screen, ColorTable& table, CountedFrame& counted) {
    std::unique_ptr<PxImage> canvas;  // made by the first frame of the true-colour mode
    std::vector<BYTE> painted;        // canvas pixels some frame has painted
    int trueColorVote = screen.hasGlobalTable ? 0 : 1;
    LONG handled = 0;  // images decoded by this loop, skipped ones not counted
    for (bool keepGoing = true; keepGoing;) {
        BYTE introducer;
        if (!ReadOne(file, introducer)) break;
        if (m_info.escape > 0) return false;
        if (introducer == '!') {
            keepGoing = DecodeExtension(file);
            continue;
        }
        if (introducer != ',') {
            FormatLastError(introducer == ';' ? "%sSEMI %d" : "%sDEF %d", GetLastError(), 1);
            return false;
        }

        BYTE descriptor[9];
        if (file->Read(descriptor, 1, 9) != 9) break;
        // A frame with nothing on the screen is passed over whole (its colour table
        // and data too), so the blocks after it are read from their real start.
        DWORD width, height;
        if (!ShownSize(descriptor, screen.width, screen.height, width, height)) {
            if (!SkipImage(file, descriptor)) break;
            continue;
        }
        if (m_info.escape == -1) {
            KeepDimensionsOnly(width, height);
            counted.pending = false;
            return true;
        }
        if (handled == 0 && width != screen.width && height != screen.height) ++trueColorVote;
        if ((descriptor[8] & 0x80) && !table.Read(file, 2u << (descriptor[8] & 7))) break;
        // A frame before the one asked for leaves nothing behind but its colour
        // table (outside the canvas mode): its data is passed over, unless
        // decoding it would fail, which has to stop here as it always did.
        if (trueColorVote < 2 && handled < m_info.frame && CanPassOver(file, descriptor, table)) {
            if (!SkipData(file)) break;
            if (m_info.escape != 0) return false;
            ++handled;
            continue;
        }
        counted.pending = false;  // Create replaces the count's frame, whatever it returns
        if (!DecodeFrame(file, descriptor, width, height, table)) return false;

        if (trueColorVote >= 2) {
            m_info.frame = m_info.numFrames - 1;
            if (!canvas) canvas = MakeCanvas(*this, screen.width, screen.height, painted);
            if (!canvas) return false;
            PaintOnCanvas(*this, *canvas, Le16(descriptor), Le16(descriptor + 2), painted);
        }
        if (m_info.frame == handled) return canvas ? FinishCanvas(*canvas, screen, painted) : true;
        ++handled;
    }
    if (canvas) return FinishCanvas(*canvas, screen, painted);
    // The stream ended (or an extension broke off) before the frame asked for.
    FormatLastError("%sEOF %d", GetLastError(), int(m_info.frame));
    return false;
}

// Dimensions only. The block the frame count left is dropped rather than kept
// under a header of other dimensions, which would let row access run past it.
void PxImageGIF::KeepDimensionsOnly(DWORD width, DWORD height) {
    Destroy();
    std::memset(&m_header, 0, sizeof m_header);
    m_header.biSize = sizeof(BITMAPINFOHEADER);
    m_header.biWidth = LONG(width);
    m_header.biHeight = LONG(height);
    m_effWidth = 0;
}

// One frame into this image at its size on the screen, its colour table
// already read into `table`.
bool PxImageGIF::DecodeFrame(PxFile* file, const BYTE* descriptor, DWORD width, DWORD height, ColorTable& table) {
    const DWORD n = table.size;
    if (!Create(width, height, BitsForColors(n), IMAGE_TYPE_GIF)) return false;
    // Rows a damaged stream never reaches show index 0, not old heap contents.
    if (GetBits(0)) std::memset(GetBits(0), 0, GetHeader().biSizeImage);
    if (table.present) {
        if (m_info.transIndex != -1) {
            std::memset(table.rgb + 3 * n, 255, 3 * (256 - size_t(n)));
            SetPaletteFromTable(table, 256);
        } else {
            SetPaletteFromTable(table, n);
        }
    }
    ResetRows(descriptor);
    // A damaged stream leaves the rows decoded so far; a stream that cannot be
    // decoded at all (bad code size, no line buffer) leaves nothing to show.
    // The data's lines are as wide as the whole frame; OutputLine keeps what is shown.
    const DataStatus status = RunDataDecoder(file, LONG(Le16(descriptor + 4)));
    if (status == DataStatus::kBadCodeSize || status == DataStatus::kOutOfMemory) return false;
    return m_info.escape == 0;
}

// SetPalette's result from the table's first `count` entries, without
// splitting them into the three columns it takes.
void PxImageGIF::SetPaletteFromTable(const ColorTable& table, DWORD count) {
    RGBQUAD* palette = GetPalette();
    if (!palette) return;
    const DWORD n = std::min(count, m_header.biClrUsed);
    for (DWORD i = 0; i < n; ++i) {
        palette[i].rgbRed = table.rgb[3 * i];
        palette[i].rgbGreen = table.rgb[3 * i + 1];
        palette[i].rgbBlue = table.rgb[3 * i + 2];
    }
    ClearMemo();
}

// The canvas starts fully transparent: what no frame painted gets a colour that
// is then the canvas's transparent colour. With a transparent index the frames'
// own transparent colour serves; otherwise one that no painted pixel has.
bool PxImageGIF::FinishCanvas(PxImage& canvas, const Screen& screen, const std::vector<BYTE>& painted) {
    RGBQUAD key = {0, 0, 0, 0};
    if (m_graphicControl[0] & 1) {
        key = GetPaletteColor(m_info.transIndex < 0 ? 0 : DWORD(m_info.transIndex));
        key.rgbReserved = 0;
    } else {
        key = UnusedColor(canvas, painted);
    }
    for (DWORD y = 0; y < screen.height; ++y) {
        BYTE* row = canvas.GetBits(y);
        const BYTE* rowPainted = painted.data() + size_t(y) * screen.width;
        for (DWORD x = 0; x < screen.width; ++x)
            if (!rowPainted[x]) WriteBgr(row + 3 * size_t(x), key);
    }
    // Transfer hands over the canvas's information block too; this image's own
    // (frame count, delay, error text) is what callers read, so it is kept.
    const PxImageInfo info = m_info;
    Transfer(canvas);
    m_info = info;
    m_info.transIndex = 0;
    SetTransColor(key);
    return true;
}

// Passes over an image that is not decoded: its local colour table, its
// minimum code size and its data sub-blocks.
bool PxImageGIF::SkipImage(PxFile* file, const BYTE* descriptor) {
    if (descriptor[8] & 0x80) {
        DWORD bytes = 3 * (2u << (descriptor[8] & 7));
        if (!file->Seek(int32_t(bytes), SEEK_CUR)) return false;
    }
    return SkipData(file);
}

// Whether decoding the frame whose data comes next would get past its start:
// its block within the memory bound and its minimum code size valid. The
// stream is left where it was.
bool PxImageGIF::CanPassOver(PxFile* file, const BYTE* descriptor, const ColorTable& table) {
    const uint64_t width = Le16(descriptor + 4), height = Le16(descriptor + 6);
    const DWORD bits = BitsForColors(table.size);
    const uint64_t block = (width * bits + 31) / 32 * 4 * height + (uint64_t(1) << bits) * sizeof(RGBQUAD);
    // Create's own bound, so that a frame it would refuse still fails here.
    if (block > GetMaxMemory() || block + sizeof(BITMAPINFOHEADER) > 0xFFFFFFFFu) return false;
    BYTE size;
    if (!ReadOne(file, size)) return true;  // nothing to decode either way
    file->Seek(-1, SEEK_CUR);
    return MinCodeSizeValid(size);
}

// The minimum code size and the data sub-blocks, up to the empty one.
bool PxImageGIF::SkipData(PxFile* file) {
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
            DWORD width, height;
            if (!ShownSize(descriptor, screenWidth, screenHeight, width, height)) {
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
    if (lastFrame >= 0) PrepareCountedFrame(file, screenWidth, screenHeight, globalSize, lastFrame, last);
    file->Seek(int32_t(start), SEEK_SET);
    return count;
}

// Leaves the image as decoding the last counted frame would, except for its
// pixels: the block at the frame's size (or Create's failure text), the data
// decoder's texts for a stream it cannot start on, and the row state.
void PxImageGIF::PrepareCountedFrame(PxFile* file, DWORD screenWidth, DWORD screenHeight, DWORD globalSize,
                                     long descriptorAt, CountedFrame& last) {
    BYTE* descriptor = last.descriptor;
    if (!file->Seek(int32_t(descriptorAt), SEEK_SET) || file->Read(descriptor, 1, 9) != 9) return;
    DWORD n = globalSize;
    if (descriptor[8] & 0x80) {
        ColorTable local;
        n = 2u << (descriptor[8] & 7);
        if (!local.Read(file, n)) return;
    }
    const LONG width = LONG(Le16(descriptor + 4));
    DWORD shownWidth, shownHeight;
    if (!ShownSize(descriptor, screenWidth, screenHeight, shownWidth, shownHeight)) return;
    // With a block there are pixels to settle later, even when the data turns
    // out to be unreadable (they are then all index 0).
    last.pending = Create(shownWidth, shownHeight, BitsForColors(n), IMAGE_TYPE_GIF) && GetBits(0);
    ResetRows(descriptor);
    last.dataStart = file->Tell();
    // The texts the data decoder would add: it stops at once on a bad minimum
    // code size or when its line buffer cannot be had.
    BYTE size;
    if (!ReadOne(file, size)) return;
    if (!MinCodeSizeValid(size)) {
        ReportDataStatus(DataStatus::kBadCodeSize);
        return;
    }
    if (width <= 0) return;
    try {
        std::vector<BYTE> line(size_t(width) + 1);
    } catch (...) {
        ReportDataStatus(DataStatus::kOutOfMemory);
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

namespace {

constexpr int kNoByte = -1;  // the byte reader's answer at the end of the stream

}  // namespace

void PxImageGIF::ResetRows(const BYTE* descriptor) {
    m_nextRow = 0;
    m_pass = 0;
    m_rowStep = 8;
    m_interlaced = (descriptor[8] & 0x40) ? 1 : 0;
    m_frameHeight = LONG(Le16(descriptor + 6));
    m_readIndex = kReadAhead + 1;
    m_readCount = 0;
}

PxImageGIF::DataStatus PxImageGIF::RunDataDecoder(PxFile* file, LONG lineWidth, bool reportErrors) {
    const DataStatus status = DecodeData(file, lineWidth);
    if (reportErrors) ReportDataStatus(status);
    SkipRestOfData(file, status);
    // Give back what was read ahead and not used.
    if (m_readIndex < m_readCount) file->Seek(int32_t(m_readIndex - m_readCount), SEEK_CUR);
    return status;
}

// The texts of the two statuses that leave no pixels; the others say nothing.
void PxImageGIF::ReportDataStatus(DataStatus status) {
    if (status == DataStatus::kBadCodeSize) AppendLastErrorText("LZW minimum code size not valid. ");
    if (status == DataStatus::kOutOfMemory) AppendLastErrorText("LZW line buffer not allocated. ");
}

// The data may go on after the end code (the rest of its sub-block, or more
// sub-blocks); everything up to the empty sub-block belongs to this image.
void PxImageGIF::SkipRestOfData(PxFile* file, DataStatus status) {
    if (m_blockLeft < 0 && status != DataStatus::kBadCodeSize) return;  // the empty sub-block was met
    for (;;) {
        int length = ReadByte(file);
        if (length <= 0) return;
        for (int i = 0; i < length; ++i)
            if (ReadByte(file) == kNoByte) return;
    }
}

// The next byte (0..255) through the read-ahead, or kNoByte.
int PxImageGIF::ReadByte(PxFile* file) {
    if (m_readIndex >= kReadAhead) {
        m_readCount = LONG(file->Read(m_readBuffer, 1, kReadAhead));
        if (m_readCount < kReadAhead) m_readBuffer[m_readCount] = 0xFF;
        m_readIndex = 0;
    }
    if (m_readIndex >= m_readCount) return kNoByte;
    return m_readBuffer[m_readIndex++];
}

// Reads the next sub-block whole into m_block: its length (> 0), 0 for the
// empty sub-block that ends the data (m_blockLeft then negative), or kNoByte
// when the stream ends, also inside the sub-block.
int PxImageGIF::LoadSubBlock(PxFile* file) {
    const int length = ReadByte(file);
    if (length == kNoByte) return kNoByte;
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
            if (b == kNoByte) return kNoByte;
            m_block[i] = BYTE(b);
        }
    }
    m_blockLeft = SHORT(length);
    m_blockPos = 0;
    return length;
}

// The codes of one frame's data turned into the frame's pixels, in the order
// the rows come (interlaced or not), in one buffer; OutputLine then places the
// rows. It lives on the stack for one run of the data decoder and every step is
// inlined, so its state stays in registers: kept in the image's members, every
// store into a byte table or the output would make the compiler reload all of it.
//
// Every code's string is a run of the output already written: the previous
// string followed by the first character of the next one. So a code is kept as
// the start and length of that run, and decoding it is a copy from earlier in
// the output, eight bytes at a time, instead of a walk along its prefix chain.
// The prefix and suffix tables are kept as well: a damaged stream (a code beyond
// the next free one) makes the runs meaningless until the next clear code, and
// its strings are then gathered along the chains as the format defines them.
//
// Nothing here trusts the codes: the minimum code size (2..9, checked by the
// caller) keeps the clear code at most 512 and the code size at most 12, so
// every code the masks produce is a valid index of the 4096-entry tables; a run
// is only read for a code defined since the last clear, and lies before the
// write position; strings are written only inside the frame's pixel count.
class PxImageGIF::LzwDecoder {
public:
    struct Tables {
        uint32_t start[kMaxCodes];  // where a code's string begins in the output
        uint16_t length[kMaxCodes];
    };

    LzwDecoder(PxImageGIF& gif, PxFile* file, int minCodeSize, size_t pixels, Tables& tables)
        : m_gif(gif),
          m_file(file),
          m_minCodeSize(minCodeSize),
          m_clearCode(1 << minCodeSize),
          m_endCode(m_clearCode + 1),
          m_firstFree(m_clearCode + 2),
          m_total(pixels),
          m_suffix(gif.m_suffix),
          m_prefix(gif.m_prefix.items),
          m_stack(gif.m_stack),
          m_start(tables.start),
          m_length(tables.length),
          m_in(gif.m_block),
          m_inEnd(gif.m_block) {
        Clear();
        // Before the first clear code the previous string is taken to be root 0,
        // which was never written: there are no runs to copy until then.
        m_damaged = true;
    }

    LzwDecoder(const LzwDecoder&) = delete;
    LzwDecoder& operator=(const LzwDecoder&) = delete;
    ~LzwDecoder() { std::free(m_out); }

    // Decodes up to the end code; then the pixels decoded are at Pixels(), the
    // number that make rows in Count() (a partial last row only when the data
    // ended properly).
    [[gnu::always_inline]] DataStatus Run() {
        if (!Reserve(0)) return DataStatus::kOutOfMemory;
        std::memcpy(m_out, kRootPixels.data(), kRoots);
        for (int root = 0; root < m_clearCode; ++root) {
            m_start[root] = uint32_t(root);
            m_length[root] = 1;
        }
        for (;;) {
            int c = NextCode();
            // A code defined since the last clear, a root or a string: by far
            // the most common, and taken without asking which.
            if (c >= 0 && c < m_nextFree && !m_damaged && unsigned(c - m_clearCode) >= 2u) {
                if (!CopyDefined(c)) return m_status;
                continue;
            }
            if (c == kEndOfData || c == m_endCode) break;
            if (c < 0) return DataStatus::kDone;  // the stream broke off: the rows so far stay
            if (c == m_clearCode) {
                Clear();
                do {
                    c = NextCode();
                } while (c == m_clearCode);
                if (c == kEndOfData || c == m_endCode) break;
                if (c < 0) return DataStatus::kDone;
                if (!StartAfterClear(c)) return m_status;
                continue;
            }
            // c < 4096 (12-bit mask); nextFree <= codeLimit <= 4096, and entries
            // are stored only below codeLimit, so each table index is in range.
            if (c > m_nextFree) m_damaged = true;
            if (!m_damaged) {  // c == nextFree: the others took the first path
                if (!CopyString(c)) return m_status;
                continue;
            }
            if (!StackString(c)) return m_status;
        }
        m_ended = true;
        return DataStatus::kDone;
    }

    BYTE* Pixels() const { return m_out + kRoots; }
    size_t Count() const { return m_filled; }
    // Whether a partial last row is part of the picture: only when the data
    // ended properly (end code or empty sub-block), not where it broke off.
    bool KeepsPartialRow() const { return m_ended; }

private:
    static constexpr int kEndOfData = -1000;  // below every reader status
    // Room after the last pixel for the copies' whole words.
    static constexpr size_t kSlack = 16;
    static constexpr size_t kFirstReserve = size_t(1) << 16;
    // The output starts with the pixel of every root (up to 512 with the
    // largest minimum code size; a root's pixel is its low byte), so that a
    // root is a run of one like any other string; the frame's pixels follow.
    static constexpr size_t kRoots = 512;
    static constexpr std::array<BYTE, kRoots> kRootPixels = [] {
        std::array<BYTE, kRoots> pixels{};
        for (size_t root = 0; root < kRoots; ++root) pixels[root] = BYTE(root);
        return pixels;
    }();

    // Back to the first code size with no codes defined.
    [[gnu::always_inline]] void Clear() {
        m_highWater = std::max(m_highWater, m_nextFree);
        m_codeSize = m_minCodeSize + 1;
        m_codeLimit = 1 << (m_minCodeSize + 1);
        m_nextFree = m_firstFree;
        m_damaged = false;
    }

    // A code of the current size, kEndOfData at the empty sub-block, or kNoByte.
    // Bits not yet used are kept lowest first: the bytes of the sub-block are
    // taken in eight at a time while they last. The next sub-block is read only
    // when a code needs its bits, so a damaged or cut sub-block after the end
    // code is never touched here.
    [[gnu::always_inline]] int NextCode() {
        while (m_bitCount < m_codeSize) {
            if (m_inEnd - m_in >= 8) {
                uint64_t word;
                std::memcpy(&word, m_in, 8);
                word = le64toh(word);
                m_bits |= word << m_bitCount;
                m_in += (63 - m_bitCount) >> 3;  // whole bytes that fit above the pending bits
                m_bitCount |= 56;                // m_bitCount < 16 here: the same as adding them
            } else if (m_in < m_inEnd) {
                m_bits |= uint64_t(*m_in++) << m_bitCount;
                m_bitCount += 8;
            } else {
                const int length = m_gif.LoadSubBlock(m_file);
                if (length < 0) return length;
                if (length == 0) return kEndOfData;
                m_in = m_gif.m_block;
                m_inEnd = m_gif.m_block + length;
            }
        }
        const int code = int(m_bits & ((uint64_t(1) << m_codeSize) - 1));
        m_bits >>= m_codeSize;
        m_bitCount -= m_codeSize;
        return code;
    }

    // Room for `more` pixels after the written ones (and the slack after them),
    // never beyond the frame's pixel count; false when no memory is left. The
    // buffer grows with the output, so a frame whose data stops early costs
    // what it decodes, not its size.
    [[gnu::always_inline]] bool Reserve(size_t more) {
        const size_t want = kRoots + std::min(m_filled + more, m_total);
        if (m_out && want + kSlack <= m_capacity) return true;
        const Output grown = Grow({m_out, m_capacity}, want, kRoots + m_total);
        if (!grown.pixels) return false;
        m_out = grown.pixels;
        m_capacity = grown.capacity;
        return true;
    }

    // Out of line and by value, so that the decoder's own address never leaves
    // the inlined loop (which keeps its state out of memory).
    struct Output {
        BYTE* pixels;
        size_t capacity;
    };
    [[gnu::noinline]] static Output Grow(Output now, size_t want, size_t total) {
        size_t capacity = std::max(now.capacity * 2, std::max(want, std::min(total, kFirstReserve)));
        capacity = std::min(capacity, total) + kSlack;
        BYTE* grown = static_cast<BYTE*>(std::realloc(now.pixels, capacity));
        if (!grown) return {nullptr, 0};
        // The copies' words may read a few bytes past the output: never unset ones.
        std::memset(grown + now.capacity, 0, capacity - now.capacity);
        return {grown, capacity};
    }

    // Room for n pixels at the write position; false (m_status set) when the
    // frame has no more pixels (the string is then cut at its end) or no memory.
    [[gnu::always_inline]] bool Room(size_t n) {
        // The capacity never exceeds the roots, the frame's pixels and the slack.
        if (kRoots + m_filled + n + kSlack <= m_capacity) return true;
        if (m_filled + n > m_total) {
            m_status = DataStatus::kImageFull;
            return false;
        }
        if (!Reserve(n)) {
            m_status = DataStatus::kOutOfMemory;
            return false;
        }
        return true;
    }

    // Defines the next free code as the previous code's string plus `root`
    // (the first character of the string just decoded, `code`), which is the
    // run of the previous string one longer (the two strings lie side by side), and widens the code size once the
    // table reaches its limit.
    [[gnu::always_inline]] void DefineCode(int root, int code) {
        if (m_nextFree < m_codeLimit) {
            m_suffix[m_nextFree] = BYTE(root);
            m_prefix[m_nextFree] = SHORT(m_oldCode);
            m_start[m_nextFree] = m_prevStart;
            m_length[m_nextFree] = uint16_t(m_prevLength + 1);
            ++m_nextFree;
            m_oldCode = code;
        }
        if (m_nextFree >= m_codeLimit && m_codeSize < 12) {
            m_codeLimit <<= 1;
            ++m_codeSize;
        }
    }

    // The string just written, `n` long at the write position, becomes the
    // previous one.
    [[gnu::always_inline]] void Advance(size_t n) {
        m_prevStart = uint32_t(kRoots + m_filled);
        m_prevLength = uint32_t(n);
        m_filled += n;
    }

    // The first code after a clear: one pixel, and the string the next code extends.
    [[gnu::always_inline]] bool StartAfterClear(int c) {
        if (c >= m_nextFree) c = 0;
        if (!Room(1)) return false;
        m_oldCode = c;
        *Dst() = BYTE(c);
        Advance(1);
        return true;
    }

    // Where the next pixel goes.
    [[gnu::always_inline]] BYTE* Dst() const { return m_out + kRoots + m_filled; }

    // A root or a string code below the next free one (its string lies wholly
    // before the write position). Up to a word it is one unaligned load and
    // store: every byte the string needs is read before the store, whatever
    // the distance between the two; longer strings lie a word or more back.
    [[gnu::always_inline]] bool CopyDefined(int c) {
        const size_t from = m_start[c];
        const size_t n = m_length[c];
        if (!Room(n)) return CutString(from, n);
        BYTE* const dst = Dst();
        const BYTE* const src = m_out + from;
        const BYTE root = *src;
        uint64_t word;
        std::memcpy(&word, src, 8);
        std::memcpy(dst, &word, 8);
        for (size_t i = 8; i < n; i += 8) {
            std::memcpy(&word, src + i, 8);
            std::memcpy(dst + i, &word, 8);
        }
        DefineCode(root, c);
        Advance(n);
        return true;
    }

    // The code being defined right now (c == nextFree): the previous string
    // and its own first character, which is the previous run one longer,
    // overlapping the write position.
    [[gnu::always_inline]] bool CopyString(int c) {
        const size_t from = m_prevStart;
        const size_t n = m_prevLength + 1;
        if (!Room(n)) return CutString(from, n);
        const BYTE root = m_out[from];
        CopyRun(Dst(), m_out + from, n);
        DefineCode(root, c);
        Advance(n);
        return true;
    }

    // Copies n bytes forward from `src` to `dst` (src < dst), byte by byte as to
    // their result: with the two less than a word apart, each byte copied may be
    // one just written. Whole words write up to 7 bytes past the end, into room
    // that Room keeps.
    [[gnu::always_inline]] static void CopyRun(BYTE* dst, const BYTE* src, size_t n) {
        if (size_t(dst - src) >= 8) {
            for (size_t i = 0; i < n; i += 8) {
                uint64_t word;
                std::memcpy(&word, src + i, 8);
                std::memcpy(dst + i, &word, 8);
            }
        } else {
            for (size_t i = 0; i < n; ++i) dst[i] = src[i];
        }
    }

    // The string reaches past the frame's last pixel: what fits is written, and
    // decoding stops there.
    [[gnu::always_inline]] bool CutString(size_t from, size_t n) {
        if (m_status != DataStatus::kImageFull) return false;
        const size_t fits = std::min(m_total - m_filled, n);
        if (!Reserve(fits)) return Stop(DataStatus::kOutOfMemory);
        BYTE* const dst = Dst();
        for (size_t i = 0; i < fits; ++i) dst[i] = m_out[from + i];
        m_filled += fits;
        return false;
    }

    // Damaged streams: the string is gathered on the stack along the prefix
    // chain, last character first, and written out reversed.
    [[gnu::always_inline]] bool StackString(int c) {
        BYTE* top = m_stack;
        BYTE* const stackEnd = m_stack + kMaxCodes;
        int code = c;
        if (code >= m_nextFree) {
            // The code being defined right now (or, damaged, one beyond it): its
            // string is the previous one plus that string's first character.
            code = m_oldCode;
            *top++ = m_out[m_prevStart];  // that string's first character
        }
        // Prefixes are earlier codes, all below 4096. Damaged tables can chain
        // back into themselves; no real chain is longer than the stack.
        // Entries this frame never defined read as empty (the tables keep
        // what earlier frames left there): suffix 0, prefix root 0.
        const int defined = std::max(m_highWater, m_nextFree);
        while (code >= m_firstFree) {
            if (top == stackEnd) return Stop(DataStatus::kDone);
            const bool known = code < defined;
            *top++ = known ? m_suffix[code] : 0;
            code = known ? m_prefix[code] : 0;
        }
        if (top == stackEnd) return Stop(DataStatus::kDone);
        *top++ = BYTE(code);
        DefineCode(code, c);
        size_t n = size_t(top - m_stack);
        const bool fits = Room(n);
        if (!fits) {
            if (m_status != DataStatus::kImageFull) return false;
            n = m_total - m_filled;
            if (n > 0 && !Reserve(n)) return Stop(DataStatus::kOutOfMemory);
        }
        BYTE* dst = Dst();
        for (size_t i = 0; i < n; ++i) dst[i] = *--top;
        Advance(n);
        return fits;
    }

    [[gnu::always_inline]] bool Stop(DataStatus status) {
        m_status = status;
        return false;
    }

    PxImageGIF& m_gif;
    PxFile* const m_file;
    const int m_minCodeSize;
    const int m_clearCode;
    const int m_endCode;
    const int m_firstFree;
    const size_t m_total;  // the frame's pixels
    BYTE* const m_suffix;
    SHORT* const m_prefix;
    BYTE* const m_stack;
    uint32_t* const m_start;
    uint16_t* const m_length;

    BYTE* m_out = nullptr;
    size_t m_capacity = 0;
    size_t m_filled = 0;

    int m_codeSize = 0;
    int m_codeLimit = 0;
    int m_nextFree = 0;
    int m_highWater = 0;  // codes below it were defined in this frame (up to the last clear)
    bool m_damaged = false;
    bool m_ended = false;
    int m_oldCode = 0;
    uint32_t m_prevStart = 0;
    uint32_t m_prevLength = 0;
    DataStatus m_status = DataStatus::kDone;

    uint64_t m_bits = 0;
    int m_bitCount = 0;
    const BYTE* m_in;
    const BYTE* m_inEnd;
};

PxImageGIF::DataStatus PxImageGIF::DecodeData(PxFile* file, LONG lineWidth) {
    m_blockLeft = 0;
    m_bitsLeft = 0;
    const int size = ReadByte(file);
    if (size == kNoByte) return DataStatus::kInputEnded;
    // Checked here, before anything else: see LzwDecoder.
    if (!MinCodeSizeValid(size)) return DataStatus::kBadCodeSize;
    if (lineWidth <= 0) return DataStatus::kDone;  // a frame without columns has no pixels to place
    const size_t width = size_t(lineWidth);
    const size_t rows = m_frameHeight > 0 ? size_t(m_frameHeight) : 0;
    LzwDecoder::Tables tables;
    LzwDecoder decoder(*this, file, size, width * rows, tables);
    const DataStatus status = decoder.Run();
    if (status == DataStatus::kOutOfMemory) return status;
    // The rows in the order they came; the last one only in part when the data
    // ended before it was full.
    BYTE* pixels = decoder.Pixels();
    const size_t count = decoder.Count();
    for (size_t at = 0; at + width <= count; at += width) {
        const DataStatus placed = OutputLine(pixels + at, lineWidth);
        if (placed != DataStatus::kDone) return placed;
    }
    if (count % width && decoder.KeepsPartialRow()) {
        const DataStatus placed = OutputLine(pixels + count / width * width, LONG(count % width));
        if (placed != DataStatus::kDone) return placed;
    }
    return status;
}

PxImageGIF::DataStatus PxImageGIF::OutputLine(BYTE* pixels, LONG length) {
    // Called once a row: the header's fields are read directly, not through
    // the exported accessors.
    const WORD bpp = m_header.biBitCount;
    const LONG height = m_header.biHeight;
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
    // Rows of a frame clipped to the screen (below the image) are dropped; in an
    // interlaced frame later passes still bring rows above them.
    if (!m_dib || m_nextRow < 0 || m_nextRow >= m_frameHeight) return DataStatus::kImageFull;
    if (m_nextRow >= height && !m_interlaced) return DataStatus::kImageFull;
    if (m_nextRow < height) {
        BYTE* row = GetBits(DWORD(height - 1 - m_nextRow));
        if (!row) return DataStatus::kImageFull;
        std::memcpy(row, pixels, size_t(std::min(bytes, LONG(m_effWidth))));
    }
    if (!m_interlaced) {
        ++m_nextRow;
        return DataStatus::kDone;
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
    return DataStatus::kDone;
}
