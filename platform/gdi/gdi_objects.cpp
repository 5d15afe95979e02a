// Device contexts and GDI objects: creation, selection, deletion, description;
// device capabilities, system colours and the drawing state of a device context.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/gdi/gdi_host.h"
#include "platform/gdi/internal/gdi_internal.h"

namespace hs::gdi {
namespace {

// The settings that CreateCompatibleDC(0) copies into a new context. Contexts keep their copy, so
// a later SetScreenFormat or SetScreenScale reaches only contexts made from the screen afterwards.
// Every access to the four values takes `lock`, so width, height and depth are read as one
// consistent set.
struct Screen {
    std::mutex lock;
    int width = 240;
    int height = 320;
    int bpp = 32;
    int scale = 1;
};

// Allocated once and never destroyed, so a call made while the process is exiting still finds a
// live lock and values.
Screen& TheScreen() {
    static Screen* screen = new Screen;
    return *screen;
}

// Stock objects live for the whole process; DeleteObject leaves them alone.
struct StockObjects {
    // Indexed directly by the stock object constants, DEFAULT_GUI_FONT being the highest. A slot
    // that nothing fills stays 0, and GetStockObject hands that 0 back.
    HGDIOBJ handles[DEFAULT_GUI_FONT + 1] = {};
    HBITMAP bitmap = 0;  // the 1 x 1 monochrome bitmap of a new memory device context
};

HGDIOBJ AddStockBrush(COLORREF color, int style) {
    auto b = std::make_shared<Brush>();
    b->color = color;
    b->style = style;
    b->stock = true;
    return AddHandle(b, HandleKind::Brush);
}

HGDIOBJ AddStockPen(COLORREF color, int style) {
    auto p = std::make_shared<Pen>();
    p->color = color;
    p->style = style;
    p->width = 1;
    p->stock = true;
    return AddHandle(p, HandleKind::Pen);
}

// Builds the whole set on first use; the static's initialiser runs once even when several threads
// arrive together. The objects go through the ordinary handle table, so look-ups and SelectObject
// need no special path for them.
StockObjects& Stock() {
    static StockObjects* stock = [] {
        auto* s = new StockObjects;
        s->handles[WHITE_BRUSH] = AddStockBrush(RGB(255, 255, 255), BS_SOLID);
        s->handles[LTGRAY_BRUSH] = AddStockBrush(RGB(192, 192, 192), BS_SOLID);
        s->handles[GRAY_BRUSH] = AddStockBrush(RGB(128, 128, 128), BS_SOLID);
        s->handles[DKGRAY_BRUSH] = AddStockBrush(RGB(64, 64, 64), BS_SOLID);
        s->handles[BLACK_BRUSH] = AddStockBrush(RGB(0, 0, 0), BS_SOLID);
        s->handles[NULL_BRUSH] = AddStockBrush(0, BS_NULL);
        s->handles[WHITE_PEN] = AddStockPen(RGB(255, 255, 255), PS_SOLID);
        s->handles[BLACK_PEN] = AddStockPen(RGB(0, 0, 0), PS_SOLID);
        s->handles[NULL_PEN] = AddStockPen(0, PS_NULL);
        // Added to the table directly rather than through CreateFontIndirectW, so this font is not
        // queued for readying ahead and its face is opened at first use.
        auto font = std::make_shared<Font>();
        font->stock = true;
        font->description.lfWeight = FW_NORMAL;
        font->description.lfCharSet = DEFAULT_CHARSET;
        s->handles[SYSTEM_FONT] = AddHandle(font, HandleKind::Font);
        // Two indexes share one handle, so a caller comparing handles cannot tell the system font
        // from the GUI font.
        s->handles[DEFAULT_GUI_FONT] = s->handles[SYSTEM_FONT];
        auto bitmap = std::make_shared<Surface>();
        bitmap->Allocate(1, 1, 1, false);
        // Index 0 is black and index 1 white, the same table CreateBitmap gives its monochrome
        // bitmaps.
        bitmap->palette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
        bitmap->stock = true;
        s->bitmap = AddHandle(bitmap, HandleKind::Bitmap);
        return s;
    }();
    return *stock;
}

// Compares handles, not the objects' `stock` flags. An unfilled slot holds 0, so 0 can count as
// stock here; DeleteObject therefore asks only after the handle's kind has been accepted.
bool IsStock(HGDIOBJ object) {
    const StockObjects& s = Stock();
    if (object == s.bitmap) return true;
    return std::find(std::begin(s.handles), std::end(s.handles), object) != std::end(s.handles);
}

// The live table, not just the defaults: SetSysColors overwrites entries in place. An entry's
// position is its system colour index, so inserting or reordering a line changes the meaning of
// those after it.
DWORD kDefaultSysColors[HS_SYS_COLOR_COUNT] = {
    RGB(200, 200, 200),  // scroll bar
    RGB(0, 128, 128),    // background
    RGB(0, 0, 128),      // active caption
    RGB(255, 255, 255),  // inactive caption
    RGB(255, 255, 255),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(192, 192, 192),  // active border
    RGB(192, 192, 192),  // inactive border
    RGB(128, 128, 128),  // application workspace
    RGB(0, 0, 128),      // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(192, 192, 192),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(0, 0, 0),        // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(0, 0, 0),        // 3-D dark shadow
    RGB(224, 224, 224),  // 3-D light
    RGB(0, 0, 0),        // tooltip text
    RGB(255, 255, 225),  // tooltip background
    RGB(255, 255, 255),  // static
    RGB(0, 0, 0),        // static text
    RGB(0, 0, 128),      // gradient of the active caption
    RGB(128, 128, 128),  // gradient of the inactive caption
};
// Held for every read and write of the colour table above.
std::mutex sysColorLock;

// Gives back the context's claim on its bitmap. The count must drop before the pointer is reset,
// and the null left behind makes a second call do nothing, which matters because DeleteDC and the
// destructor both come here. `bitmapHandle` is left as it was.
void ReleaseSelection(DeviceContext& dc) {
    if (dc.bitmap) dc.bitmap->selectedIn.fetch_sub(1);
    dc.bitmap.reset();
}

// GetObjectW's answer for a fixed-size record: its size without a buffer, 0
// when the buffer is too small for it, else the record copied out.
template <class Record>
int CopyRecord(const Record& record, int size, LPVOID buffer) {
    if (!buffer) return static_cast<int>(sizeof(Record));
    if (size < static_cast<int>(sizeof(Record))) return 0;
    std::memcpy(buffer, &record, sizeof(Record));
    return static_cast<int>(sizeof(Record));
}

// Pens, brushes and fonts: the found object takes the context's slot, and
// the handle it replaces goes back; 0, with nothing changed, when the handle
// named no such object.
template <class T>
HGDIOBJ SelectInto(std::shared_ptr<T> found, HGDIOBJ handle, std::shared_ptr<T>& slot, HGDIOBJ& slotHandle) {
    if (!found) return 0;
    HGDIOBJ previous = slotHandle;
    // This drops the slot's reference to the old object, which may free it here if DeleteObject
    // already took its handle away.
    slot = std::move(found);
    slotHandle = handle;
    return previous;
}

// One drawing attribute of a DC: the setters give the previous value, and
// `failure` for a bad handle or (setters) a value out of range.
template <class T>
T DCState(HDC hdc, T DeviceContext::*field, T failure) {
    // The shared pointer keeps the context alive until the field has been read, even if another
    // thread deletes the handle in between.
    auto dc = LookupDC(hdc);
    return dc ? (*dc).*field : failure;
}
template <class T>
T SwapDCState(HDC hdc, T DeviceContext::*field, T value, bool valid, T failure) {
    auto dc = LookupDC(hdc);
    // Validity is tested before the exchange, so a refused value leaves the attribute untouched.
    if (!dc || !valid) return failure;
    return std::exchange((*dc).*field, value);
}

}  // namespace

// Covers a context that dies without DeleteDC: its bitmap's count still drops, so the bitmap can
// be selected elsewhere.
DeviceContext::~DeviceContext() { ReleaseSelection(*this); }

namespace {

// Common path of the typed look-ups below. Each returns a shared pointer, so the object outlives
// the removal of its handle for as long as the caller holds the result; callers test for null.
template <class T>
std::shared_ptr<T> LookupGdiObject(HANDLE handle, HandleKind kind) {
    return AsGdiObject<T>(hs::LookupHandle(handle, kind));
}

}  // namespace

std::shared_ptr<DeviceContext> LookupDC(HDC hdc) { return LookupGdiObject<DeviceContext>(hdc, HandleKind::DeviceContext); }
std::shared_ptr<Surface> LookupBitmap(HBITMAP b) { return LookupGdiObject<Surface>(b, HandleKind::Bitmap); }
std::shared_ptr<Pen> LookupPen(HPEN p) { return LookupGdiObject<Pen>(p, HandleKind::Pen); }
std::shared_ptr<Brush> LookupBrush(HBRUSH b) { return LookupGdiObject<Brush>(b, HandleKind::Brush); }
std::shared_ptr<Font> LookupFont(HFONT f) { return LookupGdiObject<Font>(f, HandleKind::Font); }
std::shared_ptr<Icon> LookupIcon(HICON i) { return LookupGdiObject<Icon>(i, HandleKind::Icon); }

}  // namespace hs::gdi

