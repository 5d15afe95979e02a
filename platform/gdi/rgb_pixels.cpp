// A bitmap's pixels for a display: the same widening as the PNG writer, so a
// window and a written picture of one screen agree pixel for pixel.
#include "platform/gdi/gdi_host.h"
#include "platform/gdi/internal/gdi_internal.h"

namespace hs {

bool CopyRgbPixels(HBITMAP bitmap, const RECT& rect, uint32_t* out, size_t outStride) {
    auto surface = gdi::LookupBitmap(bitmap);
    if (!surface || !out) return false;
    const gdi::Surface& s = *surface;
    if (rect.left < 0 || rect.top < 0 || rect.left > rect.right || rect.top > rect.bottom || rect.right > s.width ||
        rect.bottom > s.height || outStride < static_cast<size_t>(rect.right - rect.left))
        return false;
    for (int y = rect.top; y < rect.bottom; ++y) {
        uint32_t* row = out + static_cast<size_t>(y - rect.top) * outStride;
        if (s.IsBgrx()) {
            // The common case, without a call per pixel: the words already
            // are 0x??RRGGBB.
            const auto* src = reinterpret_cast<const uint32_t*>(s.Row(y)) + rect.left;
            for (int x = 0; x < rect.right - rect.left; ++x) row[x] = src[x] & 0x00FFFFFFu;
            continue;
        }
        for (int x = rect.left; x < rect.right; ++x) {
            uint8_t rgb[3];
            s.NativeToRgb8(s.GetNative(x, y), rgb);
            row[x - rect.left] = (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
        }
    }
    return true;
}

}  // namespace hs
