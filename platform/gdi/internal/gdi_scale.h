// A device context's scale: the plug-ins speak layout pixels, a scaled
// context's bitmap holds `scale` device pixels for each of them. These turn
// what a call passes into the device pixels it rasterises, and measured
// device pixels back into layout pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gdi/internal/gdi_internal.h"

namespace hs::gdi {

inline LONG SaturateLong(int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

inline LONG ToDevice(const DeviceContext& dc, int64_t layout) { return SaturateLong(layout * dc.scale); }

inline RECT ToDevice(const DeviceContext& dc, const RECT& r) {
    return RECT{ToDevice(dc, r.left), ToDevice(dc, r.top), ToDevice(dc, r.right), ToDevice(dc, r.bottom)};
}

// A destination box (corner and positive size) in device pixels; at scale 1
// exactly the box given.
struct DeviceBox {
    int x, y, cx, cy;
};
inline DeviceBox ToDeviceBox(int scale, int x, int y, int cx, int cy) {
    auto size = [&](int v) { return static_cast<int>(std::min<int64_t>(static_cast<int64_t>(v) * scale, INT32_MAX)); };
    return DeviceBox{SaturateLong(int64_t(x) * scale), SaturateLong(int64_t(y) * scale), size(cx), size(cy)};
}
inline DeviceBox ToDeviceBox(const DeviceContext& dc, int x, int y, int cx, int cy) {
    return ToDeviceBox(dc.scale, x, y, cx, cy);
}

// A measured device length in layout pixels, rounded up: what follows a text
// then never overlaps it, and moves by at most one layout pixel between
// scales.
inline int ToLayout(const DeviceContext& dc, int64_t device) {
    int64_t n = dc.scale;
    int64_t v = device >= 0 ? (device + n - 1) / n : -((-device) / n);
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The pen's width in device pixels: a pen of width w covers scale times w.
inline int DevicePenWidth(const DeviceContext& dc, int layoutWidth) {
    return static_cast<int>(std::min<int64_t>(static_cast<int64_t>(std::max(layoutWidth, 1)) * dc.scale, INT32_MAX));
}

// The points of a pen's path in device pixels. A path runs through pixels:
// a layout pixel p is the device pixels [scale p, scale p + scale), so the
// path runs through their middle, which is where a pen of the device width
// centred on the returned point lies (even widths sit half a pixel up and
// left of their point).
inline std::vector<POINT> DevicePathPoints(const DeviceContext& dc, const POINT* points, int count, int layoutWidth) {
    std::vector<POINT> out(static_cast<size_t>(count));
    int64_t shift = (std::max(layoutWidth, 1) % 2 == 1) ? dc.scale / 2 : 0;
    for (int i = 0; i < count; ++i)
        out[static_cast<size_t>(i)] =
            POINT{SaturateLong(static_cast<int64_t>(points[i].x) * dc.scale + shift),
                  SaturateLong(static_cast<int64_t>(points[i].y) * dc.scale + shift)};
    return out;
}

}  // namespace hs::gdi
