// A second process for the registry tests: waits until its start pipe
// closes (so that two writers start at the same moment), then registers
// the given class keys the way a module's registration does.
//   hs_registry_writer START_FD NAME...
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/registry/registry.h"
#include "platform/base/wide_string.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    int startFd = atoi(argv[1]);
    char c;
    while (read(startFd, &c, 1) > 0) {
    }
    for (int i = 2; i < argc; ++i) {
        std::u16string key = u"CLSID\\" + hs::ToUtf16(argv[i]);
        HKEY classKey = 0, serverKey = 0;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &classKey, nullptr) != ERROR_SUCCESS)
            return 3;
        std::u16string name = hs::ToUtf16(argv[i]);
        if (RegSetValueExW(classKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                           DWORD((name.size() + 1) * 2)) != ERROR_SUCCESS)
            return 4;
        if (RegCreateKeyExW(classKey, u"InprocServer32", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &serverKey, nullptr) != ERROR_SUCCESS)
            return 5;
        std::u16string path = u"/modules/" + name + u".so";
        if (RegSetValueExW(serverKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           DWORD((path.size() + 1) * 2)) != ERROR_SUCCESS)
            return 6;
        RegCloseKey(serverKey);
        RegCloseKey(classKey);
    }
    return 0;
}
