// Shortcut files: the one-line text (count, '#', target, optionally '?',
// icon file, ',', index), loaded through the icon-resource image class. The
// scratch folder is the working folder and holds a program and an icon file
// that relative targets can name, and the registry names the program as the
// icon of one shell command.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/image_fuzz.h"
#include "image/px_image_icr.h"
#include "platform/registry/registry.h"
#include "platform/base/wide_string.h"

namespace {

// The smallest icon file: one 1 x 1 entry of 24 bits with its mask.
const uint8_t kIcon[] = {
    0, 0, 1, 0, 1, 0,                                      // reserved, type 1, one entry
    1, 1, 0, 0, 1, 0, 24, 0, 48, 0, 0, 0, 22, 0, 0, 0,     // 1 x 1, 24 bits, 48 bytes at 22
    40, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,      // header: 1 x (2 x 1), 24 bits
    0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x20, 0x40, 0x80, 0,                                   // the pixel, padded
    0, 0, 0, 0,                                            // its mask row
};

void PrepareOnce() {
    static bool done = [] {
        const std::string& scratch = hs_fuzz::Scratch();
        if (chdir(scratch.c_str()) != 0) abort();
        hs_fuzz::WriteScratchFile("icon.ico", kIcon, sizeof kIcon);
        hs_fuzz::WriteScratchFile("prog.exe", kIcon, sizeof kIcon);  // an icon file by another name
        hs::RegistryKey key;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Shell\\Rai\\:MSFUZZ", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, key.Out(), nullptr) == ERROR_SUCCESS) {
            const char16_t value[] = u"icon.ico";
            RegSetValueExW(key.Get(), u"1", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
        }
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::PrepareImageTarget();
    PrepareOnce();
    std::u16string path = hs::ToUtf16(hs_fuzz::WriteScratchFile("input.lnk", data, size));
    for (DWORD requested : {16u, 32u}) {
        PxImageICR image;
        image.SetRequestedSize(requested);
        if (image.Load(path.c_str())) {
            hs_fuzz::Surface surface(40, 40);
            image.Draw(surface.dc(), 0, 0, -1, -1, PXIMAGE_OWN_TRANSCOLOR);
        }
    }
    // The name may carry the index itself.
    PxImageICR indexed;
    std::u16string withIndex = path + u",1";
    indexed.Load(withIndex.c_str());
    return 0;
}
