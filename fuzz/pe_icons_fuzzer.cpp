// Programs, libraries and icon files through the platform's icon extractor
// (PE resource tree, group-icon directories, icon images), by file name as
// the icon images of programs ask for them, every group in both sizes.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/gdi/gdi.h"
#include "platform/shell/shell_images.h"
#include "platform/base/wide_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string path = hs::ToUtf16(hs_fuzz::WriteScratchFile("input.exe", data, size));
    UINT groups = ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0);
    for (UINT i = 0; i < groups && i < 4; ++i) {
        hs::OwnedIcon large, small;
        ExtractIconExW(path.c_str(), int(i), large.Out(), small.Out(), 1);
    }
    return 0;
}
