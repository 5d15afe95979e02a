// Helpers shared by the blit and icon units.
#pragma once

#include <algorithm>

#include "platform/gdi/internal/gdi_internal.h"

namespace hs::gdi {

// The bitmap behind a device context or a bitmap handle.
std::shared_ptr<Surface> SourceSurface(HANDLE source);
// The scale of a source device context (1 for a bitmap): its coordinates are
// layout pixels like a destination's.
int SourceScale(HANDLE source);
// Same pixel layout and colours, so native values can be copied as they are.
bool SameFormat(const Surface& a, const Surface& b);
// Offset of the source pixel that a destination pixel shows when `srcSize`
// pixels are stretched over `destSize` (nearest pixel, by centres).
int64_t NearestSource(int64_t destOffset, int64_t destSize, int64_t srcSize);
bool SourceRectInside(const Surface& s, int x, int y, int cx, int cy);

// x, y, x + cx, y + cy without overflow.
inline RECT BoxRect(int x, int y, int cx, int cy) {
    return RECT{x, y, static_cast<LONG>(std::clamp<int64_t>(static_cast<int64_t>(x) + cx, INT32_MIN, INT32_MAX)),
                static_cast<LONG>(std::clamp<int64_t>(static_cast<int64_t>(y) + cy, INT32_MIN, INT32_MAX))};
}

}  // namespace hs::gdi
