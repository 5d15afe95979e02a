// GIF decoder of the image library (GIF89a, "Graphics Interchange Format",
// version 89a; GIF87a files are read by the same rules).
//
// Nothing in the file is trusted: the minimum code size is checked before any
// table is touched, which keeps every code below 4096; chains through the
// tables are bounded by the stack; rows are written only inside the image;
// frame sizes go through Create, which refuses blocks beyond its memory bound.
//
// The blocks and the LZW data are read by the platform's GIF core
// (platform/picture/gif_decoder.h); this unit walks the file the image
// library's way and fills the image's fields. The core's quirks, as this
// library's callers need them (the platform's own reader of the same core,
// platform/picture/gif_reader.cpp, chooses otherwise on each):
// - Minimum code size 2..9. Encoders write at most 8; 9 is taken because the
//   tables still hold every code it can produce, so being lenient there costs
//   no safety. Anything else leaves the frame empty with "LZW minimum code
//   size not valid.".
// - A code beyond the next free one is followed, not stopped at (only a chain
//   longer than the stack ends the data), and data that does not open with a
//   clear code starts from root 0: the pixels this library has always given
//   for such files, so that an icon looks the same as it always did.
// - A frame whose rectangle reaches past the logical screen is clipped to the
//   screen: it is decoded whole and only its part on the screen is kept, so
//   the picture keeps the screen's size. Passing such a frame over would leave
//   a one-frame file with "No frames found". A frame that lies wholly off the
//   screen is passed over whole (colour table and data), in the frame count
//   and in the decode loop alike, so that frame numbers mean the same in both.
//   A logical screen of 0 x 0 is as large as the first frame's rectangle.
//
// Policies of this unit's own:
// - A damaged stream or data that breaks off keeps the rows decoded so far;
//   rows it never reaches show index 0.
// - Files without a global colour table whose first frame is smaller than the
//   screen both ways are painted frame by frame on a 24-bit canvas of the
//   screen's size; what no frame paints becomes the transparent colour.
#include "image/px_image_gif.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "image/packed_rows.h"
#include "image/px_file.h"

namespace {

// See the top of this file.
constexpr hs::GifQuirks kQuirks = {
    .maxMinCodeSize = 9,
    .followDamagedCodes = true,
    .rootZeroBeforeFirstCode = true,
    .frameOutsideScreen = hs::GifFrameOutsideScreen::kClipToScreen,
};

bool ReadOne(PxFile* file, BYTE& b) { return file->Read(&b, 1, 1) == 1; }

bool ReadDescriptor(PxFile* file, hs::GifImageDescriptor& frame) {
    BYTE bytes[hs::kGifDescriptorSize];
    if (file->Read(bytes, 1, sizeof bytes) != sizeof bytes) return false;
    frame = hs::ParseGifImageDescriptor(bytes);
    return true;
}

DWORD BitsForColors(DWORD n) { return n <= 2 ? 1 : n <= 16 ? 4 : 8; }

// The part of the frame on the screen (see the top of this file); false when
// nothing of it is on the screen.
bool ShownSize(const hs::GifImageDescriptor& frame, const hs::GifScreen& screen, hs::GifShownFrame& shown) {
    hs::GifScreen clipped = screen;  // clipping leaves the screen as it is
    return hs::PlaceGifFrame(kQuirks.frameOutsideScreen, frame, clipped, shown);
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
    m_comment[0] = '\0';
    m_loops = 0;
    m_disposal = 0;
}

// Every added field is a number or an array of them: the memberwise copy is the
// whole copy, after PxImage's own. The scratch of a decode (read-ahead, row
// order, LZW tables) lives on the stack of the decode itself.
PxImageGIF::PxImageGIF(const PxImageGIF& src) = default;
PxImageGIF& PxImageGIF::operator=(const PxImageGIF& src) = default;

PxImageGIF::~PxImageGIF() = default;

bool PxImageGIF::Decode(FILE* fp) {
    PxIOFile file(fp);
    return Decode(&file);
}

// The decode reads a few bytes at a time and moves back and forth: the frame
// count reads ahead and returns, passed-over blocks are seeked across. On a
// stream each seek drops the C library's buffer, so a small icon was read
// three times with seven seeks. Load's file, just opened and not read yet, is
// read once, whole, from its descriptor and decoded from memory; a file larger
// than an image may be is read as a stream as before.
bool PxImageGIF::DecodeStream(FILE* fp) {
    struct stat st {};
    const int fd = fileno(fp);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        uint64_t(st.st_size) > GetMaxMemory() || uint64_t(st.st_size) > UINT32_MAX)
        return PxImage::DecodeStream(fp);
    const size_t size = size_t(st.st_size);
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!bytes) return PxImage::DecodeStream(fp);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, bytes.get() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // a file cut short while read: what is there is decoded
        got += size_t(n);
    }
    // The memory file only reads the buffer, which stays this function's.
    PxMemFile file(bytes.get(), uint32_t(got));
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

