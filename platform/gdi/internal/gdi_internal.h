// The objects behind the GDI handles, shared by the GDI units. Not part of
// the platform's public surface.
#pragma once

#include <atomic>
#include <initializer_list>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/base/handle_table.h"
#include "platform/gdi/dib_row.h"
#include "platform/gdi/gdi_host.h"

namespace hs::gdi {

// Largest bitmap side and pixel area we agree to allocate: far beyond any
// screen or picture the plug-ins handle, small enough that sizes never
// overflow.
inline constexpr int kMaxSide = 16384;
inline constexpr int64_t kMaxBytes = 256ll * 1024 * 1024;
// Largest number of device pixels per layout pixel.
inline constexpr int kMaxScale = 4;

// A bitmap: always device independent, with its own pixel memory.
class Surface final : public HandleObject {
public:
    // Makes the pixel memory (zeroed), at least `minBytes` long; false when
    // the format or size is refused.
    // The pixels are zero unless `cleared` is false (for a caller that writes
    // every byte at once).
    bool Allocate(int width, int height, int bitsPerPixel, bool bottomUp, size_t minBytes = 0, bool cleared = true);
    // 16 and 32 bits: masks of red, green and blue (contiguous bit runs).
    bool SetMasks(DWORD red, DWORD green, DWORD blue);

    int width = 0;
    int height = 0;
    int bpp = 0;
    bool bottomUp = false;
    int stride = 0;
    bool isDibSection = false;
    bool stock = false;
    BITMAPINFOHEADER header{};  // as the caller gave it (DIB sections)
    std::vector<RGBQUAD> palette;
    DWORD masks[3] = {0, 0, 0};
    bool hasMasks = false;  // BI_BITFIELDS
    std::atomic<int> selectedIn{0};

    uint8_t* Bits() { return m_pixels.get(); }
    const uint8_t* Bits() const { return m_pixels.get(); }
    size_t ByteSize() const { return static_cast<size_t>(stride) * static_cast<size_t>(height); }

    uint8_t* Row(int y) {
        return m_pixels.get() + DibRow(static_cast<size_t>(y), static_cast<size_t>(height), bottomUp) * stride;
    }
    const uint8_t* Row(int y) const {
        return m_pixels.get() + DibRow(static_cast<size_t>(y), static_cast<size_t>(height), bottomUp) * stride;
    }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    // Native pixel values (palette index, packed 16 bits, 0x00RRGGBB for 24
    // and 32 bits in memory order B, G, R).
    uint32_t GetNative(int x, int y) const;
    void PutNative(int x, int y, uint32_t value);
    // Colour conversion: a colour becomes the nearest the format holds; a
    // native value becomes its colour (low bits of 5- and 6-bit channels 0).
    uint32_t ToNative(COLORREF color) const;
    COLORREF FromNative(uint32_t value) const;
    // Channels widened to 8 bits by repeating their top bits (for output).
    void NativeToRgb8(uint32_t value, uint8_t rgb[3]) const;
    // 32 bits in memory order blue, green, red, unused.
    bool IsBgrx() const { return bpp == 32 && masks[0] == 0x00FF0000u && masks[1] == 0x0000FF00u && masks[2] == 0x000000FFu; }
    uint32_t NativeMask() const { return bpp >= 32 ? 0xFFFFFFFFu : ((1u << bpp) - 1u); }

    COLORREF GetColor(int x, int y) const { return FromNative(GetNative(x, y)); }
    void PutColor(int x, int y, COLORREF c) { PutNative(x, y, ToNative(c)); }

private:
    struct ChannelShape {
        int shift = 0;
        int bits = 0;
    };
    static ChannelShape ShapeOf(DWORD mask);
    // A channel of a native value at eight bits, its low bits 0.
    static uint32_t Channel8(uint32_t value, const ChannelShape& shape);
    uint8_t NearestPaletteIndex(COLORREF color) const;

