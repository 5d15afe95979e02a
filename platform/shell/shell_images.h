// Shell services that turn picture files into GDI objects: a BMP file into a
// DIB section, and the icons of programs, libraries and icon files into icons.
#pragma once

#include "platform/base/types.h"

extern "C" {
// A DIB section holding the BMP file's picture, or 0 when the file cannot be
// read or is damaged (1, 4, 8, 16, 24, 32 bits; bottom-up and top-down;
// uncompressed, bit fields, RLE4 and RLE8).
HS_EXPORT HBITMAP SHLoadDIBitmap(LPCWSTR fileName);

// Icons of an .ico file or of the icon resources of a PE file (.exe, .dll,
// 32- and 64-bit). `iconIndex` picks the icon group (0-based). Up to `count`
// icons from there on go to `large` (32 x 32) and `small` (16 x 16); either may
// be null. Returns how many icons were extracted (into the non-null outputs).
// With iconIndex -1 and both outputs null, returns the number of icon groups.
HS_EXPORT UINT ExtractIconExW(LPCWSTR fileName, int iconIndex, HICON* large, HICON* small, UINT count);
}
