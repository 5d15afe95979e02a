// Icons of programs, libraries and shortcuts.
//
// A shortcut is a one-line text file: count '#' target ['?' icon-file ',' index].
// Its fields come from a file anyone can write, so each is read with a bound
// and a field longer than a name can be makes the shortcut unusable.
#include "image/px_image_icr.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/wide_string.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/files.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_images.h"

namespace {

constexpr size_t kFieldCapacity = PxImageICR::kMaxName + 1;
// Registry value buffer: 128 bytes, 63 characters and the terminator.
constexpr DWORD kRegistryBytes = 128;

struct Shortcut {
    std::u16string target;
    std::u16string iconFile;
    LONG iconIndex = 0;
};

bool EndsWithLnk(const std::u16string& name) {
    return name.size() >= 4 && hs::EqualsIgnoreCase(std::u16string_view(name).substr(name.size() - 4), u".lnk");
}

// Reads an optionally signed decimal number as scanf's %d would (leading
// blanks skipped); false when no digit follows.
bool ReadNumber(const std::string& line, size_t& pos, LONG& value) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    size_t start = pos;
    bool negative = false;
    if (pos < line.size() && (line[pos] == '-' || line[pos] == '+')) negative = line[pos++] == '-';
    int64_t v = 0;
    size_t digits = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
        if (v < 0x7FFFFFFF) v = v * 10 + (line[pos] - '0');
        ++pos;
        ++digits;
    }
    if (!digits) {
        pos = start;
        return false;
    }
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    value = LONG(negative ? -v : v);
    return true;
}

// Characters up to one of `stops` or the end; false when there is none or
// there are more than a field holds.
bool ReadField(const std::string& line, size_t& pos, const char* stops, std::string& out, bool& tooLong) {
    size_t end = line.find_first_of(stops, pos);
    if (end == std::string::npos) end = line.size();
    if (end == pos) return false;
    if (end - pos > kFieldCapacity - 1) {
        tooLong = true;
        return false;
    }
    out = line.substr(pos, end - pos);
    pos = end;
    return true;
}

// The first line, parsed like the format "%d#%[^?\r\n]?%[^,\r\n],%d": each
// step that does not match ends the parse and leaves the rest empty.
bool ParseShortcut(FILE* fp, Shortcut& shortcut) {
    std::string line;
    for (int c; (c = fgetc(fp)) != EOF && c != '\n' && c != '\r';) {
        if (line.size() > 4 * kFieldCapacity) return false;  // longer than any usable line
        line.push_back(char(c));
    }
    size_t pos = 0;
    LONG count = 0;
    bool tooLong = false;
    std::string target, iconFile;
    if (!ReadNumber(line, pos, count) || pos >= line.size() || line[pos] != '#') return true;
    ++pos;
    if (!ReadField(line, pos, "?\r\n", target, tooLong)) return !tooLong;
    shortcut.target = hs::ToUtf16(target);
    if (pos >= line.size() || line[pos] != '?') return true;
    ++pos;
    if (!ReadField(line, pos, ",\r\n", iconFile, tooLong)) return !tooLong;
    shortcut.iconFile = hs::ToUtf16(iconFile);
    if (pos >= line.size() || line[pos] != ',') return true;
    ++pos;
    ReadNumber(line, pos, shortcut.iconIndex);
    return true;
}

// A quoted path ends at the quote that closes the opening one (which is
// dropped), so quoted arguments after it stay out of it; an unquoted one ends
// at the first space, where the arguments begin. A target whose quotes are
// not at its start keeps the rule of the last quote, as before.
void CleanPath(std::u16string& path) {
    if (!path.empty() && path[0] == u'"') {
        size_t closing = path.find(u'"', 1);
        path = path.substr(1, closing == std::u16string::npos ? std::u16string::npos : closing - 1);
        return;
    }
    size_t quote = path.rfind(u'"');
    if (quote != std::u16string::npos) {
        path.resize(quote);
        if (!path.empty()) path.erase(0, 1);
        return;
    }
    size_t space = path.find(u' ');
    if (space != std::u16string::npos) path.resize(space);
}