using namespace hs::gdi;
using hs::HandleKind;

namespace hs {
// Checks everything before taking the lock, so a refused format changes nothing.
bool SetScreenFormat(int width, int height, int bitsPerPixel) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    if (bitsPerPixel != 16 && bitsPerPixel != 32) return false;
    Screen& s = TheScreen();
    std::lock_guard<std::mutex> guard(s.lock);
    s.width = width;
    s.height = height;
    s.bpp = bitsPerPixel;
    return true;
}

bool SetScreenScale(int scale) {
    if (scale < 1 || scale > kMaxScale) return false;
    Screen& s = TheScreen();
    std::lock_guard<std::mutex> guard(s.lock);
    s.scale = scale;
    return true;
}

// Returns a snapshot; CreateFontIndirectW uses it to choose the scale at which a new font is
// readied.
int ScreenScale() {
    Screen& s = TheScreen();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.scale;
}

// Sets both the scale used for drawing and the one reported as density. CreateCompatibleDC copies
// only the second, so a context made from this one reports the same density without inheriting its
// drawing scale.
bool SetDeviceScale(HDC hdc, int scale) {
    auto dc = LookupDC(hdc);
    if (!dc || scale < 1 || scale > kMaxScale) return false;
    dc->scale = scale;
    dc->deviceScale = scale;
    return true;
}

