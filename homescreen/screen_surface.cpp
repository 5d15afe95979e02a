#include "homescreen/screen_surface.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/png_writer.h"
#include "platform/kernel/files.h"

namespace homescreen {

ScreenSurface::~ScreenSurface() {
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
    m_previous = SelectObject(m_dc.Get(), m_bitmap.Get());
    m_width = width;
    m_height = height;
    m_scale = scale;
    m_bits = bits;
    // DIB rows are padded to four bytes.
    m_bytes = static_cast<size_t>((deviceWidth * depth + 31) / 32 * 4) * static_cast<size_t>(deviceHeight);
    return true;
}

void ScreenSurface::Fill(const RECT& rect, COLORREF color) {
    hs::GdiObject brush(CreateSolidBrush(color));
    if (!brush) return;
    FillRect(m_dc.Get(), &rect, brush.Get());
}

bool ScreenSurface::WritePng(const std::string& path, std::string* error) const {
    if (path != "-") return hs::WritePng(m_bitmap.Get(), path, error);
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
    close(fd);
    bool ok = hs::WritePng(m_bitmap.Get(), temp, error);
    if (ok) {
        const hs::OwnedStream in(hs::OpenRegularStream(temp, &why));
        char chunk[65536];
        size_t n = 0;
        ok = bool(in);
        while (ok && (n = std::fread(chunk, 1, sizeof chunk, in.Get())) > 0) ok = std::fwrite(chunk, 1, n, stdout) == n;
        ok = ok && std::fflush(stdout) == 0;
        if (!ok) *error = std::string("cannot write to standard output: ") + std::strerror(errno);
    }
    std::remove(temp.c_str());
    hs::ForgetTemporaryFile(slot);
    return ok;
}

}  // namespace homescreen