// The icon file of a shell command (a target beginning with ':').
HRESULT ShellCommandIcon(const std::u16string& target, std::u16string& iconFile) {
    std::u16string key = u"Software\\Microsoft\\Shell\\Rai\\" + target;
    hs::RegistryKey hkey;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, hkey.Out()) != ERROR_SUCCESS) return E_FAIL;
    WCHAR value[kRegistryBytes / sizeof(WCHAR)] = {0};
    DWORD bytes = sizeof value - sizeof(WCHAR);  // room for a terminator we add
    DWORD type = 0;
    LONG result = RegQueryValueExW(hkey.Get(), u"1", nullptr, &type, reinterpret_cast<LPBYTE>(value), &bytes);
    value[kRegistryBytes / sizeof(WCHAR) - 1] = 0;
    if (result == ERROR_SUCCESS && type == REG_SZ) iconFile = value;
    return HRESULT(result);
}

}  // namespace

PxImageICR::PxImageICR() : PxImage(IMAGE_TYPE_ICR), m_requestedSize(0), m_requestedColors(0) {}

PxImageICR::PxImageICR(const PxImageICR& src)
    : PxImage(src), m_requestedSize(src.m_requestedSize), m_requestedColors(src.m_requestedColors) {}

PxImageICR& PxImageICR::operator=(const PxImageICR& src) {
    if (this != &src) {
        PxImage::operator=(src);
        ReleaseIcon();
        m_requestedSize = src.m_requestedSize;
        m_requestedColors = src.m_requestedColors;
    }
    return *this;
}

PxImageICR::~PxImageICR() { ReleaseIcon(); }

void PxImageICR::ReleaseIcon() { m_icon.Reset(); }

void PxImageICR::SetRequestedSize(DWORD size) { m_requestedSize = size; }
void PxImageICR::SetRequestedColors(DWORD colors) { m_requestedColors = colors; }

bool PxImageICR::Draw(HDC hdc, LONG x, LONG y, LONG, LONG, COLORREF) {
    if (!m_icon) return false;
    return DrawIconEx(hdc, x, y, m_icon.Get(), 0, 0, 0, 0, DI_NORMAL) == 1;
}

bool PxImageICR::Extract(const WCHAR* fileName, LONG index, bool large) {
    HICON icon = 0;
    ExtractIconExW(fileName, index, large ? &icon : nullptr, large ? nullptr : &icon, 1);
    m_icon.Reset(icon);
    return bool(m_icon);
}

bool PxImageICR::Load(const WCHAR* fileName) {
    const size_t length = hs::WideLength(fileName);
    if (length == 0 || length > size_t(kMaxName)) return false;
    std::u16string name(fileName, length);

    // An icon loaded earlier is destroyed, not forgotten.
    ReleaseIcon();
    const bool large = m_requestedSize != 16;
    m_header.biWidth = m_header.biHeight = large ? 32 : 16;

    size_t comma = name.find(u',');
    if (comma != std::u16string::npos) {
        std::string digits = hs::ToUtf8(std::u16string_view(name).substr(comma + 1));
        size_t pos = 0;
        LONG index = 0;
        if (ReadNumber(digits, pos, index)) m_info.frame = index;
        name.resize(comma);
    }
    if (Extract(name.c_str(), m_info.frame, large)) return true;
    if (!EndsWithLnk(name)) return false;

    Shortcut shortcut;
    {
        hs::OwnedStream fp(_wfopen(name.c_str(), u"r"));
        if (!fp || !ParseShortcut(fp.Get(), shortcut)) return false;
    }

    CleanPath(shortcut.target);
    if (!shortcut.iconFile.empty()) CleanPath(shortcut.iconFile);
    if (!shortcut.target.empty() && shortcut.target[0] == u':' && shortcut.iconFile.empty())
        ShellCommandIcon(shortcut.target, shortcut.iconFile);  // a failure leaves no icon file

    if (!shortcut.iconFile.empty()) return Extract(shortcut.iconFile.c_str(), shortcut.iconIndex, large);
    if (shortcut.target.empty()) return false;
    return Extract(shortcut.target.c_str(), 0, large);
}