// The layout size may not exceed the stored image in either direction. A 64 x 64 image can be
// marked 32 x 32, and DrawIconEx then takes 32 x 32 as the size when the caller passes 0, while
// still sampling from all 64 pixels.
bool SetIconLayoutSize(HICON handle, int width, int height) {
    auto icon = LookupIcon(handle);
    if (!icon || width <= 0 || height <= 0 || width > icon->ImageWidth() || height > icon->ImageHeight()) return false;
    icon->layoutWidth = width;
    icon->layoutHeight = height;
    return true;
}

int MaxBitmapSide() { return kMaxSide; }

// Words a refusal that has already happened and tests only the side limit, so any size within it
// is reported as lack of memory. The 64-bit parameters let an oversized width or height be printed
// unwrapped.
std::string BitmapRefusedReason(uint64_t width, uint64_t height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width > uint64_t(kMaxSide) || height > uint64_t(kMaxSide)) {
        return "the picture is " + size + " pixels, larger than the drawing surface limit of " +
               std::to_string(kMaxSide) + " x " + std::to_string(kMaxSide);
    }
    return "no memory for a bitmap of " + size + " pixels";
}
}  // namespace hs

extern "C" {

// Makes a memory context that takes its device description from `hdc`, or from the screen when
// that is 0, and then starts with the stock bitmap, pen, brush and font. The model's selected
// objects and drawing attributes are not copied.
HDC CreateCompatibleDC(HDC hdc) {
    auto dc = std::make_shared<DeviceContext>();
    if (hdc) {
        auto model = LookupDC(hdc);
        if (!model) return 0;
        dc->deviceWidth = model->deviceWidth;
        dc->deviceHeight = model->deviceHeight;
        dc->deviceBpp = model->deviceBpp;
        dc->deviceScale = model->deviceScale;
    } else {
        Screen& s = TheScreen();
        std::lock_guard<std::mutex> guard(s.lock);
        dc->deviceWidth = s.width;
        dc->deviceHeight = s.height;
        dc->deviceBpp = s.bpp;
        dc->deviceScale = s.scale;
    }
    StockObjects& stock = Stock();
    dc->bitmapHandle = stock.bitmap;
    dc->bitmap = LookupBitmap(stock.bitmap);
    // The stock bitmap is counted like any other although many contexts hold it at once;
    // SelectObject exempts stock bitmaps from its one-context rule for this reason.
    if (dc->bitmap) dc->bitmap->selectedIn.fetch_add(1);
    dc->penHandle = stock.handles[BLACK_PEN];
    dc->pen = LookupPen(dc->penHandle);
    dc->brushHandle = stock.handles[WHITE_BRUSH];
    dc->brush = LookupBrush(dc->brushHandle);
    dc->fontHandle = stock.handles[SYSTEM_FONT];
    dc->font = LookupFont(dc->fontHandle);
    return hs::AddHandle(dc, HandleKind::DeviceContext);
}

BOOL DeleteDC(HDC hdc) {
    auto dc = LookupDC(hdc);
    if (!dc) return FALSE;
    // Done now rather than left to the destructor: another thread may still hold the context, and
    // the bitmap should be free for selection as soon as DeleteDC is called.
    ReleaseSelection(*dc);
    return hs::RemoveHandle(hdc, HandleKind::DeviceContext) ? TRUE : FALSE;
}

int GetDeviceCaps(HDC hdc, int index) {
    auto dc = LookupDC(hdc);
    if (!dc) return 0;
    switch (index) {
        case TECHNOLOGY: return DT_RASDISPLAY;
        case HORZRES: return dc->deviceWidth;
        case VERTRES: return dc->deviceHeight;
        case BITSPIXEL: return dc->deviceBpp;
        case PLANES: return 1;
        // The shift applies to palette depths, for example 8 bits give 256. The screen formats
        // accepted here, 16 and 32, both answer -1.
        case NUMCOLORS: return dc->deviceBpp <= 8 ? (1 << dc->deviceBpp) : -1;
        case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT;
        case LOGPIXELSX:
        // Scale 1 reports 96 and scale 2 reports 192.
        case LOGPIXELSY: return 96 * dc->deviceScale;
        // One inch is 25.4 mm, so pixels * 25.4 / 96 is written in integers as * 254 / 960. A
        // width of 240 gives 60960 / 960 = 63, the fraction cut off. The device scale is not taken
        // into account.
        case HORZSIZE: return dc->deviceWidth * 254 / 960;  // millimetres at 96 pixels per inch
        case VERTSIZE: return dc->deviceHeight * 254 / 960;
        default: return 0;
    }
}

// Replaces the context's object of the same kind and returns the handle it replaces, or 0 with
// nothing changed. Callers keep that handle to restore the earlier selection.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    auto dc = LookupDC(hdc);
    if (!dc) return 0;
    // The object and its kind in one look-up: a paint selects dozens of objects.
    HandleKind kind = HandleKind::Any;
    std::shared_ptr<hs::HandleObject> found = hs::LookupHandleAndKind(object, &kind);
    switch (kind) {
        case HandleKind::Bitmap: {
            auto b = AsGdiObject<Surface>(std::move(found));
            if (!b) return 0;
            // Selecting the current bitmap again succeeds. Without this test, the context's own
            // claim would make the next check refuse it.
            if (b == dc->bitmap) return object;
            // A bitmap is drawn on through one device context at a time.
            if (b->selectedIn.load() > 0 && !b->stock) return 0;
            // The new bitmap is claimed before the old one is released; ReleaseSelection also
            // empties the slot that is filled just below.
            b->selectedIn.fetch_add(1);
            ReleaseSelection(*dc);
            HGDIOBJ previous = dc->bitmapHandle;
            dc->bitmap = std::move(b);
            dc->bitmapHandle = object;
            return previous;
        }
        case HandleKind::Pen: return SelectInto(AsGdiObject<Pen>(std::move(found)), object, dc->pen, dc->penHandle);
        case HandleKind::Brush:
            return SelectInto(AsGdiObject<Brush>(std::move(found)), object, dc->brush, dc->brushHandle);
        case HandleKind::Font: return SelectInto(AsGdiObject<Font>(std::move(found)), object, dc->font, dc->fontHandle);
        default: return 0;
    }
}

