// The graphics device interface: device contexts over DIB sections, pens,
// brushes, fonts, bitmaps and icons, with a software rasteriser behind them.
//
// Coordinates are device pixels. Rectangles include their left and top edges
// and leave out their right and bottom edges. Filled shapes follow the same
// rule: a pixel (x, y) is inside when the point (x, y) is, points on a left or
// top edge count, points on a right or bottom edge do not.
//
// All objects are handles from the handle table (handle_table.h); every entry
// point looks its handles up again and fails cleanly on a stale or foreign
// one. Nothing is ever written outside the bitmap selected into a device
// context.
//
// Bitmaps. Every bitmap is device independent: 1, 4 and 8 bits per pixel with
// a palette, 16 bits (BI_RGB: 5-5-5; BI_BITFIELDS: the masks given, usually
// 5-6-5 as 0xF800 / 0x07E0 / 0x001F), 24 bits (B, G, R) and 32 bits (B, G, R,
// unused). A positive height is a bottom-up picture, a negative one top-down.
// CreateCompatibleBitmap at 16 bits makes 5-6-5.
//
// The screen. CreateCompatibleDC(0) makes a device context compatible with
// the screen, whose size and depth the host sets with hs::SetScreenFormat
// (gdi_host.h; 240 x 320 at 32 bits until then); GetDeviceCaps reports the
// device's values, which a compatible device context inherits from the one it
// was made from. LOGPIXELSX and LOGPIXELSY are 96 times the device's scale
// (gdi_host.h): 96 on an ordinary screen, 192 on a context of scale 2 and on
// a memory context made compatible with one, as pictures for it are chosen.
//
// Colours. A colour is stored as the nearest the bitmap holds (the nearest
// palette entry; the top bits of each 5- or 6-bit channel) and read back as
// stored, low bits 0: white on a 5-6-5 surface reads 0xF8FCF8.
//
// Lines. A pen of width 0 or 1 draws one pixel per step of the longer axis
// and leaves out the last point of each segment. Wider pens are centred on
// the path with round ends and joins; an even width has no middle pixel and
// leans half a pixel up and left (a 2-pixel line along y = 9 covers rows 8
// and 9). Polygons are filled first (alternate mode unless SetPolyFillMode
// says WINDING), then outlined with the pen.
//
// Text. lfHeight > 0 is the cell height (ascent + descent), < 0 the character
// (em) height, 0 a character height of 12 pixels. The face is matched by
// fontconfig; a name no installed family has gives the default sans. Weights
// of 600 and more, and italic, are made from the regular face when the family
// has no such face. Characters the face lacks come from another installed
// font that has them. Glyphs advance by whole pixels, without kerning, so
// GetTextExtentExPointW measures exactly the cell that DrawTextW fills in
// opaque mode and aligns. DrawTextW treats '&' as the prefix mark (the next
// character is underlined, "&&" shows '&') unless DT_NOPREFIX is given, and
// clips to its rectangle unless DT_NOCLIP is. A count of -1 means up to the
// terminator, for DrawTextW and GetTextExtentExPointW alike.
//
// Stretching (TransparentImage, StretchBlt, DrawIconEx) takes for each
// destination pixel the source pixel under its centre. TransparentImage
// leaves out the source pixels of the given colour: paletted pixels by the
// colour of their entry, others at the source's own precision.
//
// GetObjectW and DIBSECTION. The phone's DIBSECTION is 84 bytes because its
// BITMAP holds a 32-bit pointer. Here bmBits is a real pointer, so BITMAP is
// 32 bytes and DIBSECTION 96. Callers pass sizeof(DIBSECTION) and compare the
// result with sizeof(DIBSECTION): a buffer of at least that size on a DIB
// section gets the whole record; a smaller one of at least sizeof(BITMAP)
// gets the BITMAP only and the result sizeof(BITMAP), so a literal 84 is a
// clear failure, never a partial record.
#pragma once

#include "platform/base/owned.h"
#include "platform/base/types.h"

typedef INT* LPINT;

// ---------------------------------------------------------------------------
// Records

