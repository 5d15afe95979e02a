/*
 * Keeps a picture as one heap block laid out as a DIB: header, palette, then rows padded to four
 * bytes. m_header repeats the block's header, and the size and offset arithmetic relies on it
 * matching the block. Load opens a file, passes the stream to the Decode of the image's class and
 * makes from the resulting block the GDI bitmap that drawing uses, unless the decoder supplied
 * one. An image frees its own block, but a shadow only borrows another image's, so calls that
 * would free or replace it refuse. Failed loads and allocations leave their reason in the
 * last-error text.
 */
#include "image/px_image.h"

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "image/px_file.h"
#include "platform/gdi/gdi_host.h"
#include "platform/kernel/files.h"

namespace {

// Upper bound for palette plus pixels of one image, shared by the whole process. Create reads it
// at each call, so a change leaves existing blocks alone. Relaxed order is enough because no other
// data depends on the value.
std::atomic<uint64_t> g_maxMemory{PxImage::kDefaultMaxMemory};

// 100 / 2.54: pixels per metre from dots per inch.
constexpr double kInchesPerMetre = 39.37007874015748;

// Rounds to the nearest whole number: 96 dpi gives 3779.53 and so 3780. The result is clamped
// first because converting a double beyond LONG's range is undefined.
LONG PelsPerMetre(LONG dpi) {
    double pels = std::floor(dpi * kInchesPerMetre + 0.5);
    if (pels > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
    if (pels < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(pels);
}

// Rounds up to a depth that Create can lay out: 0 becomes 1, 2 becomes 4, and everything above 8,
// 16 and 32 included, becomes 24.
WORD NormalisedBpp(DWORD bpp) {
    if (bpp <= 1) return 1;
    if (bpp <= 4) return 4;
    if (bpp <= 8) return 8;
    return 24;
}

}  // namespace

// ------------------------------------------------------------ construction

PxImage::PxImage(DWORD type) : m_dib(nullptr), m_effWidth(0), m_pixels(nullptr), m_shadow(nullptr), m_bitmap(0) {
    memset(&m_header, 0, sizeof m_header);
    memset(&m_info, 0, sizeof m_info);
    m_info.type = type;
    // -1 stands for no transparent index, since 0 is a valid palette entry.
    m_info.transIndex = -1;
    m_info.jpegQuality = 90;
    m_info.enabled = true;
    m_info.pixelScale = 1;
    // Must follow the memsets, because the resolution goes into both m_info and m_header. Create
    // leaves those header fields alone, so they reach the block it makes.
    SetXDPI(96);
    SetYDPI(96);
}

PxImage::PxImage(const PxImage& src) : PxImage(src, true) {}

// Delegating first gives the members their empty state, which CopyFrom needs: it calls Destroy and
// Create, and both look at the old block, shadow and bitmap.
PxImage::PxImage(const PxImage& src, bool copyPixels) : PxImage(IMAGE_TYPE_NONE) { CopyFrom(src, copyPixels); }

PxImage& PxImage::operator=(const PxImage& src) {
    // Copying onto itself would let Create clear the palette of the very block that is to be
    // copied.
    if (this != &src) CopyFrom(src, true);
    return *this;
}

PxImage::~PxImage() {
    if (!Destroy()) {
        // A shadow frees nothing of the block it shares, but the bitmap is its own.
        SetBitmap(0);
    }
}

// Takes over settings, block and palette but not the GDI bitmap. Without copyPixels the new rows
// stay unset. On a shadow, Destroy and Create refuse, so only m_info changes.
void PxImage::CopyFrom(const PxImage& src, bool copyPixels) {
    m_info = src.m_info;
    if (!src.m_dib) {
        // Nothing to copy pixels from (an empty image, or one that holds only
        // a bitmap): the copy is empty too but reports the same header.
        if (Destroy()) {
            // A shadow keeps the block it borrows, so its header must go on describing that block.
            m_header = src.m_header;
        }
        return;
    }
    if (!Create(src.GetWidth(), src.GetHeight(), src.GetBpp(), src.GetType())) return;
    // Create may choose another depth or header size than the source has; equal sizes ensure that
    // the copy stays within both blocks.
    if (copyPixels && src.GetSize() == GetSize()) {
        memcpy(m_dib, src.m_dib, GetSize());
        // Brings back what Create does not take as an argument, such as the resolution. The row
        // pointer is worked out again afterwards because its offset depends on the header just
        // copied.
        m_header = src.m_header;
        m_pixels = GetBits(0);
        return;
    }
    const RGBQUAD* palette = src.GetPalette();
    if (palette && GetPalette()) {
        DWORD entries = src.GetNumColors();
        // The count is cut to the smaller of the two palettes, and to 256, so the copy overruns
        // neither.
        if (entries > 256) entries = 256;
        if (entries > GetNumColors()) entries = GetNumColors();
        memcpy(GetPalette(), palette, entries * sizeof(RGBQUAD));
    }
}

// -------------------------------------------------------------------- core

bool PxImage::Destroy() {
    // A shadow is left wholly untouched, its bitmap included. For other images m_header survives
    // the call, so the width and height still report the last picture; IsValid tells whether a
    // block exists.
    if (m_shadow) return false;
    if (m_dib) {
        free(m_dib);
        m_dib = nullptr;
        m_pixels = nullptr;
    }
    SetBitmap(0);
    return true;
}

BYTE* PxImage::Create(DWORD width, DWORD height, DWORD bpp, DWORD type) {
    // A block of the size asked for is kept rather than freed and allocated
    // again: the GIF decoder creates each frame's image twice (once when it
    // counts the frames, once when it decodes one), and for a small icon the
    // allocator's round trip is a good part of the decode.
    if (m_shadow) return nullptr;  // the block is not this image's to replace
    // The block is detached so that Destroy drops only the bitmap. Its size has to be taken now,
    // while m_header still describes it, and from here each way out must reuse or free it.
    BYTE* const reusable = m_dib;
    const size_t reusableSize = reusable ? GetSize() : 0;
    m_dib = nullptr;
    m_pixels = nullptr;
    Destroy();  // the GDI bitmap

    const WORD bits = NormalisedBpp(bpp);
    const DWORD colors = bits <= 8 ? (1u << bits) : 0;
    // Widths and heights are signed in the header; beyond that nothing is
    // computed, so the arithmetic below stays far inside 64 bits.
    const uint64_t limit = g_maxMemory.load(std::memory_order_relaxed);
    bool tooLarge = width > static_cast<DWORD>(std::numeric_limits<LONG>::max()) ||
                    height > static_cast<DWORD>(std::numeric_limits<LONG>::max());
    uint64_t effWidth = 0, imageSize = 0, body = 0;
    if (!tooLarge) {
        // Rows are padded to whole 32-bit units: 10 pixels at 24 bits are 240 bits, (240 + 31) /
        // 32 = 8 units, so 32 bytes.
        effWidth = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
        imageSize = effWidth * height;
        body = imageSize + colors * sizeof(RGBQUAD);
        // The limit does not count the header. The second test keeps the total within a DWORD, the
        // type GetSize returns.
        tooLarge = body > limit || body + sizeof(BITMAPINFOHEADER) > std::numeric_limits<DWORD>::max();
    }
    // The previous picture is lost when Create fails, here or at the allocation, while m_header
    // keeps the old size. Callers must therefore test the returned pointer, not the dimensions.
    if (tooLarge) {
        free(reusable);
        SetLastErrorText("PXIMAGE_MAX_MEMORY exceeded");
        return nullptr;
    }

    const size_t total = static_cast<size_t>(body + sizeof(BITMAPINFOHEADER));
    BYTE* block = reusable;
    // With no old block the size is 0, which a total that includes the header cannot equal, so
    // malloc runs. Freeing first avoids holding both blocks at once.
    if (total != reusableSize) {
        free(reusable);
        block = static_cast<BYTE*>(malloc(total));
    }
    if (!block) {
        SetLastErrorText("PxImage::Create can't allocate memory");
        return nullptr;
    }

    m_header.biSize = sizeof(BITMAPINFOHEADER);
    m_header.biWidth = static_cast<LONG>(width);
    m_header.biHeight = static_cast<LONG>(height);
    m_header.biPlanes = 1;
    m_header.biBitCount = bits;
    m_header.biCompression = BI_RGB;
    m_header.biSizeImage = static_cast<DWORD>(imageSize);
    m_header.biClrUsed = colors;
    m_header.biClrImportant = 0;
    m_effWidth = static_cast<DWORD>(effWidth);
    m_info.type = type;
    // A new palette: an earlier nearest-colour answer no longer holds.
    ClearMemo();

    m_dib = block;
    // Only the palette is cleared; the pixel rows hold whatever the memory held, so a decoder must
    // write each one. The header must be copied before GetBits, which reads its size from the
    // block.
    memset(m_dib + sizeof(BITMAPINFOHEADER), 0, GetPaletteSize());
    memcpy(m_dib, &m_header, sizeof(BITMAPINFOHEADER));
    m_pixels = GetBits(0);
    return m_dib;
}

BYTE* PxImage::GetBits(DWORD row) const {
    // A negative height is refused before the cast, which would turn it into a huge row count. An
    // image of height 0 has a block but no row, so this gives null for it.
    if (!m_dib || m_header.biHeight < 0 || row >= static_cast<DWORD>(m_header.biHeight)) {
        return nullptr;
    }
    DWORD storedHeaderSize;
    memcpy(&storedHeaderSize, m_dib, sizeof storedHeaderSize);
    // For 10 pixels at 4 bits, row 2 lies at 40 (header) + 64 (16 colours) + 2 * 8 = 120. The cast
    // keeps the product from wrapping at 32 bits.
    return m_dib + storedHeaderSize + GetPaletteSize() + static_cast<size_t>(row) * m_effWidth;
}

DWORD PxImage::GetSize() const { return m_header.biSize + GetPaletteSize() + m_header.biSizeImage; }

DWORD PxImage::GetPaletteSize() const { return m_header.biClrUsed * sizeof(RGBQUAD); }

RGBQUAD* PxImage::GetPalette() const {
    if (!m_dib || m_header.biClrUsed == 0) return nullptr;
    DWORD storedHeaderSize;
    memcpy(&storedHeaderSize, m_dib, sizeof storedHeaderSize);
    return reinterpret_cast<RGBQUAD*>(m_dib + storedHeaderSize);
}

// Moves the block and settings without copying pixels. The target loses its own block and bitmap;
// the source keeps its bitmap.
bool PxImage::Transfer(PxImage& from) {
    // A shadow's block is not its own to hand over.
    if (&from == this || from.m_shadow) return false;
    if (!Destroy()) return false;
    m_dib = from.m_dib;
    m_header = from.m_header;
    m_effWidth = from.m_effWidth;
    m_pixels = from.m_pixels;
    m_info = from.m_info;

    // Without this both images would free the same block. The zeroed type also makes Load refuse
    // the source from now on.
    from.m_dib = nullptr;
    from.m_pixels = nullptr;
    from.m_effWidth = 0;
    memset(&from.m_header, 0, sizeof from.m_header);
    memset(&from.m_info, 0, sizeof from.m_info);
    return true;
}

void PxImage::CopyInfo(const PxImage& from) {
    // Once a block exists, m_info describes that picture and is kept.
    if (!m_dib) m_info = from.m_info;
}

bool PxImage::IsInside(LONG x, LONG y) const {
    return x >= 0 && y >= 0 && x < m_header.biWidth && y < m_header.biHeight;
}

RGBQUAD PxImage::GetTransColor() const {
    // Below 24 bits a set index decides, and one that the palette does not cover gives black.
    // Otherwise the separately stored colour is returned.
    if (m_header.biBitCount < 24 && m_info.transIndex != -1) {
        RGBQUAD none = {0, 0, 0, 0};
        const RGBQUAD* palette = GetPalette();
        if (!palette || m_info.transIndex < 0 || static_cast<DWORD>(m_info.transIndex) >= m_header.biClrUsed) {
            return none;
        }
        return palette[m_info.transIndex];
    }
    return m_info.transColor;
}

bool PxImage::Shadow(PxImage* src) {
    // The source is checked before Destroy, so a refused call leaves the present picture intact.
    // The block is borrowed without any count or notice: src must outlive the shadow and keep its
    // block meanwhile. Settings and bitmap are not shared.
    if (!src || src == this || !src->m_dib || !Destroy()) return false;
    m_shadow = src;
    m_dib = src->m_dib;
    m_header = src->m_header;
    m_effWidth = src->m_effWidth;
    m_pixels = src->m_pixels;
    return true;
}

void PxImage::SetMaxMemory(uint64_t bytes) { g_maxMemory.store(bytes, std::memory_order_relaxed); }

uint64_t PxImage::GetMaxMemory() { return g_maxMemory.load(std::memory_order_relaxed); }

// ------------------------------------------------------ loading (base class)

bool PxImage::Load(const WCHAR* fileName) {
    if (m_info.type < IMAGE_TYPE_BMP || m_info.type > IMAGE_TYPE_LAST) {
        SetLastErrorText("Not initialized for any type.");
        return false;
    }
    if (!fileName) {
        SetLastErrorText("Null File Name");
        return false;
    }
    bool decoded;
    {
        hs::OwnedStream fp(_wfopen(fileName, u"rb"));
        if (!fp) {
            SetLastErrorText("Null File Handle");
            return false;
        }
        decoded = DecodeStream(fp.Get());
    }
    // A bitmap set by the decoder itself is kept. The result reports decoding alone, so true can
    // come with no bitmap, and Draw then returns false.
    if (decoded && !m_bitmap) {
        m_bitmap = MakeBitmap();
        // The image decoded but cannot be drawn: say why, which is most often
        // a picture beyond the drawing surface's limit.
        if (!m_bitmap && GetWidth() && GetHeight())
            SetLastErrorText(hs::BitmapRefusedReason(GetWidth(), GetHeight()).c_str());
    }
    return decoded;
}

bool PxImage::DecodeStream(FILE* fp) {
    PxIOFile file(fp);  // does not own the stream
    return Decode(&file);
}

bool PxImage::Decode(PxFile*) {
    SetLastErrorText("Not Applicable for base class");
    return false;
}

// The frame number is ignored here: these defaults answer for the one picture the header
// describes.
DWORD PxImage::GetFrameWidth(LONG) { return static_cast<DWORD>(m_header.biWidth); }

DWORD PxImage::GetFrameHeight(LONG) { return static_cast<DWORD>(m_header.biHeight); }

DWORD PxImage::GetFrameColors(LONG) { return m_header.biClrUsed; }

void PxImage::SetRequestedSize(DWORD) {}

void PxImage::SetRequestedColors(DWORD) {}

// --------------------------------------------------------- last-error text

void PxImage::SetLastErrorText(const char* text) {
    // Emptying comes first, so text must not point into the stored message, or it would be lost.
    // Null simply clears the message.
    m_info.lastError[0] = '\0';
    AppendLastErrorText(text);
}

void PxImage::AppendLastErrorText(const char* text) {
    if (!text) return;
    char* error = m_info.lastError;
    // Both lengths are capped so that one byte is left for the terminator; text that does not fit
    // is cut off. memmove allows text to overlap the message.
    size_t used = strnlen(error, PXIMAGE_ERROR_CAPACITY - 1);
    size_t room = PXIMAGE_ERROR_CAPACITY - 1 - used;
    size_t n = strnlen(text, room);
    memmove(error + used, text, n);
    error[used + n] = '\0';
}

void PxImage::FormatLastError(const char* format, ...) {
    // Formatted apart first: the arguments may point into the text itself.
    char text[PXIMAGE_ERROR_CAPACITY];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A negative result is a formatting error, after which the buffer's content cannot be relied
    // on.
    if (n < 0) text[0] = '\0';
    SetLastErrorText(text);
}

// --------------------------------------------------------------- accessors

BYTE* PxImage::GetDIB() const { return m_dib; }
DWORD PxImage::GetWidth() const { return static_cast<DWORD>(m_header.biWidth); }
// A top-down section's negative height passes through the cast: -16 reads as 4294967280.
// GetLayoutHeight gives the true extent.
DWORD PxImage::GetHeight() const { return static_cast<DWORD>(m_header.biHeight); }
DWORD PxImage::GetEffWidth() const { return m_effWidth; }
WORD PxImage::GetBpp() const { return m_header.biBitCount; }
DWORD PxImage::GetNumColors() const { return m_header.biClrUsed; }
DWORD PxImage::GetClrImportant() const { return m_header.biClrImportant; }
DWORD PxImage::GetType() const { return m_info.type; }
const char* PxImage::GetLastError() const { return m_info.lastError; }
DWORD PxImage::GetFrameDelay() const { return m_info.frameDelay; }
void PxImage::SetFrameDelay(DWORD delay) { m_info.frameDelay = delay; }

void PxImage::GetOffset(LONG* x, LONG* y) const {
    if (x) *x = m_info.xOffset;
    if (y) *y = m_info.yOffset;
}

void PxImage::SetOffset(LONG x, LONG y) {
    m_info.xOffset = x;
    m_info.yOffset = y;
}

BYTE PxImage::GetJpegQuality() const { return m_info.jpegQuality; }
void PxImage::SetJpegQuality(BYTE quality) { m_info.jpegQuality = quality; }
BYTE PxImage::GetJpegScale() const { return m_info.jpegScale; }
void PxImage::SetJpegScale(BYTE scale) { m_info.jpegScale = scale; }
LONG PxImage::GetXDPI() const { return m_info.xDpi; }
LONG PxImage::GetYDPI() const { return m_info.yDpi; }

void PxImage::SetXDPI(LONG dpi) {
    m_info.xDpi = dpi;
    // Only m_header is updated; a block that already exists keeps the resolution in its own
    // header.
    m_header.biXPelsPerMeter = PelsPerMetre(dpi);
}

void PxImage::SetYDPI(LONG dpi) {
    m_info.yDpi = dpi;
    m_header.biYPelsPerMeter = PelsPerMetre(dpi);
}

// Checked on reading too, because Transfer zeroes the source's settings and LayoutExtent divides
// by this value.
LONG PxImage::GetPixelScale() const { return m_info.pixelScale > 1 ? m_info.pixelScale : 1; }
void PxImage::SetPixelScale(LONG scale) { m_info.pixelScale = scale > 1 ? scale : 1; }

namespace {

// A header's extent (a platform decoder's section may be top-down, with a
// negative height) in layout pixels.
DWORD LayoutExtent(LONG pixels, LONG scale) {
    // Widened before negating, since the smallest LONG has no positive counterpart in its own
    // type.
    const uint64_t extent = pixels < 0 ? uint64_t(-int64_t(pixels)) : uint64_t(pixels);
    // Rounds up so that a partly covered layout pixel counts: 33 pixels at scale 2 give (33 + 1) /
    // 2 = 17.
    return DWORD((extent + uint64_t(scale) - 1) / uint64_t(scale));
}

}  // namespace

DWORD PxImage::GetLayoutWidth() const { return LayoutExtent(m_header.biWidth, GetPixelScale()); }
DWORD PxImage::GetLayoutHeight() const { return LayoutExtent(m_header.biHeight, GetPixelScale()); }

LONG PxImage::GetProgress() const { return m_info.progress; }
void PxImage::SetProgress(LONG progress) { m_info.progress = progress; }
LONG PxImage::GetEscape() const { return m_info.escape; }
void PxImage::SetEscape(LONG escape) { m_info.escape = escape; }
LONG PxImage::GetTransIndex() const { return m_info.transIndex; }
void PxImage::SetTransIndex(LONG index) { m_info.transIndex = index; }

void PxImage::SetTransColor(RGBQUAD color) {
    m_info.transColor.rgbBlue = color.rgbBlue;
    m_info.transColor.rgbGreen = color.rgbGreen;
    m_info.transColor.rgbRed = color.rgbRed;
    m_info.transColor.rgbReserved = 0;
}

// Looks at the palette index alone; a colour given to SetTransColor does not count.
bool PxImage::IsTransparent() const { return m_info.transIndex >= 0; }
DWORD PxImage::GetCodecOption() const { return m_info.codecOption; }
void PxImage::SetCodecOption(DWORD option) { m_info.codecOption = option; }
DWORD PxImage::GetFlags() const { return m_info.flags; }
void PxImage::SetFlags(DWORD flags) { m_info.flags = flags; }
bool PxImage::IsIndexed() const { return m_header.biClrUsed != 0; }
bool PxImage::IsValid() const { return m_dib != nullptr; }
bool PxImage::IsEnabled() const { return m_info.enabled; }
void PxImage::Enable(bool enable) { m_info.enabled = enable; }
LONG PxImage::GetNumFrames() const { return m_info.numFrames; }
void PxImage::SetNumFrames(LONG frames) { m_info.numFrames = frames; }
LONG PxImage::GetFrame() const { return m_info.frame; }
void PxImage::SetFrame(LONG frame) { m_info.frame = frame; }

const WCHAR* PxImage::GetVersion() { return u"PxImage 1.0"; }

// ----------------------------------------------------------- tagPxTextInfo

tagPxTextInfo& tagPxTextInfo::operator=(const tagPxTextInfo& other) {
    // A bytewise copy is right only while the members are plain data with no ownership; the
    // memsets on m_info need the same. The self-check is there because memcpy does not allow
    // overlap.
    if (this != &other) memcpy(static_cast<void*>(this), &other, sizeof *this);
    return *this;
}