// Returns the handle as it was selected. If DeleteObject has since removed it, the context still
// draws with the object but the handle no longer finds it.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    auto dc = LookupDC(hdc);
    if (!dc) return 0;
    switch (type) {
        case OBJ_PEN: return dc->penHandle;
        case OBJ_BRUSH: return dc->brushHandle;
        case OBJ_FONT: return dc->fontHandle;
        case OBJ_BITMAP: return dc->bitmapHandle;
        default: return 0;
    }
}

BOOL DeleteObject(HGDIOBJ object) {
    // Contexts and icons fall to the default case and are refused; they have DeleteDC and
    // DestroyIcon.
    HandleKind kind = hs::KindOfHandle(object);
    switch (kind) {
        case HandleKind::Bitmap:
        case HandleKind::Pen:
        case HandleKind::Brush:
        case HandleKind::Font:
        case HandleKind::Palette: break;
        default: return FALSE;
    }
    // Deleting a stock object reports success and does nothing, so callers may delete whatever
    // SelectObject gave back without checking where it came from.
    if (IsStock(object)) return TRUE;
    // A device context that still holds the object keeps it alive until it
    // selects another one, so drawing never touches freed memory.
    return hs::RemoveHandle(object, kind) ? TRUE : FALSE;
}

DWORD GetObjectType(HGDIOBJ object) {
    switch (hs::KindOfHandle(object)) {
        case HandleKind::Pen: return OBJ_PEN;
        case HandleKind::Brush: return OBJ_BRUSH;
        case HandleKind::Font: return OBJ_FONT;
        case HandleKind::Bitmap: return OBJ_BITMAP;
        case HandleKind::Palette: return OBJ_PAL;
        // Every context here is a memory context, so there is no other answer to give.
        case HandleKind::DeviceContext: return OBJ_MEMDC;
        default: return 0;
    }
}