    struct FreePixels {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], FreePixels> m_pixels;
    ChannelShape m_channels[3];
    mutable std::mutex m_paletteCacheLock;
    mutable COLORREF m_cachedColor = CLR_INVALID;
    mutable uint8_t m_cachedIndex = 0;
};

class Pen final : public HandleObject {
public:
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
    bool stock = false;
};

class Brush final : public HandleObject {
public:
    int style = BS_SOLID;
    COLORREF color = 0;
    bool stock = false;
};

class FontFace;  // gdi_font.cpp

class Font final : public HandleObject {
public:
    LOGFONTW description{};
    bool stock = false;
    // The resolved face for a device context of the scale (1 to kMaxScale),
    // rasterised at scale times the described height; made on first use;
    // null only when no font at all can be opened on this machine.
    FontFace* Face(int scale = 1);
    Font();
    ~Font() override;

private:
    std::once_flag m_resolved[kMaxScale];
    std::unique_ptr<FontFace> m_face[kMaxScale];
    // The faces made, for a check without call_once's own cost on every text
    // call; null until made (and for good when none could be).
    std::atomic<FontFace*> m_made[kMaxScale] = {};
};

class Icon final : public HandleObject {
public:
    BOOL fIcon = TRUE;
    DWORD xHotspot = 0;
    DWORD yHotspot = 0;
    std::shared_ptr<Surface> mask;
    std::shared_ptr<Surface> color;  // may be null
    // Whether the colour image carries alpha, found once: the icon's own
    // copies never change after creation.
    bool colorHasAlpha = false;
    // The bitmaps may hold more pixels than the icon covers (a larger entry
    // of its file, for scaled screens): the layout size, 0 when it is the
    // bitmaps' own.
    int layoutWidth = 0;
    int layoutHeight = 0;
    // The bitmaps' own size.
    int ImageWidth() const { return mask ? mask->width : 0; }
    int ImageHeight() const { return mask ? (color ? mask->height : mask->height / 2) : 0; }
    // The size it is drawn at, in layout pixels.
    int Width() const { return layoutWidth > 0 ? layoutWidth : ImageWidth(); }
    int Height() const { return layoutHeight > 0 ? layoutHeight : ImageHeight(); }
};

class DrawLog;  // gdi_draw_log.cpp

class DeviceContext final : public HandleObject {
public:
    int deviceWidth = 240;
    int deviceHeight = 320;
    int deviceBpp = 32;
    // The density the device reports (LOGPIXELSX is 96 times it): the scale of
    // the screen or context it was made compatible with, or its own once set.
    // A memory context of a dense screen draws at scale 1 but still says how
    // dense that screen is, so that its maker can pick pictures for it.
    int deviceScale = 1;
    // Device pixels per layout pixel (1 to 4): every coordinate, size and pen
    // width a call passes is multiplied by it before rasterising.
    int scale = 1;

    std::shared_ptr<Surface> bitmap;
    HBITMAP bitmapHandle = 0;
    std::shared_ptr<Pen> pen;
    HPEN penHandle = 0;
    std::shared_ptr<Brush> brush;
    HBRUSH brushHandle = 0;
    std::shared_ptr<Font> font;
    HFONT fontHandle = 0;

    int rop2 = R2_COPYPEN;
    int bkMode = OPAQUE;
    COLORREF bkColor = 0x00FFFFFF;
    COLORREF textColor = 0;
    int polyFillMode = ALTERNATE;
    POINT current{0, 0};

    std::shared_ptr<DrawLog> log;

    ~DeviceContext() override;
};

// The GDI's objects are final classes, so an object is of the class asked
// for exactly when its type is that class: one comparison instead of
// dynamic_cast's search (the GDI looks handles up many times per paint).
template <class T>
std::shared_ptr<T> AsGdiObject(std::shared_ptr<HandleObject> object) {
    static_assert(std::is_final_v<T>);
    if (!object || typeid(*object) != typeid(T)) return nullptr;
    return std::static_pointer_cast<T>(std::move(object));
}

// Handle look-ups.
std::shared_ptr<DeviceContext> LookupDC(HDC hdc);
std::shared_ptr<Surface> LookupBitmap(HBITMAP bitmap);
std::shared_ptr<Pen> LookupPen(HPEN pen);
std::shared_ptr<Brush> LookupBrush(HBRUSH brush);
std::shared_ptr<Font> LookupFont(HFONT font);
std::shared_ptr<Icon> LookupIcon(HICON icon);

// Copies a bitmap's pixels into a new one of the same format.
std::shared_ptr<Surface> CopySurface(const Surface& source);

// Pen raster operation on native values.
uint32_t ApplyRop2(int rop2, uint32_t pen, uint32_t dest, uint32_t mask);

// Drawing log: true when the device context records; `Emit` adds the band,
// the operation and the device context's fields to the body given.
bool Logging(const DeviceContext& dc);
void EmitLog(const DeviceContext& dc, const char* op, const std::string& body, bool ok);
std::string JsonColor(COLORREF c);
std::string JsonRect(const RECT& r);
// A JSON array of the numbers: points, sizes, boxes.
std::string JsonInts(std::initializer_list<int64_t> values);
std::string JsonPen(const DeviceContext& dc);
std::string JsonBrush(const Brush* brush);
std::string JsonFont(const DeviceContext& dc);

}  // namespace hs::gdi
