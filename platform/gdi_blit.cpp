// Blits and icons: first version, drawing nothing yet.
#include "platform/gdi_internal.h"

using namespace hs::gdi;

extern "C" {
BOOL TransparentImage(HDC, int, int, int, int, HANDLE, int, int, int, int, COLORREF) { return FALSE; }
BOOL BitBlt(HDC, int, int, int, int, HDC, int, int, DWORD) { return FALSE; }
BOOL StretchBlt(HDC, int, int, int, int, HDC, int, int, int, int, DWORD) { return FALSE; }
// Returns the null handle, which callers must take as failure; the description is not read.
HICON CreateIconIndirect(PICONINFO) { return 0; }
BOOL DestroyIcon(HICON) { return FALSE; }
// Leaves the caller's structure unwritten, so its fields mean nothing after the call unless the
// caller set them beforehand.
BOOL GetIconInfo(HICON, PICONINFO) { return FALSE; }
BOOL DrawIconEx(HDC, int, int, HICON, int, int, UINT, HBRUSH, UINT) { return FALSE; }
}