// Describes an object in the Win32 record for its kind. Without a buffer it returns the size
// needed; a buffer that is too small gives 0. Icons and contexts have no record and also give 0.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
    switch (hs::KindOfHandle(object)) {
        case HandleKind::Bitmap: {
            auto b = LookupBitmap(object);
            if (!b) return 0;
            if (!buffer) return b->isDibSection ? static_cast<int>(sizeof(DIBSECTION)) : static_cast<int>(sizeof(BITMAP));
            // A section accepts two buffer sizes: from DIBSECTION upwards it gives the full
            // record, and anything between BITMAP and DIBSECTION gets the BITMAP part alone. The
            // return value tells which was written.
            if (size < static_cast<int>(sizeof(BITMAP))) return 0;
            BITMAP bm{};
            bm.bmWidth = b->width;
            bm.bmHeight = b->height;
            bm.bmWidthBytes = b->stride;
            bm.bmPlanes = 1;
            bm.bmBitsPixel = static_cast<WORD>(b->bpp);
            // Only a section exposes its pixels; for other bitmaps the pointer is null.
            bm.bmBits = b->isDibSection ? b->Bits() : nullptr;
            if (b->isDibSection && size >= static_cast<int>(sizeof(DIBSECTION))) {
                DIBSECTION ds{};
                ds.dsBm = bm;
                // The header keeps the sign of the height the section was created with, which
                // `bmHeight` does not show.
                ds.dsBmih = b->header;
                if (b->bpp >= 16) {
                    ds.dsBitfields[0] = b->masks[0];
                    ds.dsBitfields[1] = b->masks[1];
                    ds.dsBitfields[2] = b->masks[2];
                }
                std::memcpy(buffer, &ds, sizeof ds);
                return static_cast<int>(sizeof ds);
            }
            std::memcpy(buffer, &bm, sizeof bm);
            return static_cast<int>(sizeof bm);
        }
        case HandleKind::Pen: {
            auto p = LookupPen(object);
            if (!p) return 0;
            return CopyRecord(LOGPEN{static_cast<UINT>(p->style), POINT{p->width, 0}, p->color}, size, buffer);
        }
        case HandleKind::Brush: {
            auto b = LookupBrush(object);
            if (!b) return 0;
            return CopyRecord(LOGBRUSH{static_cast<UINT>(b->style), b->color, 0}, size, buffer);
        }
        case HandleKind::Font: {
            auto f = LookupFont(object);
            if (!f) return 0;
            // The description as the caller gave it, not the family that was matched or a height
            // multiplied for a scale.
            return CopyRecord(f->description, size, buffer);
        }
        default: return 0;
    }
}

