#include "image/dense_images.h"

#include "image/image_cache.h"
#include "platform/gdi/gdi.h"
#include "platform/picture/dense_pictures.h"

namespace {

// The largest entry an icon file's directory names by its width byte.
constexpr DWORD kLargestSizedIconEntry = 255;

// The image of `file` with what the caller asks set on it, `size` in pixels,
// through the cache: an image already loaded from that file with the same
// settings is handed out again.
PxImage* LoadImage(ImageCache& cache, const ImageRequest& request, DWORD size, const WCHAR* file, int pixelScale,
                   bool* loaded) {
    ImageCache::LoadSettings settings;
    settings.type = request.type;
    settings.sized = request.sized;
    settings.frame = request.frame;
    settings.size = size;
    settings.fitSize = request.fitSize;
    settings.pixelScale = pixelScale;
    return cache.LoadShared(settings, file, loaded);
}

// One try at a dense picture: the image of `file`, kept when it gives a
// picture to draw, as `pixelScale` pixels to the layout pixel.
bool TryDense(ImageCache& cache, const ImageRequest& request, DWORD size, const WCHAR* file, int pixelScale,
              DenseImage& out) {
    bool loaded = false;
    PxImage* image = LoadImage(cache, request, size, file, pixelScale, &loaded);
    if (!image) return false;
    if (!loaded || !image->GetBitmap()) {
        out.refusedReason = image->GetLastError();
        return false;
    }
    out.image = image;
    out.loaded = true;
    return true;
}

// The icon file's entry of `scale` times the size asked for, when it has one.
DWORD DenseEntrySize(const ImageRequest& request, int scale) {
    if (request.type != IMAGE_TYPE_ICO || !request.sized || request.size == 0) return 0;
    const uint64_t size = uint64_t(request.size) * uint64_t(scale);
    return size <= kLargestSizedIconEntry ? DWORD(size) : 0;
}

}  // namespace

int ScreenPictureScale() {
    hs::MemoryDC screen;
    return hs::PictureScaleOf(screen.Get());
}

DenseImage CreateForScale(ImageCache& cache, const WCHAR* name, const ImageRequest& request, int scale) {
    DenseImage out;
    // A program's icon is the platform's to take for the screen (the icon
    // extractor picks the entry for its scale), and it has no variants.
    if (scale > 1 && request.type != IMAGE_TYPE_ICR) {
        const hs::DensePicture dense = hs::FindDensePicture(name, scale);
        if (!dense.name.empty()) {
            // A dense icon file holds its entries at its own scale.
            const DWORD entry = DenseEntrySize(request, dense.scale);
            if (TryDense(cache, request, entry ? entry : request.size, dense.name.c_str(), dense.scale, out))
                return out;
            out.refusedName = dense.name;
            // Some decoders give no reason for bytes they do not take.
            if (out.refusedReason.empty()) out.refusedReason = "the picture does not load";
            out.refusedReason += "; the plain picture is shown";
        }
        const DWORD entry = DenseEntrySize(request, scale);
        DenseImage plainEntry;
        if (entry && TryDense(cache, request, entry, name, scale, plainEntry)) {
            plainEntry.refusedName = std::move(out.refusedName);
            plainEntry.refusedReason = std::move(out.refusedReason);
            return plainEntry;
        }
    }
    out.image = LoadImage(cache, request, request.size, name, 1, &out.loaded);
    return out;
}
