// Icons: an AND mask and a colour image, drawn with DrawIconEx.
#include <string>
#include <vector>

#include "platform/gdi/internal/gdi_blit.h"
#include "platform/gdi/internal/gdi_raster.h"
#include "platform/gdi/internal/gdi_rows.h"
#include "platform/gdi/internal/gdi_scale.h"

using namespace hs::gdi;

namespace {

// A mask pixel (its native value) that keeps the destination: bit 1 of a monochrome mask, or a
// non-black pixel of a mask of another depth.
bool MaskKeeps(const Surface& mask, uint32_t v) {
    if (mask.bpp == 1) return v != 0;
    return (mask.FromNative(v) & 0x00FFFFFFu) != 0;
}

bool HasAlpha(const Surface& s) {
    if (!s.IsBgrx()) return false;
    for (int y = 0; y < s.height; ++y) {
        const uint8_t* row = s.Row(y);
        for (int x = 0; x < s.width; ++x)
            if (row[4 * x + 3] != 0) return true;
    }
    return false;
}

uint8_t Blend(uint8_t src, uint8_t dst, uint32_t alpha) {
    return static_cast<uint8_t>((src * alpha + dst * (255 - alpha) + 127) / 255);
}

}  // namespace

extern "C" {

HICON CreateIconIndirect(PICONINFO info) {
    if (!info) return 0;
    auto mask = LookupBitmap(info->hbmMask);
    if (!mask) return 0;
    std::shared_ptr<Surface> color;
    if (info->hbmColor) {
        color = LookupBitmap(info->hbmColor);
        if (!color || color->width != mask->width || color->height != mask->height) return 0;
    } else if (mask->height < 2) {
        return 0;  // a monochrome icon's mask holds the AND and the XOR halves
    }
    auto icon = std::make_shared<Icon>();
    icon->fIcon = info->fIcon;
    icon->xHotspot = info->xHotspot;
    icon->yHotspot = info->yHotspot;
    // The icon keeps copies: the caller still owns and may delete its bitmaps.
    icon->mask = CopySurface(*mask);
    if (!icon->mask) return 0;
    if (color) {
        icon->color = CopySurface(*color);
        if (!icon->color) return 0;
        icon->colorHasAlpha = HasAlpha(*icon->color);
    }
    return hs::AddHandle(icon, hs::HandleKind::Icon);
}

BOOL DestroyIcon(HICON icon) { return hs::RemoveHandle(icon, hs::HandleKind::Icon) ? TRUE : FALSE; }

BOOL GetIconInfo(HICON handle, PICONINFO info) {
    auto icon = LookupIcon(handle);
    if (!icon || !info) return FALSE;
    auto mask = CopySurface(*icon->mask);
    std::shared_ptr<Surface> color = icon->color ? CopySurface(*icon->color) : nullptr;
    if (!mask || (icon->color && !color)) return FALSE;
    ICONINFO out{};
    out.fIcon = icon->fIcon;
    out.xHotspot = icon->xHotspot;
    out.yHotspot = icon->yHotspot;
    out.hbmMask = hs::AddHandle(mask, hs::HandleKind::Bitmap);
    out.hbmColor = color ? hs::AddHandle(color, hs::HandleKind::Bitmap) : 0;
    *info = out;
    return TRUE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON handle, int cx, int cy, UINT step, HBRUSH background, UINT flags) {
    auto dc = LookupDC(hdc);
    if (!dc) return FALSE;
    auto icon = LookupIcon(handle);
    // The size asked is in layout pixels; the icon's bitmaps may hold more
    // pixels than that (a larger entry of its file), sampled pixel by pixel.
    int lw = icon ? icon->Width() : 0, lh = icon ? icon->Height() : 0;
    int iw = icon ? icon->ImageWidth() : 0, ih = icon ? icon->ImageHeight() : 0;
    if (cx == 0) cx = lw;
    if (cy == 0) cy = lh;
    bool ok = icon && dc->bitmap && (flags & DI_NORMAL) != 0 && cx > 0 && cy > 0 && iw > 0 && ih > 0;
    if (ok) {
        Surface& dest = *dc->bitmap;
        const DeviceBox to = ToDeviceBox(*dc, x, y, cx, cy);
        Clip clip = Intersect(SurfaceClip(dest), BoxRect(to.x, to.y, to.cx, to.cy));
        if (auto brush = LookupBrush(background); brush && brush->style != BS_NULL) {
            FillBox(dest, clip, dest.ToNative(brush->color));
        }
        const Surface& mask = *icon->mask;
        const Surface* color = icon->color.get();
        bool alpha = color && (flags & DI_IMAGE) && icon->colorHasAlpha;
        uint32_t ropMask = RopMask(dest);
        uint32_t white = dest.ToNative(RGB(255, 255, 255));
        uint32_t black = dest.ToNative(RGB(0, 0, 0));
        // The source columns, and the mask's and the image's rows read whole
        // and the image turned into the screen's format a row at a time.
        const size_t span = clip.Empty() ? 0 : static_cast<size_t>(clip.right - clip.left);
        std::vector<int64_t> columns(span);
        for (size_t i = 0; i < span; ++i)
            columns[i] = NearestSource(clip.left + static_cast<int64_t>(i) - to.x, to.cx, iw);
        std::vector<uint32_t> maskRow(span), maskLowRow(span), imageRow(span);
        NativeConverter toScreen(color ? *color : mask, dest);
        for (int row = clip.top; row < clip.bottom; ++row) {
            int sy = static_cast<int>(NearestSource(row - static_cast<int64_t>(to.y), to.cy, ih));
            if (!alpha) {
                ReadRowNative(mask, sy, columns.data(), span, maskRow.data());
                if (color) {
                    ReadRowNative(*color, sy, columns.data(), span, imageRow.data());
                    for (uint32_t& v : imageRow) v = toScreen(v);
                } else {
                    ReadRowNative(mask, sy + ih, columns.data(), span, maskLowRow.data());
                }
            }
            for (int col = clip.left; col < clip.right; ++col) {
                const size_t i = static_cast<size_t>(col - clip.left);
                int sx = static_cast<int>(columns[i]);
                uint32_t d = dest.GetNative(col, row);
                if (alpha) {
                    // Alpha images are blended by their own alpha; the mask is not used.
                    const uint8_t* p = color->Row(sy) + 4 * sx;
                    uint32_t a = p[3];
                    if (a == 0) continue;
                    COLORREF under = dest.FromNative(d);
                    COLORREF over = RGB(Blend(p[2], GetRValue(under), a), Blend(p[1], GetGValue(under), a),
                                        Blend(p[0], GetBValue(under), a));
                    dest.PutNative(col, row, dest.ToNative(over));
                    continue;
                }
                bool keep = MaskKeeps(mask, maskRow[i]);
                uint32_t image = color ? imageRow[i] : (MaskKeeps(mask, maskLowRow[i]) ? white : black);
                switch (flags & DI_NORMAL) {
                    // Mask ANDed, then the image XORed onto what the mask kept.
                    case DI_NORMAL: d = keep ? (d ^ image) & ropMask : image; break;
                    case DI_MASK: d = keep ? d : black; break;
                    default: d = image; break;  // the image alone is copied
                }
                dest.PutNative(col, row, d);
            }
        }
    }
    if (Logging(*dc)) {
        std::string body = "\"point\":" + JsonInts({x, y}) + ",\"size\":" + JsonInts({cx, cy}) +
                           ",\"iconSize\":" + JsonInts({lw, lh}) + ",\"flags\":" + std::to_string(flags);
        EmitLog(*dc, "DrawIconEx", body, ok);
    }
    return ok ? TRUE : FALSE;
}

}  // extern "C"