HGDIOBJ GetStockObject(int index) {
    if (index < 0 || index > DEFAULT_GUI_FONT) return 0;
    return Stock().handles[index];
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    auto dc = LookupDC(hdc);
    if (!dc) return 0;
    // The format of the bitmap the device context draws on, or the device's
    // own while it still holds its 1 x 1 placeholder.
    int bpp = dc->deviceBpp;
    // The stock test keeps the placeholder's depth of 1 from being copied: a fresh context on a
    // 32-bit screen yields 32-bit bitmaps. Once a 16-bit bitmap is selected, the result is 16-bit
    // whatever the screen is.
    if (dc->bitmap && !dc->bitmap->stock && dc->bitmap->bpp >= 16) bpp = dc->bitmap->bpp;
    auto b = std::make_shared<Surface>();
    if (!b->Allocate(width, height, bpp, false)) return 0;
    // Five bits of red, six of green and five of blue, so white is 0xFFFF.
    if (bpp == 16) b->SetMasks(0xF800, 0x07E0, 0x001F);
    return hs::AddHandle(b, HandleKind::Bitmap);
}

// Makes a device-dependent bitmap and copies `bits` into it when given. The caller must supply
// `height` full rows in the 2-byte padded layout, since no length is passed to check against.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (planes != 1) return 0;
    auto b = std::make_shared<Surface>();
    if (!b->Allocate(width, height, static_cast<int>(bitsPerPixel), false)) return 0;
    if (bitsPerPixel == 1) b->palette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    else if (bitsPerPixel <= 8) b->palette.assign(static_cast<size_t>(1) << bitsPerPixel, RGBQUAD{0, 0, 0, 0});
    if (bitsPerPixel == 16) b->SetMasks(0xF800, 0x07E0, 0x001F);
    if (bits) {
        // Device-dependent rows are padded to 2 bytes, ours to 4.
        size_t srcRow = ((static_cast<size_t>(width) * bitsPerPixel + 15) / 16) * 2;
        const uint8_t* src = static_cast<const uint8_t*>(bits);
        for (int y = 0; y < height; ++y) std::memcpy(b->Row(y), src + srcRow * y, srcRow);
    }
    return hs::AddHandle(b, HandleKind::Bitmap);
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
    // Cleared before any check, so the caller never keeps a stale pointer after a failure.
    if (bits) *bits = nullptr;
    if (usage != DIB_RGB_COLORS || section != 0 || offset != 0) return 0;
    return hs::CreateSectionOf(hdc, info, bits, true);
}

}  // extern "C"

