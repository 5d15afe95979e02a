// The registry file as a person may have edited it: every key reachable from
// the roots is opened and enumerated and the values the plug-ins read are
// queried; then a value is written, which rewrites the whole file, and must
// read back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/kernel/files.h"
#include "platform/registry/registry.h"

namespace {

const char16_t* const kValueNames[] = {u"", u"ColorScheme", u"Scheme", u"ThreadingModel"};
constexpr int kMaxDepth = 6;
constexpr int kMaxKeys = 256;

void QueryValues(HKEY key) {
    for (const char16_t* name : kValueNames) {
        DWORD type = 0, bytes = 0;
        if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) continue;
        std::vector<BYTE> data(bytes + 1);
        DWORD capacity = bytes;
        RegQueryValueExW(key, name, nullptr, &type, data.data(), &capacity);
        // Too small a buffer must be refused, never overrun.
        if (bytes > 1) {
            DWORD small = bytes - 1;
            RegQueryValueExW(key, name, nullptr, &type, data.data(), &small);
        }
    }
}

void Walk(HKEY key, int depth, int* budget) {
    QueryValues(key);
    if (depth >= kMaxDepth) return;
    for (DWORD index = 0; *budget > 0; ++index) {
        WCHAR name[256];
        DWORD units = 256;
        LONG result = RegEnumKeyExW(key, index, name, &units, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS) break;
        --*budget;
        hs::RegistryKey child;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, child.Out()) == ERROR_SUCCESS) Walk(child.Get(), depth + 1, budget);
    }
}

// The file as the registry wrote it, read afresh from a copy under another
// name (the registry keeps what it wrote in memory, so the copy is what makes
// it parse the written text again).
bool ReadBackFromCopy(const std::string& written, const BYTE* expected, DWORD expectedBytes) {
    std::vector<uint8_t> bytes;
    {
        const hs::OwnedStream f(fopen(written.c_str(), "rb"));
        if (!f) return false;
        uint8_t chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, f.Get())) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    }
    std::string copy = hs_fuzz::WriteScratchFile("registry-copy", bytes.data(), bytes.size());
    setenv("HOMESCREEN_REGISTRY", copy.c_str(), 1);
    BYTE read[64] = {};
    DWORD type = 0, bytesRead = sizeof read;
    LONG result;
    {
        hs::RegistryKey key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"controlpanel\\home", 0, KEY_READ, key.Out()) != ERROR_SUCCESS)
            return false;
        result = RegQueryValueExW(key.Get(), u"fuzz\"\\value", nullptr, &type, read, &bytesRead);
    }
    int budget = kMaxKeys;
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS}) Walk(root, 0, &budget);
    return result == ERROR_SUCCESS && type == REG_SZ && bytesRead == expectedBytes &&
           std::memcmp(read, expected, expectedBytes) == 0;
}

void CheckWriteReadsBack(const std::string& path) {
    hs::RegistryKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Home", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(),
                        nullptr) != ERROR_SUCCESS) {
        return;  // a damaged file is left alone
    }
    const BYTE written[] = {'f', 0, '\\', 0, '"', 0, 0x0A, 0, 0, 0xD8, 0, 0};
    const bool set = RegSetValueExW(key.Get(), u"Fuzz\"\\Value", 0, REG_SZ, written, sizeof written) == ERROR_SUCCESS;
    key.Reset();  // closed before the registry is read back from another file
    // Whatever the registry accepted, it must read again once rewritten.
    if (set && !ReadBackFromCopy(path, written, sizeof written)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs_fuzz::Scratch();
    // A new file name each time: the registry notices a changed file by its
    // identity, and two writes within one clock tick can look alike.
    static unsigned serial = 0;
    std::string name = "registry-" + std::to_string(serial++ % 2);
    std::string path = hs_fuzz::WriteScratchFile(name, data, size);
    setenv("HOMESCREEN_REGISTRY", path.c_str(), 1);

    int budget = kMaxKeys;
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS}) Walk(root, 0, &budget);
    hs::RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Home", 0, KEY_READ, key.Out()) == ERROR_SUCCESS)
        QueryValues(key.Get());
    CheckWriteReadsBack(path);
    return 0;
}
