// Pictures for dense screens. Beside a picture NAME.EXT, a file NAME@2x.EXT
// (@3x, @4x) holds the same picture drawn with that many pixels for each
// layout pixel; on a screen of that scale it is shown in its place, at the
// plain picture's size, so that it stays sharp where the plain one would be
// enlarged.
#pragma once

#include <algorithm>
#include <string>

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"

namespace hs {

inline constexpr int kMaxPictureScale = 4;

// A dense variant of a picture: its file name and how many pixels it has for
// each layout pixel. An empty name means there is none.
struct DensePicture {
    std::u16string name;
    int scale = 1;
};

// NAME with "@Sx" put before its extension (the last dot after the last
// folder separator), or at its end when it has none.
HS_EXPORT std::u16string DensePictureName(const WCHAR* name, int scale);

// The variant to show for `name` on a screen of `scale`: the one made for that
// scale, else the nearest denser one up to kMaxPictureScale, whichever file
// is there first. None at scale 1, where the plain picture is always shown.
HS_EXPORT DensePicture FindDensePicture(const WCHAR* name, int scale);

// The scale a device context's density stands for, as programs on the
// platform read it: LOGPIXELSX over 96, kept within 1 to kMaxPictureScale.
inline int PictureScaleOf(HDC hdc) { return std::clamp(GetDeviceCaps(hdc, LOGPIXELSX) / 96, 1, kMaxPictureScale); }

}  // namespace hs
