/*
 * Holds the pixels of a screen in a DIB section and turns them into a PNG. A successful Create
 * selects the bitmap into the memory context, and from then on painting through the context and
 * reading through m_bits reach the same bytes. For a see-through screen, the caller paints the
 * same content on two surfaces, and TakeAlphaFrom rewrites the black one's pixels in place with
 * the alpha it works out. That sets m_alpha, which decides whether the writer passes on the bitmap
 * or converts it to RGBA.
 */
#include "homescreen/screen_surface.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/png_writer.h"
#include "platform/kernel/files.h"

namespace homescreen {
namespace {

// A premultiplied channel back to its colour (a pixel that shows nothing
// has none).
uint8_t Unpremultiplied(uint8_t channel, uint8_t alpha) {
    // Adding half of alpha rounds to nearest: channel 64 at alpha 128 gives (16320 + 64) / 128 =
    // 128. The cap matters where a channel exceeds its alpha.
    if (alpha == 0) return 0;
    return static_cast<uint8_t>(std::min(255, (channel * 255 + alpha / 2) / alpha));
}

}  // namespace

ScreenSurface::~ScreenSurface() {
    // The members are released after this body, and GDI does not delete a bitmap that is still
    // selected into a context.
    if (m_dc && m_previous) SelectObject(m_dc.Get(), m_previous);
}

bool ScreenSurface::Create(int width, int height, int depth, int scale, std::string* error) {
    if (!hs::SetScreenFormat(width, height, depth)) {
        *error = "the screen format " + std::to_string(width) + "x" + std::to_string(height) + " at " +
                 std::to_string(depth) + " bits is refused";
        return false;
    }
    m_dc.Reset(CreateCompatibleDC(0));
    if (!m_dc || !hs::SetDeviceScale(m_dc.Get(), scale)) {
        *error = "cannot create the screen's device context";
        return false;
    }
    const int deviceWidth = width * scale, deviceHeight = height * scale;
    // The header and, for 5-6-5, its three masks.
    struct {
        BITMAPINFOHEADER header;
        // BITMAPINFO itself has room for one colour entry only, and BI_BITFIELDS reads three masks
        // directly behind the header.
        DWORD masks[3];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = deviceWidth;
    info.header.biHeight = -deviceHeight;  // top-down
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(depth);
    if (depth == 16) {
        info.header.biCompression = BI_BITFIELDS;
        info.masks[0] = 0xF800;
        info.masks[1] = 0x07E0;
        info.masks[2] = 0x001F;
    } else {
        info.header.biCompression = BI_RGB;
    }
    void* bits = nullptr;
    m_bitmap.Reset(
        CreateDIBSection(m_dc.Get(), reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, 0, 0));
    if (!m_bitmap) {
        *error = "cannot create a " + std::to_string(deviceWidth) + "x" + std::to_string(deviceHeight) + " screen bitmap";
        return false;
    }
    // The size and bits are recorded only from here on, so a first Create that fails leaves the
    // surface with no pixels.
    m_previous = SelectObject(m_dc.Get(), m_bitmap.Get());
    m_width = width;
    m_height = height;
    m_scale = scale;
    m_bits = bits;
    m_depth = depth;
    m_alpha = false;
    // DIB rows are padded to four bytes.
    m_bytes = static_cast<size_t>((deviceWidth * depth + 31) / 32 * 4) * static_cast<size_t>(deviceHeight);
    return true;
}

void ScreenSurface::Fill(const RECT& rect, COLORREF color) {
    hs::GdiObject brush(CreateSolidBrush(color));
    if (!brush) return;
    FillRect(m_dc.Get(), &rect, brush.Get());
}

RECT ScreenSurface::DeviceRect(const RECT& rect) const {
    // Clamped in layout pixels, then scaled: at width 240 and scale 2, -5 becomes 0 and 250
    // becomes 480. A rectangle wholly outside comes out empty.
    auto clamp = [this](LONG v, int limit) { return std::clamp<LONG>(v, 0, limit) * m_scale; };
    return RECT{clamp(rect.left, m_width), clamp(rect.top, m_height), clamp(rect.right, m_width),
                clamp(rect.bottom, m_height)};
}

void ScreenSurface::TakeAlphaFrom(const ScreenSurface& overWhite, const RECT& rect) {
    // One byte offset serves both buffers below, so they must agree in depth and device size;
    // otherwise nothing changes, not even m_alpha.
    if (!m_bits || !overWhite.m_bits || m_depth != 32 || overWhite.m_depth != 32 ||
        overWhite.DeviceWidth() != DeviceWidth() || overWhite.DeviceHeight() != DeviceHeight())
        return;
    m_alpha = true;
    const RECT d = DeviceRect(rect);
    const size_t stride = static_cast<size_t>(DeviceWidth()) * 4;
    for (LONG y = d.top; y < d.bottom; ++y) {
        const size_t at = static_cast<size_t>(y) * stride + static_cast<size_t>(d.left) * 4;
        uint8_t* black = static_cast<uint8_t*>(m_bits) + at;
        const uint8_t* white = static_cast<const uint8_t*>(overWhite.m_bits) + at;
        for (LONG x = d.left; x < d.right; ++x, black += 4, white += 4) {
            // How much of the backdrop shows through: the most that any
            // channel moved between the two backdrops.
            int through = 0;
            // Over black a pixel is its premultiplied colour; over white each channel gains 255 -
            // alpha. With 0, 0, 128 over black and 127, 127, 255 over white, the gain is 127 and
            // alpha 128. Equal pixels give 255, an untouched black and white pair 0.
            for (int c = 0; c < 3; ++c) through = std::max(through, white[c] - black[c]);
            const uint8_t alpha = static_cast<uint8_t>(255 - through);
            // A band painted differently the second time could leave a
            // channel above its alpha, which no premultiplied pixel has.
            for (int c = 0; c < 3; ++c) black[c] = std::min(black[c], alpha);
            black[3] = alpha;
        }
    }
}

bool ScreenSurface::WriteOpaqueOrRgba(const std::string& path, std::string* error) const {
    if (!m_alpha) return hs::WritePng(m_bitmap.Get(), path, error);
    const size_t pixels = static_cast<size_t>(DeviceWidth()) * static_cast<size_t>(DeviceHeight());
    std::vector<uint8_t> rgba(pixels * 4);
    const uint8_t* bgra = static_cast<const uint8_t*>(m_bits);
    // Runs straight across row ends: m_alpha is set only at 32 bits, where rows have no padding.
    // The bitmap stores blue first, hence the swapped indexes.
    for (size_t i = 0; i < pixels; ++i, bgra += 4) {
        uint8_t* out = &rgba[i * 4];
        out[0] = Unpremultiplied(bgra[2], bgra[3]);
        out[1] = Unpremultiplied(bgra[1], bgra[3]);
        out[2] = Unpremultiplied(bgra[0], bgra[3]);
        out[3] = bgra[3];
    }
    return hs::WritePngRgba(path, DeviceWidth(), DeviceHeight(), rgba.data(), static_cast<size_t>(DeviceWidth()) * 4,
                            error);
}

bool ScreenSurface::WritePng(const std::string& path, std::string* error) const {
    if (path != "-") return WriteOpaqueOrRgba(path, error);
    // Standard output: the picture is made whole in a private file first, so
    // a failure sends nothing at all rather than half a picture. The file
    // is removed on a handled signal too.
    const char* tmp = std::getenv("TMPDIR");
    std::string temp, why;
    int slot = -1;
    const int fd =
        hs::CreateTemporaryBeside(std::string(tmp && *tmp ? tmp : "/tmp") + "/homescreen-png", 0600, &temp, &slot, &why);
    if (fd < 0) {
        *error = "cannot make a temporary file: " + why;
        return false;
    }
    // Only the name is needed: the picture is written by path and opened again for reading
    // afterwards.
    close(fd);
    bool ok = WriteOpaqueOrRgba(temp, error);
    if (ok) {
        const hs::OwnedStream in(hs::OpenRegularStream(temp, &why));
        char chunk[65536];
        size_t n = 0;
        ok = bool(in);
        while (ok && (n = std::fread(chunk, 1, sizeof chunk, in.Get())) > 0) ok = std::fwrite(chunk, 1, n, stdout) == n;
        // Output is buffered, so a full disk or closed pipe may show up only at the flush.
        ok = ok && std::fflush(stdout) == 0;
        if (!ok) *error = std::string("cannot write to standard output: ") + std::strerror(errno);
    }
    // Done on success and failure alike, and before the slot is forgotten, so that a signal in
    // between still finds the file registered.
    std::remove(temp.c_str());
    hs::ForgetTemporaryFile(slot);
    return ok;
}

}  // namespace homescreen
