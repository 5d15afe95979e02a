// Icons of the icon themes that come only as SVG, drawn out (librsvg) into
// PNG pictures of the size a band asks, so that the image library, which
// reads no SVG, shows them as it shows any PNG icon: NAME.png of the size and,
// for a dense screen, NAME@Sx.png beside it (dense_pictures.h). The pictures
// are kept in the user's cache folder under a name drawn from the SVG file's
// identity and age and the size, so each is drawn once while the file stays.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace hs {

// The largest SVG file drawn, and the largest side of a picture drawn from
// one: icons are a few kilobytes and at most some hundred pixels.
inline constexpr long kMaxSvgIconBytes = 1L << 20;
inline constexpr int kMaxSvgIconPixels = 1024;

struct SvgIconPicture {
    std::string path;     // the plain picture (a host path), or empty
    std::string refused;  // why there is none: what is wrong with the file
};

// The pictures of the SVG at `size` layout pixels, and at `scale` device
// pixels for each when above 1, drawn now or kept from before.
HS_EXPORT SvgIconPicture DrawSvgIcon(const std::string& svgPath, int size, int scale);

// Whether the SVG would draw at `size` x `scale` pixels; why not when it would
// not (too large, not SVG that parses, no size). Draws nothing and keeps nothing.
HS_EXPORT bool CheckSvgIcon(const std::string& svgPath, int size, int scale, std::string* why);

}  // namespace hs