struct BITMAP {
    LONG bmType;        // 0
    LONG bmWidth;
    LONG bmHeight;      // always positive
    LONG bmWidthBytes;  // bytes per row (rows are 4-byte aligned)
    WORD bmPlanes;      // 1
    WORD bmBitsPixel;
    LPVOID bmBits;      // the pixels for a DIB section, else null
};
typedef BITMAP* LPBITMAP;

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;  // as created; biHeight keeps its sign
    DWORD dsBitfields[3];     // red, green, blue masks for 16 and 32 bits
    HANDLE dshSection;        // 0: no file mapping
    DWORD dsOffset;
};

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;  // x is the width
    COLORREF lopnColor;
};

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;   // 1 bit per pixel: 1 leaves the destination, 0 takes the image
    HBITMAP hbmColor;  // null for a monochrome icon (then the mask is twice as high)
};
typedef ICONINFO* PICONINFO;

struct TEXTMETRICW {
    LONG tmHeight;  // ascent + descent
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
typedef TEXTMETRICW* LPTEXTMETRICW;

// ---------------------------------------------------------------------------
// Values

#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

#define CLR_INVALID 0xFFFFFFFFu
#define GDI_ERROR 0xFFFFFFFFu

// GetStockObject
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_PALETTE 15
#define DEFAULT_GUI_FONT 17

// GetObjectType
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10

// GetCurrentObject
#define OBJ_PEN_SEL OBJ_PEN

// GetDeviceCaps
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define DT_RASDISPLAY 1
#define RC_BITBLT 1
#define RC_STRETCHBLT 0x0800

// Pens and brushes
#define PS_SOLID 0
#define PS_DASH 1  // accepted, drawn solid
#define PS_NULL 5
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL

// Raster operations of pens (SetROP2)
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Background modes
#define TRANSPARENT 1
#define OPAQUE 2

// Polygon fill modes
#define ALTERNATE 1
#define WINDING 2

// Raster operations of blits
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define NOTSRCCOPY 0x00330008u
#define DSTINVERT 0x00550009u
#define PATCOPY 0x00F00021u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// DrawTextW
#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_EXPANDTABS 0x0040
#define DT_NOCLIP 0x0100
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800

// Fonts
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_BLACK 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1

// DrawIconEx
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_DEFAULTSIZE 0x0008

// System colours. The platform asks for them with the flag set
// (GetSysColor(COLOR_STATICTEXT | SYS_COLOR_INDEX_FLAG)); the flag is
// accepted and ignored, so either form gives the same colour.
#define SYS_COLOR_INDEX_FLAG 0x40000000
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_STATIC 25
#define COLOR_STATICTEXT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define HS_SYS_COLOR_COUNT 29

// ---------------------------------------------------------------------------
// Operations

extern "C" {

// Device contexts
HS_EXPORT HDC CreateCompatibleDC(HDC hdc);  // 0: compatible with the screen
HS_EXPORT BOOL DeleteDC(HDC hdc);
HS_EXPORT int GetDeviceCaps(HDC hdc, int index);
HS_EXPORT HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);  // returns what it replaced, 0 on failure
HS_EXPORT HGDIOBJ GetCurrentObject(HDC hdc, UINT type);   // OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP

// Objects
HS_EXPORT BOOL DeleteObject(HGDIOBJ object);  // stock objects are kept and TRUE returned
HS_EXPORT int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);  // bytes written, 0 on failure
HS_EXPORT DWORD GetObjectType(HGDIOBJ object);
HS_EXPORT HGDIOBJ GetStockObject(int index);

// Bitmaps
HS_EXPORT HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// `bits` rows are 2-byte aligned and top-down, as for device-dependent bitmaps.
HS_EXPORT HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// `info` holds the header, then (BI_BITFIELDS) three masks or (up to 8 bits)
// biClrUsed palette entries, 2^bits when biClrUsed is 0. The new pixels are
// zero; *bits receives their address. `section` and `offset` must be 0.
HS_EXPORT HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits,
                                   HANDLE section, DWORD offset);

// System colours and pixels
HS_EXPORT DWORD GetSysColor(int index);
HS_EXPORT BOOL SetSysColors(int count, const INT* indices, const COLORREF* colors);
HS_EXPORT COLORREF GetPixel(HDC hdc, int x, int y);  // CLR_INVALID outside the bitmap
HS_EXPORT COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);  // the colour set, or CLR_INVALID

