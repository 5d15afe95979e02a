#include "clock/clock_image.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "clock/clock_settings.h"
#include "platform/base/trace.h"
#include "platform/base/wide_string.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
#include "platform/picture/dense_pictures.h"
#include "platform/picture/image_decompressor.h"
#include "platform/shell/shell.h"

namespace {

constexpr size_t kCandidateCapacity = 262;
constexpr DWORD kReadChunk = 1024;

bool OpensExclusively(const WCHAR* path) {
    // Share mode 0 makes the open fail while another handle to the file is open, so a file in use
    // counts as not found. The handle closes again on return.
    HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    hs::KernelHandle opened(file);
    return true;
}

// Joins parts into a candidate of at most kCandidateCapacity units (cut there).
void Join(WCHAR (&out)[kCandidateCapacity], std::initializer_list<const WCHAR*> parts) {
    std::u16string joined;
    for (const WCHAR* part : parts) {
        joined += part;
    }
    hs::CopyWide(out, kCandidateCapacity, joined.c_str());
}

// The decoder's read callback; userValue carries the file handle that LoadFile put into the
// parameters. At the end of the file ReadFile succeeds with 0 bytes, so the end and a failed read
// both return 0.
DWORD ReadFromFile(LPSTR buffer, DWORD capacity, ULONG_PTR userValue) {
    HANDLE file = static_cast<HANDLE>(userValue);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD read = 0;
    if (!ReadFile(file, buffer, capacity, &read, nullptr)) {
        return 0;
    }
    return read;
}

void IgnoreProgress(void*, BOOL, ULONG_PTR) {}

}  // namespace

bool FindImageFile(const WCHAR* name, WCHAR* destination, size_t capacity) {
    WCHAR candidate[kCandidateCapacity] = {};

    Join(candidate, {name});
    bool found = OpensExclusively(candidate);

    if (!found) {
        WCHAR dataFolder[MAX_PATH] = {};
        // FALSE means the folder is not created when it does not exist.
        if (SHGetSpecialFolderPath(0, dataFolder, CSIDL_APPDATA, FALSE)) {
            Join(candidate, {dataFolder, u"\\home\\", name});
            found = OpensExclusively(candidate);
        }
    }
    if (!found) {
        // The storage card's autorun program, cut after its first folder:
        // "\Storage Card\2577\autorun.exe" gives "\Storage Card\". Paths
        // become host paths with slashes, so a slash separates folders too.
        WCHAR autorun[MAX_PATH] = {};
        if (SHGetAutoRunPath(autorun) && autorun[0] != 0) {
            auto separator = [](WCHAR c) { return c == u'\\' || c == u'/'; };
            // Starting at 1 skips the leading separator. In the example the scan stops at index
            // 13, the backslash after "Storage Card", and the terminator goes to index 14.
            size_t cut = 1;
            while (autorun[cut] != 0 && !separator(autorun[cut])) {
                ++cut;
            }
            // With no second separator, as in "\autorun.exe", the scan ends at the terminator and
            // this place is not tried.
            if (separator(autorun[cut])) {
                autorun[cut + 1] = 0;
                Join(candidate, {autorun, u"home\\", name});
                found = OpensExclusively(candidate);
            }
        }
    }
    if (!found) {
        Join(candidate, {u"windows\\", name});
        found = OpensExclusively(candidate);
    }
    if (found) {
        hs::CopyWide(destination, capacity, candidate);
    }
    return found;
}

ClockImage::~ClockImage() {
    if (m_memoryDC && m_defaultBitmap != 0) {
        // After a successful load this returns m_bitmap, which its owner deletes, so the check
        // below leaves it alone.
        HGDIOBJ previous = SelectObject(m_memoryDC.Get(), m_defaultBitmap);
        // After failed loads the screen-sized placeholder is still selected;
        // it is ours and goes as well.
        if (previous != 0 && previous != m_bitmap.Get() && previous != m_defaultBitmap) {
            DeleteObject(previous);
        }
    }
    // The context, then the bitmap, go with their owners.
}

