// The header of a DIB section that a platform decoder handed over, in the form
// the image keeps (JPEG and BMP images hold such a section and no DIB block).
#pragma once

#include "platform/base/types.h"

// Fills `header` and `effWidth` from the bitmap's DIBSECTION; false when the
// bitmap does not describe itself as one.
bool ReadDibSectionHeader(HBITMAP bitmap, BITMAPINFOHEADER& header, DWORD& effWidth);