// Pens, brushes and state
HS_EXPORT HPEN CreatePen(int style, int width, COLORREF color);  // width 0 counts as 1
HS_EXPORT HBRUSH CreateSolidBrush(COLORREF color);
HS_EXPORT int SetROP2(HDC hdc, int mode);  // previous mode, 0 on failure
HS_EXPORT int GetROP2(HDC hdc);
HS_EXPORT int SetBkMode(HDC hdc, int mode);  // previous mode, 0 on failure
HS_EXPORT int GetBkMode(HDC hdc);
HS_EXPORT COLORREF SetBkColor(HDC hdc, COLORREF color);  // previous colour, CLR_INVALID on failure
HS_EXPORT COLORREF GetBkColor(HDC hdc);
HS_EXPORT COLORREF SetTextColor(HDC hdc, COLORREF color);
HS_EXPORT COLORREF GetTextColor(HDC hdc);
HS_EXPORT int SetPolyFillMode(HDC hdc, int mode);
HS_EXPORT int GetPolyFillMode(HDC hdc);

// Shapes
HS_EXPORT int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);  // nonzero on success
HS_EXPORT BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
HS_EXPORT BOOL Polyline(HDC hdc, const POINT* points, int count);
HS_EXPORT BOOL Polygon(HDC hdc, const POINT* points, int count);
HS_EXPORT BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous);
HS_EXPORT BOOL LineTo(HDC hdc, int x, int y);

// Fonts and text
HS_EXPORT HFONT CreateFontIndirectW(const LOGFONTW* description);
// Returns the height of the text drawn, 0 on failure.
HS_EXPORT int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format);
HS_EXPORT BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, LPINT fit,
                                     LPINT partialExtents, LPSIZE size);
HS_EXPORT BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size);
HS_EXPORT BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics);

// Blits. TransparentImage takes a device context or a bitmap as its source.
HS_EXPORT BOOL TransparentImage(HDC dest, int xDest, int yDest, int cxDest, int cyDest, HANDLE source,
                                int xSrc, int ySrc, int cxSrc, int cySrc, COLORREF transparent);
HS_EXPORT BOOL BitBlt(HDC dest, int x, int y, int cx, int cy, HDC source, int xSrc, int ySrc, DWORD rop);
HS_EXPORT BOOL StretchBlt(HDC dest, int x, int y, int cx, int cy, HDC source, int xSrc, int ySrc, int cxSrc,
                          int cySrc, DWORD rop);

// Icons. The icon keeps copies of the bitmaps; GetIconInfo hands out new
// copies that the caller deletes.
HS_EXPORT HICON CreateIconIndirect(PICONINFO info);
HS_EXPORT BOOL DestroyIcon(HICON icon);
HS_EXPORT BOOL GetIconInfo(HICON icon, PICONINFO info);
// cx and cy 0: the icon's own size. A 32-bit image with alpha is blended.
HS_EXPORT BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH background,
                          UINT flags);

// Rectangles (offsets and insets saturate at the 32-bit limits)
HS_EXPORT BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
HS_EXPORT BOOL SetRectEmpty(LPRECT rect);
HS_EXPORT BOOL IsRectEmpty(const RECT* rect);
HS_EXPORT BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b);
HS_EXPORT BOOL OffsetRect(LPRECT rect, int dx, int dy);
HS_EXPORT BOOL InflateRect(LPRECT rect, int dx, int dy);
HS_EXPORT BOOL PtInRect(const RECT* rect, POINT point);
HS_EXPORT BOOL EqualRect(const RECT* a, const RECT* b);

}  // extern "C"

namespace hs {
// Pens, brushes, fonts and bitmaps.
using GdiObject = Owned<HGDIOBJ, ReleaseWith<DeleteObject>>;
using OwnedIcon = Owned<HICON, ReleaseWith<DestroyIcon>>;
using OwnedDC = Owned<HDC, ReleaseWith<DeleteDC>>;

// A memory device context compatible with the screen; holds nothing when it
// cannot be made.
class MemoryDC : public OwnedDC {
public:
    MemoryDC() : OwnedDC(CreateCompatibleDC(0)) {}
};
}  // namespace hs
