// What the host and the tests add to the GDI: the screen's format, the
// drawing log and the family a font resolved to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace hs {

// CreateDIBSection for DIB_RGB_COLORS without a file mapping; with `cleared`
// false the pixels are left as allocated, for a caller that writes every byte
// of them before anyone sees them (the BMP loader reading rows from a file).
HBITMAP CreateSectionOf(HDC hdc, const BITMAPINFO* info, void** bits, bool cleared);

// The screen that CreateCompatibleDC(0) is compatible with. bitsPerPixel is
// 16 or 32 (anything else is refused).
HS_EXPORT bool SetScreenFormat(int width, int height, int bitsPerPixel);

// High-density screens. A device context of scale N (1 to 4) takes every
// coordinate, size and pen width in layout pixels and draws N device pixels
// for each: its bitmap is N times the layout's size, fonts are rasterised at
// N times their height, and measurements come back in layout pixels (device
// lengths divided by N, rounded up). New device contexts have scale 1.
HS_EXPORT bool SetDeviceScale(HDC hdc, int scale);
// The scale of the screen the host shows (1 by default): icons are extracted
// from the entry of their file that fits the size times this scale, and a
// memory context made compatible with the screen reports its density
// (GetDeviceCaps LOGPIXELSX) while it draws at scale 1.
HS_EXPORT bool SetScreenScale(int scale);
int ScreenScale();
// While on, each font made is readied on a thread of the platform's own:
// its face found and opened at the screen's scale and its hinting started,
// while its maker goes on (a plug-in building its band), so that the first
// text drawn with it does not wait for that. Nothing drawn changes. Off by
// default.
HS_EXPORT void PrepareFontsAhead(bool on);
// Marks an icon as covering width x height layout pixels while its bitmaps
// hold more (at least that many; false otherwise).
bool SetIconLayoutSize(HICON icon, int width, int height);

// Drawing log. While a sink is attached, every drawing call on the device
// context (FillRect, Rectangle, Polyline, Polygon, LineTo, SetPixel, DrawTextW,
// TransparentImage, BitBlt, StretchBlt, DrawIconEx) is described as one JSON
// object on one line, without the line break, for example
//   {"band":0,"op":"FillRect","rect":[0,0,240,40],"brush":"#FFFFFF","ok":true}
// Colours are "#RRGGBB"; texts are UTF-8; fonts give the face asked for, the
// family used and lfHeight, lfWeight, lfItalic. The band is the host's index
// of the band being painted, copied into each line.
using DrawLogSink = std::function<void(const std::string& line)>;
HS_EXPORT bool SetDrawLogSink(HDC hdc, DrawLogSink sink, int band);
// Appends the lines, each with a line break, to an open file the caller keeps
// open until it detaches the log (or deletes the device context).
HS_EXPORT bool AttachDrawLog(HDC hdc, std::FILE* file, int band);
HS_EXPORT bool SetDrawLogBand(HDC hdc, int band);
HS_EXPORT bool DetachDrawLog(HDC hdc);
// A UTF-8 text as a JSON string, quotes included, the way the drawing log
// writes texts; the host's other logs write theirs alike.
HS_EXPORT std::string JsonString(const std::string& utf8);

// The pixels of `rect` of a bitmap as 0x00RRGGBB words, row after row
// `outStride` words apart, each channel widened to 8 bits as the PNG writer
// widens it: a window showing these shows what a written picture holds.
// False when the rectangle is not inside the bitmap.
HS_EXPORT bool CopyRgbPixels(HBITMAP bitmap, const RECT& rect, uint32_t* out, size_t outStride);

// The largest bitmap CreateDIBSection makes: at most MaxBitmapSide() pixels
// each way. BitmapRefusedReason says, for a user, why a bitmap of this size
// could not be had: too large (naming the limit), or no memory for it.
int MaxBitmapSide();
HS_EXPORT std::string BitmapRefusedReason(uint64_t width, uint64_t height);

// The family a font resolved to (for logs and tests); empty for a bad handle.
HS_EXPORT std::string FontFamilyName(HFONT font);
// The family names of the face that a regular font of `face` comes to, its
// own first (fontconfig's answer, kept between runs); empty when none.
HS_EXPORT std::vector<std::string> MatchedFontFamilies(const std::string& face);

}  // namespace hs
