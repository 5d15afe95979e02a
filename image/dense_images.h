// Taking a picture for the screen's density: on a screen of scale N, the
// picture that has a pixel for each device pixel is shown in place of the
// plain one, at the plain one's layout size (PxImage::GetPixelScale). An icon
// file offers its entry of N times the size asked for; any picture its dense
// variant NAME@Nx.EXT beside it (platform/picture/dense_pictures.h).
#pragma once

#include <string>

#include "image/px_image.h"
#include "platform/base/types.h"

class ImageCache;

// What a caller sets on each new image before it loads it.
struct ImageRequest {
    DWORD type = IMAGE_TYPE_NONE;
    // Icon items give the frame and the requested size (SetFrame, then
    // SetRequestedSize, as they do at scale 1); band pictures give neither.
    bool sized = false;
    LONG frame = 0;
    DWORD size = 0;
    // A PNG picture larger than this each way is scaled down to fit (0: kept).
    DWORD fitSize = 0;
};

struct DenseImage {
    // The image that holds the picture; when nothing loaded, the plain
    // picture's image, empty, as at scale 1. Null when the cache made none.
    PxImage* image = nullptr;
    bool loaded = false;
    // A dense variant that is there but did not load, and why (saying that
    // the plain picture was taken after it).
    std::u16string refusedName;
    std::string refusedReason;
};

// The scale of the screen the band is built for, as a memory context
// compatible with the screen reports its density.
int ScreenPictureScale();

// Takes the image for `name` from the cache (LoadShared) for a screen of
// `scale`. At scale 1 that is one image, loaded from `name` exactly as before
// dense screens. Above it, each try on an image of the cache, until one
// gives a picture: the dense variant; an icon file's entry of size x scale
// pixels; the plain picture.
DenseImage CreateForScale(ImageCache& cache, const WCHAR* name, const ImageRequest& request, int scale);
