// Drawing surfaces for tests, fuzz targets and benchmarks: a memory device
// context with a bitmap of its own, and one whose drawing calls are logged.
// Header-only, so that programs without the test framework use it too.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_host.h"

namespace hs_test {

class Surface {
public:
    // A top-down 32-bit DIB section, or a bitmap of the device's own format.
    enum class Kind { Dib32, Compatible };

    Surface(int width, int height, Kind kind = Kind::Dib32) : m_width(width), m_height(height) {
        m_dc = CreateCompatibleDC(0);
        if (kind == Kind::Compatible) {
            Select(CreateCompatibleBitmap(m_dc, width, height));
        } else {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = width;
            info.bmiHeader.biHeight = -height;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            Select(CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &m_bits, 0, 0));
        }
    }
    // A DIB section as `info` describes it (its colour table included).
    explicit Surface(const BITMAPINFO* info)
        : m_width(info->bmiHeader.biWidth),
          m_height(info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight) {
        m_dc = CreateCompatibleDC(0);
        Select(CreateDIBSection(m_dc, info, DIB_RGB_COLORS, &m_bits, 0, 0));
    }
    ~Surface() {
        SelectObject(m_dc, m_previous);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    HDC dc() const { return m_dc; }
    HBITMAP Bitmap() const { return m_bitmap; }
    HGDIOBJ Previous() const { return m_previous; }  // what the context held before
    void* Bits() const { return m_bits; }           // null unless a DIB section
    COLORREF Pixel(int x, int y) const { return GetPixel(m_dc, x, y); }
    void Fill(COLORREF color) {
        RECT all = {0, 0, m_width, m_height};
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(m_dc, &all, brush);
        DeleteObject(brush);
    }

private:
    void Select(HBITMAP bitmap) {
        m_bitmap = bitmap;
        m_previous = SelectObject(m_dc, m_bitmap);
    }

    HDC m_dc = 0;
    HBITMAP m_bitmap = 0;
    HGDIOBJ m_previous = 0;
    void* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
};

// A white surface whose drawing calls after the fill are logged, one line
// each.
class LoggedSurface : public Surface {
public:
    LoggedSurface(int width, int height, Kind kind = Kind::Dib32) : Surface(width, height, kind) {
        Fill(RGB(255, 255, 255));
        hs::SetDrawLogSink(dc(), [this](const std::string& line) { m_lines.push_back(line); }, 0);
    }
    ~LoggedSurface() { hs::DetachDrawLog(dc()); }

    const std::vector<std::string>& Lines() const { return m_lines; }
    // The lines of one operation, in order.
    std::vector<std::string> Ops(const std::string& op) const {
        std::vector<std::string> out;
        for (const std::string& line : m_lines) {
            if (line.find("\"op\":\"" + op + "\"") != std::string::npos) out.push_back(line);
        }
        return out;
    }
    void Clear() { m_lines.clear(); }

private:
    std::vector<std::string> m_lines;
};

}  // namespace hs_test
