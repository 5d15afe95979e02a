// The clock's values in the server frame's registration.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "gnomon_module.h"
#include "platform/registry/registry.h"
#include "platform/base/wide_string.h"

namespace {

using namespace clock_test;

// Reads a key's unnamed value under HKEY_CLASSES_ROOT. A missing key and a missing or non-text
// value come back as two different marker texts, so a failed comparison tells which it was.
// `bytes` gets the stored size, but is left alone when the key is missing.
std::u16string DefaultValue(const char16_t* path, DWORD* bytes) {
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<no key>";
    WCHAR value[600] = {};
    DWORD type = 0;
    *bytes = sizeof(value);
    LONG r = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(value), bytes);
    RegCloseKey(key);
    return r == ERROR_SUCCESS && type == REG_SZ ? std::u16string(value) : u"<no value>";
}

// Registers the module, reads the values back, then unregisters and checks that the class key is
// gone.
TEST(GnomonRegistration, DisplayNameAndModulePath) {
    void* module = dlopen(HS_BIN_DIR "/gnomon.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    auto reg = reinterpret_cast<DllRegisterServerFn>(dlsym(module, "DllRegisterServer"));
    auto unreg = reinterpret_cast<DllUnregisterServerFn>(dlsym(module, "DllUnregisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_NE(unreg, nullptr);
    ASSERT_EQ(reg(), S_OK);

    const char16_t* classKey = u"CLSID\\{C3F09B14-6E52-4D87-A2B6-7019E4D5C8F2}";
    DWORD bytes = 0;
    EXPECT_EQ(DefaultValue(classKey, &bytes), u"Demo Plugin");
    // "Demo Plugin" has 11 characters; with the terminator that makes 12 of 2 bytes each, so the
    // stored size must include the terminator.
    EXPECT_EQ(bytes, 24u);
    std::u16string serverKey = std::u16string(classKey) + u"\\InprocServer32";
    std::string path = hs::ToUtf8(DefaultValue(serverKey.c_str(), &bytes));
    // Only the last 10 characters, the length of "/gnomon.so", are compared, because the folder
    // depends on the build.
    EXPECT_EQ(path.substr(path.size() - 10), "/gnomon.so") << path;

    EXPECT_EQ(unreg(), S_OK);
    EXPECT_EQ(DefaultValue(classKey, &bytes), u"<no key>");
    // Balances this test's own dlopen.
    dlclose(module);
}

}  // namespace
