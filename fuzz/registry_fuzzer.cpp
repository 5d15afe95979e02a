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
        HKEY child = 0;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
            Walk(child, depth + 1, budget);
            RegCloseKey(child);
        }
    }
}

// The file as the registry wrote it, read afresh from a copy under another
// name (the registry keeps what it wrote in memory, so the copy is what makes
// it parse the written text again).
bool ReadBackFromCopy(const std::string& written, const BYTE* expected, DWORD expectedBytes) {
    FILE* f = fopen(written.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    std::string copy = hs_fuzz::WriteScratchFile("registry-copy", bytes.data(), bytes.size());
    setenv("HOMESCREEN_REGISTRY", copy.c_str(), 1);
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"controlpanel\\home", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    BYTE read[64] = {};
    DWORD type = 0, bytesRead = sizeof read;
    LONG result = RegQueryValueExW(key, u"fuzz\"\\value", nullptr, &type, read, &bytesRead);
    RegCloseKey(key);
    int budget = kMaxKeys;
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS}) Walk(root, 0, &budget);
    return result == ERROR_SUCCESS && type == REG_SZ && bytesRead == expectedBytes &&
           std::memcmp(read, expected, expectedBytes) == 0;
}

void CheckWriteReadsBack(const std::string& path) {
    HKEY key = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Home", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return;  // a damaged file is left alone
    }
    const BYTE written[] = {'f', 0, '\\', 0, '"', 0, 0x0A, 0, 0, 0xD8, 0, 0};
    if (RegSetValueExW(key, u"Fuzz\"\\Value", 0, REG_SZ, written, sizeof written) == ERROR_SUCCESS) {
        RegCloseKey(key);
        // Whatever the registry accepted, it must read again once rewritten.
        if (!ReadBackFromCopy(path, written, sizeof written)) abort();
        return;
    }
    RegCloseKey(key);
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
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Home", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        QueryValues(key);
        RegCloseKey(key);
    }
    CheckWriteReadsBack(path);
    return 0;
}
