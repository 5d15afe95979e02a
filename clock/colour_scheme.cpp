#include "clock/colour_scheme.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/base/wide_string.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"

namespace {

// Module-wide, and present only while Initialize reads the settings on the
// host's thread.
std::optional<std::u16string> g_schemeText;

constexpr size_t kSchemePathCapacity = 260;
// A scheme file is a few kilobytes; anything this large is not one, and is
// not worth the memory.
constexpr DWORD kLargestSchemeFile = 16u << 20;

// Reads a string value into path (cleared first); false when it is absent,
// not text, too long or empty.
bool ReadPathValue(HKEY key, const WCHAR* name, WCHAR (&path)[kSchemePathCapacity + 1]) {
    for (WCHAR& c : path) {
        c = 0;
    }
    DWORD type = 0;
    DWORD bytes = kSchemePathCapacity * sizeof(WCHAR);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(path), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ) {
        path[0] = 0;
        return false;
    }
    path[kSchemePathCapacity] = 0;  // a value stored without its terminator stays inside the buffer
    return path[0] != 0;
}

void SchemePath(WCHAR (&path)[kSchemePathCapacity + 1]) {
    path[0] = 0;
    hs::RegistryKey key;
    // The device ignores the access asked for; this registry honours it, so
    // reading is asked for explicitly.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Home", 0, KEY_READ, key.Out()) != ERROR_SUCCESS) {
        return;
    }
    if (!ReadPathValue(key.Get(), u"ColorScheme", path)) {
        ReadPathValue(key.Get(), u"Scheme", path);
    }
}

}  // namespace

HANDLE LoadSchemeText() {
    WCHAR path[kSchemePathCapacity + 1] = {};
    SchemePath(path);
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) {
        return INVALID_HANDLE_VALUE;
    }
    DWORD size = GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE || size > kLargestSchemeFile) {
        return file;
    }
    std::vector<char> bytes(size);
    DWORD read = 0;
    if (size > 0 && !ReadFile(file, bytes.data(), size, &read, nullptr)) {
        read = 0;
    }
    // The system's 8-bit code page is UTF-8 here. The text ends at its first
    // NUL, as a terminated wide string would, so a UTF-16 file finds nothing.
    std::u16string text = hs::ToUtf16(std::string_view(bytes.data(), read));
    size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos) {
        text.resize(nul);
    }
    g_schemeText = std::move(text);
    return file;
}

void FreeSchemeText(HANDLE file) {
    if (file != INVALID_HANDLE_VALUE && file != 0) {
        CloseHandle(file);
    }
    g_schemeText.reset();
}

COLORREF SchemeColour(const WCHAR* name) {
    COLORREF colour = 0;
    if (g_schemeText.has_value() && name != nullptr && FindSchemeColour(*g_schemeText, name, &colour)) {
        return colour;
    }
    return GetSysColor(static_cast<int>(kSchemeFallbackSysColour));
}
