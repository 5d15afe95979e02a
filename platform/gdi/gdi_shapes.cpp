// Pixels, rectangles, lines and polygons on a device context.
#include <algorithm>
#include <string>

#include "platform/gdi/internal/gdi_raster.h"
#include "platform/gdi/internal/gdi_scale.h"

using namespace hs::gdi;

namespace {

std::string JsonPoints(const POINT* points, int count) {
    std::string s = "[";
    for (int i = 0; i < count; ++i) {
        if (i) s += ",";
        s += JsonInts({points[i].x, points[i].y});
    }
    return s + "]";
}

bool PenDraws(const DeviceContext& dc) { return dc.pen && dc.pen->style != PS_NULL; }
bool BrushFills(const Brush* b) { return b && b->style != BS_NULL; }

// A path through the points (layout pixels) with the device context's pen;
// closed paths come back to the first point.
void StrokePath(DeviceContext& dc, const POINT* points, int count, bool closed) {
    if (!PenDraws(dc) || !dc.bitmap) return;
    Surface& s = *dc.bitmap;
    Clip clip = SurfaceClip(s);
    uint32_t native = s.ToNative(dc.pen->color);
    int width = DevicePenWidth(dc, dc.pen->width);
    std::vector<POINT> device = DevicePathPoints(dc, points, count, dc.pen->width);
    if (width <= 1) {
        int segments = closed ? count : count - 1;
        for (int i = 0; i < segments; ++i) DrawThinLine(s, clip, device[i], device[(i + 1) % count], native, dc.rop2);
    } else {
        DrawWidePath(s, clip, device.data(), count, closed, width, native, dc.rop2);
    }
}

void FillPolygonWithBrush(DeviceContext& dc, const POINT* points, int count) {
    if (!BrushFills(dc.brush.get()) || !dc.bitmap || count < 3) return;
    Surface& s = *dc.bitmap;
    std::vector<FixedPoint> fixed(static_cast<size_t>(count));
    // Corners, not pixels: a point's device position is its layout position
    // times the scale, so a filled shape is the scale-1 shape enlarged.
    for (int i = 0; i < count; ++i)
        fixed[i] = FixedPoint{static_cast<int64_t>(points[i].x) * dc.scale * kFixedOne,
                              static_cast<int64_t>(points[i].y) * dc.scale * kFixedOne};
    uint32_t native = s.ToNative(dc.brush->color);
    Clip clip = SurfaceClip(s);
    int rop2 = dc.rop2;
    ScanPolygon(fixed, dc.polyFillMode == WINDING, clip,
                [&](int y, int x0, int x1) { FillSpan(s, clip, y, x0, x1, native, rop2); });
}

// The points are read by the caller's count: that is the caller's promise,
// as it is for every GDI, but a negative or absurd count is refused.
constexpr int kMaxPoints = 1 << 20;

}  // namespace