// Validates the header, allocates the pixels, then reads the colour table or masks that follow it.
// The surface gets its handle last, so every earlier return simply drops it. `hdc` may be 0;
// otherwise it is only checked to be a context and has no effect on the format.
HBITMAP hs::CreateSectionOf(HDC hdc, const BITMAPINFO* info, void** bits, bool cleared) {
    if (bits) *bits = nullptr;
    if (!info) return 0;
    if (hdc && !LookupDC(hdc)) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1) return 0;
    // INT32_MIN has no positive counterpart, so the negation below would overflow.
    if (h.biHeight == 0 || h.biHeight == INT32_MIN) return 0;
    int bpp = h.biBitCount;
    // A height of 320 means the bottom row comes first in memory, -320 the top row; both give a
    // surface 320 rows high.
    bool bottomUp = h.biHeight > 0;
    int height = bottomUp ? h.biHeight : -h.biHeight;
    auto b = std::make_shared<Surface>();
    // Callers copy biSizeImage bytes of pixels into a new section (the image
    // library does), so the memory is never shorter than a stated image size.
    if (!b->Allocate(h.biWidth, height, bpp, bottomUp, h.biSizeImage, cleared)) return 0;
    // Colour table or masks follow the header at biSize bytes.
    const uint8_t* extra = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    if (bpp <= 8) {
        if (h.biCompression != BI_RGB) return 0;
        size_t maximum = static_cast<size_t>(1) << bpp;
        // Zero means a full table, and a larger count is cut to what the depth can index: at 8
        // bits, 0 and 300 both give 256. The cut keeps the copy below within the palette.
        size_t count = h.biClrUsed == 0 ? maximum : std::min<size_t>(h.biClrUsed, maximum);
        b->palette.resize(maximum, RGBQUAD{0, 0, 0, 0});
        std::memcpy(b->palette.data(), extra, count * sizeof(RGBQUAD));
        // The table ends at the stated number of colours, so 16 used colours at 8 bits leave 16
        // entries.
        b->palette.resize(count);
    } else if (h.biCompression == BI_BITFIELDS) {
        if (bpp != 16 && bpp != 32) return 0;
        DWORD m[3];
        // Copied out rather than read through a cast, because the bytes after the header need not
        // be aligned for DWORD.
        std::memcpy(m, extra, sizeof m);
        if (!b->SetMasks(m[0], m[1], m[2])) return 0;
    } else if (h.biCompression != BI_RGB) {
        return 0;
    }
    b->isDibSection = true;
    b->header = h;
    // Only the basic header is stored, so a caller's longer biSize is replaced by the size of what
    // GetObjectW really returns.
    b->header.biSize = sizeof(BITMAPINFOHEADER);
    if (b->header.biSizeImage == 0) b->header.biSizeImage = static_cast<DWORD>(b->ByteSize());
    HBITMAP handle = hs::AddHandle(b, HandleKind::Bitmap);
    // The pointer is into the surface's own memory and is valid only while the surface lives. It
    // is handed out only once a handle exists to keep the surface alive.
    if (handle && bits) *bits = b->Bits();
    return handle;
}

extern "C" {

DWORD GetSysColor(int index) {
    // Callers may pass an index with the flag bit set; removing it gives the plain table index. An
    // index out of range returns 0, which is also the value for black.
    index &= ~SYS_COLOR_INDEX_FLAG;
    if (index < 0 || index >= HS_SYS_COLOR_COUNT) return 0;
    std::lock_guard<std::mutex> guard(sysColorLock);
    return kDefaultSysColors[index];
}

BOOL SetSysColors(int count, const INT* indices, const COLORREF* colors) {
    // A count of 0 is accepted even with null arrays and changes nothing.
    if (count < 0 || (count > 0 && (!indices || !colors))) return FALSE;
    // Held across the whole list, so GetSysColor cannot run between two changes of one call.
    std::lock_guard<std::mutex> guard(sysColorLock);
    for (int i = 0; i < count; ++i) {
        int index = indices[i] & ~SYS_COLOR_INDEX_FLAG;
        // Unknown indexes are skipped and the rest still applied, with TRUE returned all the same.
        // The mask keeps the three colour bytes, so 0x12345678 is stored as 0x00345678.
        if (index >= 0 && index < HS_SYS_COLOR_COUNT) kDefaultSysColors[index] = colors[i] & 0x00FFFFFFu;
    }
    return TRUE;
}

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style != PS_SOLID && style != PS_DASH && style != PS_NULL) return 0;
    auto p = std::make_shared<Pen>();
    p->style = style;
    // Zero and negative widths become 1, the thinnest line.
    p->width = width < 1 ? 1 : width;
    p->color = color & 0x00FFFFFFu;
    return hs::AddHandle(p, HandleKind::Pen);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto b = std::make_shared<Brush>();
    b->color = color & 0x00FFFFFFu;
    return hs::AddHandle(b, HandleKind::Brush);
}

