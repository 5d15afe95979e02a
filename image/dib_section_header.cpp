/*
 * Turns the DIBSECTION that GDI reports for a bitmap into an info header and a row length in
 * bytes.
 */
#include "image/dib_section_header.h"

#include <cstring>

#include "platform/gdi/gdi.h"

bool ReadDibSectionHeader(HBITMAP bitmap, BITMAPINFOHEADER& header, DWORD& effWidth) {
    DIBSECTION section;
    std::memset(&section, 0, sizeof section);
    if (GetObjectW(bitmap, sizeof section, &section) != int(sizeof section)) return false;
    const BITMAPINFOHEADER& from = section.dsBmih;
    header = from;
    // The colour count follows the depth, whatever the section says.
    header.biClrUsed = from.biBitCount <= 8 ? (1u << from.biBitCount) : 0;
    const int64_t width = from.biWidth < 0 ? -int64_t(from.biWidth) : from.biWidth;
    // Rows are padded to 32 bits: 5 pixels at 24 bits make 120, giving 4 DWORDs, 16 bytes.
    effWidth = DWORD((uint64_t(from.biBitCount) * width + 31) / 32 * 4);
    return true;
}