namespace {

// The colour that the canvas's unpainted pixels get: one that no painted pixel has,
// magenta first (rarely part of a picture), then the colours after it in turn.
// Among P painted pixels the answer is at most P steps past magenta, so only
// those steps are marked, not all 2^24 colours (a 2 MiB map for every file).
RGBQUAD UnusedColor(const PxImage& canvas, const std::vector<BYTE>& painted) {
    constexpr DWORD kMagenta = 0xFF00FF, kColors = 1u << 24;
    const DWORD width = DWORD(canvas.GetHeader().biWidth), height = DWORD(canvas.GetHeader().biHeight);
    size_t paintedCount = 0;
    for (BYTE p : painted) paintedCount += p != 0;
    const size_t steps = std::min<size_t>(paintedCount + 1, kColors);
    std::vector<bool> taken(steps, false);  // step k: colour magenta + k is painted
    for (DWORD y = 0; y < height; ++y) {
        const BYTE* row = canvas.GetBits(y);
        const BYTE* rowPainted = painted.data() + size_t(y) * width;
        for (DWORD x = 0; x < width; ++x)
            if (rowPainted[x]) {
                const BYTE* pixel = row + 3 * size_t(x);
                const DWORD v = DWORD(pixel[2]) | (DWORD(pixel[1]) << 8) | (DWORD(pixel[0]) << 16);
                const size_t step = (v - kMagenta) & (kColors - 1);
                if (step < steps) taken[step] = true;
            }
    }
    size_t step = 0;
    while (step < steps && taken[step]) ++step;
    const DWORD candidate = DWORD((kMagenta + (step == steps && steps == kColors ? 0 : step)) & (kColors - 1));
    return RGBQUAD{BYTE(candidate >> 16), BYTE(candidate >> 8), BYTE(candidate), 0};
}

// The screen grown to the rectangle of the first frame (offset plus size), read
// ahead of the frame count and the stream put back: the screen of a file whose
// own is 0 x 0.
bool GrowToFirstFrame(PxFile* file, hs::GifScreen& screen) {
    const long start = file->Tell();
    if (start < 0) return false;
    bool found = false;
    for (;;) {
        BYTE b;
        if (!ReadOne(file, b) || b == ';') break;
        if (b == ',') {
            hs::GifImageDescriptor frame;
            if (!ReadDescriptor(file, frame)) break;
            hs::GifShownFrame shown;
            found = hs::PlaceGifFrame(hs::GifFrameOutsideScreen::kGrowScreen, frame, screen, shown);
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
    BYTE header[hs::kGifHeaderSize];
    hs::GifScreen screen;
    if (file->Read(header, 1, sizeof header) != sizeof header || !hs::ParseGifScreen(header, screen)) return false;

    ColorTable table;
    table.size = screen.globalEntries;
    if (screen.hasGlobalTable && !table.Read(file, screen.globalEntries)) return false;
    if (screen.width == 0 && screen.height == 0) GrowToFirstFrame(file, screen);

    CountedFrame counted;
    m_info.numFrames = CountFrames(file, screen, counted);
    if (m_info.numFrames == 0) AppendLastErrorText("No frames found. ");
    const bool decoded =
        m_info.frame >= 0 && m_info.frame < m_info.numFrames && DecodeFrames(file, screen, table, counted);
    // A failure shows the count's last frame, so its pixels are decoded on the way
    // out, unless the loop has made an image of its own (then nothing is pending).
    if (!decoded) FinishCountedFrame(file, counted);
    return decoded;
}

bool PxImageGIF::DecodeFrames(PxFile* file, const hs::GifScreen& screen, ColorTable& table, CountedFrame& counted) {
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

        hs::GifImageDescriptor frame;
        if (!ReadDescriptor(file, frame)) break;
        // A frame with nothing on the screen is passed over whole (its colour table
        // and data too), so the blocks after it are read from their real start.
        hs::GifShownFrame shown;
        if (!ShownSize(frame, screen, shown)) {
            if (!SkipImage(file, frame)) break;
            continue;
        }
        if (m_info.escape == -1) {
            KeepDimensionsOnly(shown.width, shown.height);
            counted.pending = false;
            return true;
        }
        if (handled == 0 && shown.width != screen.width && shown.height != screen.height) ++trueColorVote;
        if (frame.hasLocalTable && !table.Read(file, frame.localEntries)) break;
        // A frame before the one asked for leaves nothing behind but its colour
        // table (outside the canvas mode): its data is passed over, unless
        // decoding it would fail, which has to stop here as it always did.
        if (trueColorVote < 2 && handled < m_info.frame && CanPassOver(file, frame, table)) {
            if (!SkipData(file)) break;
            if (m_info.escape != 0) return false;
            ++handled;
            continue;
        }
        counted.pending = false;  // Create replaces the count's frame, whatever it returns
        if (!DecodeFrame(file, frame, shown, table)) return false;

        if (trueColorVote >= 2) {
            m_info.frame = m_info.numFrames - 1;
            if (!canvas) canvas = MakeCanvas(*this, screen.width, screen.height, painted);
            if (!canvas) return false;
            PaintOnCanvas(*this, *canvas, frame.left, frame.top, painted);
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
bool PxImageGIF::DecodeFrame(PxFile* file, const hs::GifImageDescriptor& frame, const hs::GifShownFrame& shown,
                             ColorTable& table) {
    const DWORD n = table.size;
    if (!Create(shown.width, shown.height, BitsForColors(n), IMAGE_TYPE_GIF)) return false;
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
    // A damaged stream leaves the rows decoded so far; a stream that cannot be
    // decoded at all (bad code size, no memory) leaves nothing to show.
    const hs::GifDataEnd end = RunDataDecoder(file, frame);
    if (end == hs::GifDataEnd::kBadMinCodeSize || end == hs::GifDataEnd::kOutOfMemory) return false;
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
bool PxImageGIF::FinishCanvas(PxImage& canvas, const hs::GifScreen& screen, const std::vector<BYTE>& painted) {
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
bool PxImageGIF::SkipImage(PxFile* file, const hs::GifImageDescriptor& frame) {
    if (frame.hasLocalTable && !file->Seek(int32_t(3 * frame.localEntries), SEEK_CUR)) return false;
    return SkipData(file);
}

// Whether decoding the frame whose data comes next would get past its start:
// its block within the memory bound and its minimum code size valid. The
// stream is left where it was.
bool PxImageGIF::CanPassOver(PxFile* file, const hs::GifImageDescriptor& frame, const ColorTable& table) {
    const uint64_t width = frame.width, height = frame.height;
    const DWORD bits = BitsForColors(table.size);
    const uint64_t block = (width * bits + 31) / 32 * 4 * height + (uint64_t(1) << bits) * sizeof(RGBQUAD);
    // Create's own bound, so that a frame it would refuse still fails here.
    if (block > GetMaxMemory() || block + sizeof(BITMAPINFOHEADER) > 0xFFFFFFFFu) return false;
    BYTE size;
    if (!ReadOne(file, size)) return true;  // nothing to decode either way
    file->Seek(-1, SEEK_CUR);
    return hs::GifMinCodeSizeAllowed(size, kQuirks);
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

LONG PxImageGIF::CountFrames(PxFile* file, const hs::GifScreen& screen, CountedFrame& last) {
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
            hs::GifImageDescriptor frame;
            if (!ReadDescriptor(file, frame)) break;
            // Frames off the screen are passed over here as in the decode loop, so that
            // frame numbers mean the same in both.
            hs::GifShownFrame shown;
            if (!ShownSize(frame, screen, shown)) {
                if (!SkipImage(file, frame)) break;
                continue;
            }
            ++count;
            lastFrame = at;
            // Only the last frame's pixels outlast the count, so every frame is passed
            // over by its sub-blocks here; the last one is prepared below.
            if (!SkipImage(file, frame)) break;
        }
    }
    if (lastFrame >= 0) PrepareCountedFrame(file, screen, lastFrame, last);
    file->Seek(int32_t(start), SEEK_SET);
    return count;
}

// Leaves the image as decoding the last counted frame would, except for its
// pixels: the block at the frame's size (or Create's failure text) and the data
// decoder's texts for a stream it cannot start on.
void PxImageGIF::PrepareCountedFrame(PxFile* file, const hs::GifScreen& screen, long descriptorAt, CountedFrame& last) {
    hs::GifImageDescriptor& frame = last.frame;
    if (!file->Seek(int32_t(descriptorAt), SEEK_SET) || !ReadDescriptor(file, frame)) return;
    DWORD n = screen.globalEntries;
    if (frame.hasLocalTable) {
        ColorTable local;
        n = frame.localEntries;
        if (!local.Read(file, n)) return;
    }
    hs::GifShownFrame shown;
    if (!ShownSize(frame, screen, shown)) return;
    // With a block there are pixels to settle later, even when the data turns
    // out to be unreadable (they are then all index 0).
    last.pending = Create(shown.width, shown.height, BitsForColors(n), IMAGE_TYPE_GIF) && GetBits(0);
    last.dataStart = file->Tell();
    // The texts the data decoder would add: it stops at once on a bad minimum
    // code size or when its line buffer cannot be had.
    BYTE size;
    if (!ReadOne(file, size)) return;
    if (!hs::GifMinCodeSizeAllowed(size, kQuirks)) {
        ReportDataEnd(hs::GifDataEnd::kBadMinCodeSize);
        return;
    }
    if (frame.width == 0) return;
    try {
        std::vector<BYTE> line(size_t(frame.width) + 1);
    } catch (...) {
        ReportDataEnd(hs::GifDataEnd::kOutOfMemory);
    }
}

// Decodes the count's last frame into the image the count made for it, and
// puts the stream back where it was.
void PxImageGIF::FinishCountedFrame(PxFile* file, CountedFrame& last) {
    if (!last.pending) return;
    last.pending = false;
    // Rows a damaged stream never reaches show index 0, not old heap contents.
    std::memset(GetBits(0), 0, GetHeader().biSizeImage);
    const long here = file->Tell();
    if (here < 0 || last.dataStart < 0 || !file->Seek(int32_t(last.dataStart), SEEK_SET)) return;
    RunDataDecoder(file, last.frame, false);  // its texts were added by the count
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
            const hs::GifGraphicControl control = hs::ParseGifGraphicControl(m_graphicControl);
            if (control.hasTransparency) m_info.transIndex = control.transparentIndex;
            m_info.frameDelay = LONG(control.delay);
            m_disposal = LONG(control.disposal);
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
            if (ok && dataLength > 2) m_loops = LONG(data[1] | (data[2] << 8));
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

// One frame's data, read through a read-ahead of kReadAhead bytes and handed to
// the LZW core a sub-block at a time. What was read ahead and not used is given
// back to the stream when the reader goes.
class PxImageGIF::DataReader final : public hs::GifDataSource {
public:
    explicit DataReader(PxFile* file) : m_file(file) {}
    DataReader(const DataReader&) = delete;
    DataReader& operator=(const DataReader&) = delete;
    ~DataReader() {
        if (m_index < m_count) m_file->Seek(int32_t(m_index - m_count), SEEK_CUR);
    }

    // The next byte (0..255), or kNoByte.
    int ReadByte() {
        if (m_index >= kReadAhead) {
            m_count = LONG(m_file->Read(m_buffer, 1, kReadAhead));
            if (m_count < kReadAhead) m_buffer[m_count] = 0xFF;
            m_index = 0;
        }
        if (m_index >= m_count) return kNoByte;
        return m_buffer[m_index++];
    }

    // The next sub-block whole: its length (> 0), 0 for the empty sub-block that
    // ends the data, or kNoByte when the stream ends, also inside the sub-block.
    // It stays where it is until the next call, which is when the read-ahead
    // may be refilled.
    int NextPiece(const uint8_t*& data) override {
        data = m_block;
        const int length = ReadByte();
        if (length == kNoByte) return kNoByte;
        if (length == 0) {
            m_ended = true;
            return 0;
        }
        if (m_count - m_index >= length) {  // wholly read ahead: handed over where it is
            data = m_buffer + m_index;
            m_index += length;
            return length;
        }
        // Across the end of the read-ahead, byte by byte.
        for (int i = 0; i < length; ++i) {
            const int b = ReadByte();
            if (b == kNoByte) return kNoByte;
            m_block[i] = BYTE(b);
        }
        return length;
    }

    // The data may go on after the end code (the rest of its sub-block, or more
    // sub-blocks); everything up to the empty sub-block belongs to this image.
    void SkipRest() {
        if (m_ended) return;
        for (;;) {
            const int length = ReadByte();
            if (length <= 0) return;
            for (int i = 0; i < length; ++i)
                if (ReadByte() == kNoByte) return;
        }
    }

private:
    PxFile* const m_file;
    LONG m_index = kReadAhead + 1;  // the read-ahead starts empty
    LONG m_count = 0;
    bool m_ended = false;  // the empty sub-block was read
    BYTE m_buffer[kReadAhead + 1];
    BYTE m_block[255];
};

hs::GifDataEnd PxImageGIF::RunDataDecoder(PxFile* file, const hs::GifImageDescriptor& frame, bool reportErrors) {
    DataReader reader(file);
    const hs::GifDataEnd end = DecodeData(reader, frame);
    if (reportErrors) ReportDataEnd(end);
    reader.SkipRest();
    return end;
}

// The texts of the two ends that leave no pixels; the others say nothing.
void PxImageGIF::ReportDataEnd(hs::GifDataEnd end) {
    if (end == hs::GifDataEnd::kBadMinCodeSize) AppendLastErrorText("LZW minimum code size not valid. ");
    if (end == hs::GifDataEnd::kOutOfMemory) AppendLastErrorText("LZW line buffer not allocated. ");
}

// The data's lines are as wide as the whole frame; OutputLine keeps what is shown.
hs::GifDataEnd PxImageGIF::DecodeData(DataReader& reader, const hs::GifImageDescriptor& frame) {
    const int size = reader.ReadByte();
    if (size == kNoByte) return hs::GifDataEnd::kInputEnded;
    if (!hs::GifMinCodeSizeAllowed(size, kQuirks)) return hs::GifDataEnd::kBadMinCodeSize;
    if (frame.width == 0) return hs::GifDataEnd::kEndOfData;  // a frame without columns has no pixels to place
    const LONG lineWidth = LONG(frame.width);
    const size_t width = frame.width;
    hs::GifRowOrder rows(frame.height, frame.interlaced);
    hs::GifPixels decoded;
    const hs::GifDataEnd end = hs::DecodeGifData(size, width * frame.height, reader, kQuirks, decoded);
    if (end == hs::GifDataEnd::kOutOfMemory) return end;
    // The rows in the order they came; a partial last row is part of the
    // picture only when the data is complete, not where it was cut short or
    // broke off.
    BYTE* pixels = decoded.Data();
    const size_t count = decoded.Count();
    for (size_t at = 0; at + width <= count; at += width)
        if (!OutputLine(pixels + at, lineWidth, rows)) return hs::GifDataEnd::kFrameFull;
    if (count % width && hs::ResultOfGifData(end) == hs::DecodeResult::kComplete &&
        !OutputLine(pixels + count / width * width, LONG(count % width), rows))
        return hs::GifDataEnd::kFrameFull;
    return end;
}

// Packs the row in place to the image's depth and writes it where the data's
// row order puts it; false once the image has no row left for it.
bool PxImageGIF::OutputLine(BYTE* pixels, LONG length, hs::GifRowOrder& rows) {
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
    if (!m_dib || rows.Done()) return false;
    const LONG row = LONG(rows.Row());  // below 65536
    if (row >= height && !rows.Interlaced()) return false;
    if (row < height) {
        BYTE* bits = GetBits(DWORD(height - 1 - row));
        if (!bits) return false;
        std::memcpy(bits, pixels, size_t(std::min(bytes, LONG(m_effWidth))));
    }
    rows.Advance();
    return true;
}
