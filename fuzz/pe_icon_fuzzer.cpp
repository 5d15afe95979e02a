// Icon resources of programs and libraries (PE32 and PE32+): the number of
// icon groups, every group (a bounded number) extracted at both sizes, and
// each loaded through the icon-resource image class and drawn.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz.h"
#include "image/px_image_icr.h"
#include "platform/gdi/gdi.h"
#include "platform/shell/shell_images.h"
#include "platform/base/wide_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::PrepareImageTarget();
    std::u16string path = hs::ToUtf16(hs_fuzz::WriteScratchFile("input.exe", data, size));
    const UINT groups = ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0);
    for (UINT index = 0; index < std::min<UINT>(groups, hs_fuzz::kMaxFramesTried); ++index) {
        HICON large[2] = {}, small[2] = {};
        UINT got = ExtractIconExW(path.c_str(), static_cast<int>(index), large, small, 2);
        for (HICON icon : {large[0], large[1], small[0], small[1]}) {
            if (icon) DestroyIcon(icon);
        }
        (void)got;
        for (DWORD requested : {16u, 32u}) {
            PxImageICR image;
            image.SetFrame(static_cast<LONG>(index));
            image.SetRequestedSize(requested);
            if (image.Load(path.c_str())) {
                hs_fuzz::Surface surface(40, 40);
                image.Draw(surface.dc(), 2, 2, -1, -1, PXIMAGE_OWN_TRANSCOLOR);
            }
        }
    }
    return 0;
}