int SetROP2(HDC hdc, int mode) {
    // Zero lies outside the accepted modes, so a returned 0 can only mean failure. SetBkMode and
    // SetPolyFillMode rely on the same rule.
    return SwapDCState(hdc, &DeviceContext::rop2, mode, mode >= R2_BLACK && mode <= R2_WHITE, 0);
}
int GetROP2(HDC hdc) { return DCState(hdc, &DeviceContext::rop2, 0); }

int SetBkMode(HDC hdc, int mode) {
    return SwapDCState(hdc, &DeviceContext::bkMode, mode, mode == TRANSPARENT || mode == OPAQUE, 0);
}
int GetBkMode(HDC hdc) { return DCState(hdc, &DeviceContext::bkMode, 0); }

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    // Masking the top byte also means that no colour stored here can equal CLR_INVALID, which
    // keeps the failure value distinct.
    return SwapDCState(hdc, &DeviceContext::bkColor, color & 0x00FFFFFFu, true, CLR_INVALID);
}
COLORREF GetBkColor(HDC hdc) { return DCState(hdc, &DeviceContext::bkColor, CLR_INVALID); }

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    return SwapDCState(hdc, &DeviceContext::textColor, color & 0x00FFFFFFu, true, CLR_INVALID);
}
COLORREF GetTextColor(HDC hdc) { return DCState(hdc, &DeviceContext::textColor, CLR_INVALID); }

int SetPolyFillMode(HDC hdc, int mode) {
    return SwapDCState(hdc, &DeviceContext::polyFillMode, mode, mode == ALTERNATE || mode == WINDING, 0);
}
int GetPolyFillMode(HDC hdc) { return DCState(hdc, &DeviceContext::polyFillMode, 0); }

// Rectangles
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (!rect) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}
BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }
// A rectangle whose edges meet or cross is empty, and so is a null one.
BOOL IsRectEmpty(const RECT* rect) {
    return (!rect || rect->right <= rect->left || rect->bottom <= rect->top) ? TRUE : FALSE;
}
BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
    if (!out) return FALSE;
    if (!a || !b) {
        SetRectEmpty(out);
        return FALSE;
    }
    // Built in a local first, so `out` may be the same rectangle as `a` or `b`. Rectangles that
    // only touch do not intersect: 0 to 10 and 10 to 20 give left 10 and right 10, which is empty.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        SetRectEmpty(out);
        return FALSE;
    }
    *out = r;
    return TRUE;
}
namespace {
// Rectangle arithmetic saturates instead of wrapping around.
LONG Saturate(int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    // The sum is formed in 64 bits before clamping. When one edge reaches the limit and the other
    // does not, the rectangle becomes narrower instead of wrapping to the far side.
    rect->left = Saturate(static_cast<int64_t>(rect->left) + dx);
    rect->right = Saturate(static_cast<int64_t>(rect->right) + dx);
    rect->top = Saturate(static_cast<int64_t>(rect->top) + dy);
    rect->bottom = Saturate(static_cast<int64_t>(rect->bottom) + dy);
    return TRUE;
}
// Each side moves by the full amount, so the width grows by 2 * dx. Negative values shrink it and
// can cross the edges: 0 to 10 with dx -6 becomes 6 to 4, which IsRectEmpty reports as empty.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left = Saturate(static_cast<int64_t>(rect->left) - dx);
    rect->right = Saturate(static_cast<int64_t>(rect->right) + dx);
    rect->top = Saturate(static_cast<int64_t>(rect->top) - dy);
    rect->bottom = Saturate(static_cast<int64_t>(rect->bottom) + dy);
    return TRUE;
}
BOOL PtInRect(const RECT* rect, POINT p) {
    // The left and top edges are inside, the right and bottom ones outside, so adjoining
    // rectangles never both contain a point.
    return (rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom) ? TRUE : FALSE;
}
BOOL EqualRect(const RECT* a, const RECT* b) {
    // Compares coordinates only: two empty rectangles at different places are unequal, and a null
    // on either side gives FALSE, even when both are null.
    return (a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom)
               ? TRUE
               : FALSE;
}

}  // extern "C"