extern "C" {

COLORREF GetPixel(HDC hdc, int x, int y) {
    auto dc = LookupDC(hdc);
    if (!dc || !dc->bitmap) return CLR_INVALID;
    // The first device pixel of the layout pixel.
    LONG dx = ToDevice(*dc, x), dy = ToDevice(*dc, y);
    if (!dc->bitmap->Contains(dx, dy)) return CLR_INVALID;
    return dc->bitmap->GetColor(dx, dy);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    auto dc = LookupDC(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF result = CLR_INVALID;
    LONG dx = ToDevice(*dc, x), dy = ToDevice(*dc, y);
    if (dc->bitmap && dc->bitmap->Contains(dx, dy)) {
        // The whole block of device pixels that the layout pixel covers.
        Surface& s = *dc->bitmap;
        uint32_t native = s.ToNative(color);
        FillBox(s, Intersect(SurfaceClip(s), RECT{dx, dy, ToDevice(*dc, int64_t(x) + 1), ToDevice(*dc, int64_t(y) + 1)}),
                native);
        result = s.FromNative(native);
    }
    if (Logging(*dc))
        EmitLog(*dc, "SetPixel",
                "\"point\":" + JsonInts({x, y}) + ",\"color\":" + JsonColor(color),
                result != CLR_INVALID);
    return result;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brushHandle) {
    auto dc = LookupDC(hdc);
    if (!dc || !rect) return 0;
    // Like the platform's, a brush value of a system colour index plus one
    // fills with that system colour.
    std::shared_ptr<Brush> brush;
    if (brushHandle >= 1 && brushHandle <= HS_SYS_COLOR_COUNT) {
        brush = std::make_shared<Brush>();
        brush->color = GetSysColor(static_cast<int>(brushHandle) - 1);
    } else {
        brush = LookupBrush(brushHandle);
    }
    bool ok = brush != nullptr;
    if (ok && BrushFills(brush.get()) && dc->bitmap) {
        Surface& s = *dc->bitmap;
        Clip clip = Intersect(SurfaceClip(s), ToDevice(*dc, *rect));
        FillBox(s, clip, s.ToNative(brush->color));
    }
    if (Logging(*dc)) EmitLog(*dc, "FillRect", "\"rect\":" + JsonRect(*rect) + ",\"brush\":" + JsonBrush(brush.get()), ok);
    return ok ? 1 : 0;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    auto dc = LookupDC(hdc);
    if (!dc) return FALSE;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // The outline runs on the rectangle's last column and row; the brush
    // fills inside the outline's path.
    LONG lastX = right > INT32_MIN ? right - 1 : right;
    LONG lastY = bottom > INT32_MIN ? bottom - 1 : bottom;
    POINT corners[4] = {{left, top}, {lastX, top}, {lastX, lastY}, {left, lastY}};
    if (static_cast<int64_t>(right) - left >= 2 && static_cast<int64_t>(bottom) - top >= 2)
        FillPolygonWithBrush(*dc, corners, 4);
    StrokePath(*dc, corners, 4, true);
    if (Logging(*dc))
        EmitLog(*dc, "Rectangle",
                "\"rect\":" + JsonRect(RECT{left, top, right, bottom}) + ",\"pen\":" + JsonPen(*dc) +
                    ",\"brush\":" + JsonBrush(dc->brush.get()),
                true);
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
    auto dc = LookupDC(hdc);
    if (!dc) return FALSE;
    bool ok = points && count >= 2 && count <= kMaxPoints;
    if (ok) StrokePath(*dc, points, count, false);
    if (Logging(*dc))
        EmitLog(*dc, "Polyline",
                "\"points\":" + (points && count > 0 && count <= kMaxPoints ? JsonPoints(points, count) : "[]") +
                    ",\"pen\":" + JsonPen(*dc),
                ok);
    return ok ? TRUE : FALSE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
    auto dc = LookupDC(hdc);
    if (!dc) return FALSE;
    bool ok = points && count >= 2 && count <= kMaxPoints;
    if (ok) {
        FillPolygonWithBrush(*dc, points, count);
        StrokePath(*dc, points, count, true);
    }
    if (Logging(*dc))
        EmitLog(*dc, "Polygon",
                "\"points\":" + (points && count > 0 && count <= kMaxPoints ? JsonPoints(points, count) : "[]") +
                    ",\"pen\":" + JsonPen(*dc) + ",\"brush\":" + JsonBrush(dc->brush.get()),
                ok);
    return ok ? TRUE : FALSE;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
    auto dc = LookupDC(hdc);
    if (!dc) return FALSE;
    if (previous) *previous = dc->current;
    dc->current = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    auto dc = LookupDC(hdc);
    if (!dc) return FALSE;
    POINT path[2] = {dc->current, POINT{x, y}};
    StrokePath(*dc, path, 2, false);
    dc->current = path[1];
    if (Logging(*dc)) EmitLog(*dc, "LineTo", "\"points\":" + JsonPoints(path, 2) + ",\"pen\":" + JsonPen(*dc), true);
    return TRUE;
}

}  // extern "C"