void ClockImage::ReleaseBitmap() {
    if (!m_bitmap) {
        return;
    }
    // The default bitmap goes in first, since deleting a bitmap that is still selected fails.
    // Width and height are left as they are; LoadFile sets them on every way out.
    SelectObject(m_memoryDC.Get(), m_defaultBitmap);
    m_bitmap.Reset();
}

bool ClockImage::LoadFile(HDC hdc, const WCHAR* path) {
    ReleaseBitmap();
    if (!m_memoryDC) {
        m_memoryDC.Reset(CreateCompatibleDC(hdc));
        if (!m_memoryDC) {
            m_width = m_height = 0;
            return false;
        }
        HBITMAP placeholder = CreateCompatibleBitmap(hdc, GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES));
        m_defaultBitmap = SelectObject(m_memoryDC.Get(), placeholder);
    }
    // On a dense screen the face drawn for it, when there is one beside the
    // plain face; one that does not decode is said once and not tried again,
    // though the plain face, when it fails too, is tried on every paint.
    if (!m_denseRefused) {
        const hs::DensePicture dense = hs::FindDensePicture(path, hs::PictureScaleOf(hdc));
        if (!dense.name.empty()) {
            if (DecodeFile(hdc, dense.name.c_str())) {
                m_pixelScale = dense.scale;
                return true;
            }
            m_denseRefused = true;
            hs::TraceFormat("Clock face %s: the picture does not decode; the plain face is shown",
                            hs::ToUtf8(dense.name).c_str());
        }
    }
    m_pixelScale = 1;
    return DecodeFile(hdc, path);
}

bool ClockImage::DecodeFile(HDC hdc, const WCHAR* path) {
    HANDLE opened = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (opened == INVALID_HANDLE_VALUE) {
        m_width = m_height = 0;
        return false;
    }
    hs::KernelHandle file(opened);
    BYTE workBuffer[kReadChunk];
    std::memset(workBuffer, 0, sizeof(workBuffer));
    ImageDecompressParams params = {};
    params.size = kImageDecompressParamsSize;
    params.buffer = workBuffer;
    params.bufferCapacity = kReadChunk;
    params.bufferUsed = 0;
    params.bitmapOut = m_bitmap.Out();
    params.renderOut = nullptr;
    params.bitDepth = GetDeviceCaps(hdc, BITSPIXEL);
    params.userValue = file.Get();
    params.dc = m_memoryDC.Get();
    params.scalePercent = 100;
    params.maxWidth = 10000;
    params.maxHeight = 10000;
    params.readData = ReadFromFile;
    params.progress = IgnoreProgress;
    params.transparentOverride = 0xFFFFFFFF;
    DecompressImageIndirect(&params);  // only the bitmap that comes back counts
    file.Reset();

    if (!m_bitmap) {
        m_width = m_height = 0;
        return false;
    }
    HGDIOBJ replaced = SelectObject(m_memoryDC.Get(), m_bitmap.Get());
    if (replaced != 0 && replaced != m_defaultBitmap) {
        DeleteObject(replaced);  // the placeholder
    }
    BITMAP info = {};
    GetObjectW(m_bitmap.Get(), sizeof(info), &info);
    m_width = info.bmWidth;
    m_height = info.bmHeight;
    return true;
}

// Reads whatever bitmap is selected, which after a failed first load is the placeholder.
COLORREF ClockImage::CornerColour() const { return m_memoryDC ? GetPixel(m_memoryDC.Get(), 0, 0) : 0; }

void ClockImage::DrawTransparent(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, COLORREF transparent) const {
    // The face's own size is in layout pixels: a dense face has m_pixelScale
    // pixels for each.
    auto layout = [this](LONG pixels) { return pixels / m_pixelScale + (pixels % m_pixelScale ? 1 : 0); };
    if (cx == -1) {
        cx = layout(m_width);
    }
    if (cy == -1) {
        cy = layout(m_height);
    }
    if (transparent == kCornerPixelColour) {
        transparent = CornerColour();
    }
    // Without a picture there is nothing to show.
    if (!m_memoryDC || m_width <= 0 || m_height <= 0) {
        return;
    }
    TransparentImage(hdc, x, y, cx, cy, m_memoryDC.Get(), 0, 0, m_width, m_height, transparent);
}
