#include "platform/registry/registry.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/base/handle_table.h"
#include "platform/base/wide_string.h"
#include "platform/kernel/files.h"

// The registry file, one text file:
//
//   homescreen-registry 2
//   [HKEY_CLASSES_ROOT\CLSID\{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}]
//   @=sz:"Pennant Plugin"
//   "Count"=dword:0000002a
//   "Blob"=hex(3):01,ff
//   end-of-registry
//
// The closing line, the last of the file and ended by a newline, says the
// file is whole: a file cut anywhere, even between two lines, lacks it and
// is damaged. Version 1 files, written before the closing line existed, are
// read as they are (nothing tells whether one was cut) and get the closing
// line when the registry next changes; this version writes version 2 only,
// so no file it writes can pass as whole without the mark.
//
// Key paths are UTF-8 with '%' and control characters written as %XX. Names
// and texts are quoted UTF-8 with \\, \", \n, \r, \t and \xHH escapes. A
// REG_SZ or REG_EXPAND_SZ value is written as text (sz: or expand_sz:) only
// when its bytes are exactly one terminated UTF-16 string, so that every
// value reads back byte for byte; anything else is hex(type). Lines starting
// with '#' and blank lines are ignored. The file is edited by people now and
// then, so nothing in it is trusted: any line that does not parse makes the
// whole file damaged, and it is then left alone rather than rewritten.

namespace hs {
namespace {

constexpr const char* kHeader = "homescreen-registry 2";
constexpr const char* kOldHeader = "homescreen-registry 1";
constexpr const char* kClosingLine = "end-of-registry";
constexpr size_t kMaxNameUnits = 255;

struct Value {
    std::u16string name;  // as first written; looked up case-insensitively
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct KeyRecord {
    std::u16string path;  // root name and components, as first written
    std::vector<Value> values;
};

// Keyed by the folded path, so that lookups ignore case and children follow
// their parent in order.
using KeyMap = std::map<std::u16string, KeyRecord>;

std::u16string Fold(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out) c = towlower16(c);
    return out;
}

const char16_t* RootName(HKEY key) {
    switch (key) {
        case HKEY_CLASSES_ROOT: return u"HKEY_CLASSES_ROOT";
        case HKEY_CURRENT_USER: return u"HKEY_CURRENT_USER";
        case HKEY_LOCAL_MACHINE: return u"HKEY_LOCAL_MACHINE";
        case HKEY_USERS: return u"HKEY_USERS";
        default: return nullptr;
    }
}

bool IsRootPath(std::u16string_view folded) { return folded.find(u'\\') == std::u16string_view::npos; }

bool ValidUtf16(std::u16string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c == 0) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// --- writing ---

void AppendHex2(std::string& out, unsigned b) {
    static const char digits[] = "0123456789abcdef";
    out += digits[(b >> 4) & 15];
    out += digits[b & 15];
}

std::string EscapeKeyPath(std::u16string_view path) {
    std::string utf8 = ToUtf8(path), out;
    for (unsigned char c : utf8) {
        if (c < 0x20 || c == 0x7F || c == '%') {
            out += '%';
            AppendHex2(out, c);
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string Quote(std::u16string_view text) {
    std::string utf8 = ToUtf8(text), out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\x";
                    AppendHex2(out, c);
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

// The text of a value whose bytes are one terminated UTF-16 string.
bool AsText(const Value& v, std::u16string* text) {
    if (v.data.size() < 2 || v.data.size() % 2 != 0) return false;
    std::u16string units(v.data.size() / 2, u'\0');
    std::memcpy(units.data(), v.data.data(), v.data.size());
    if (units.back() != 0) return false;
    units.pop_back();
    if (!ValidUtf16(units)) return false;
    *text = std::move(units);
    return true;
}

std::string Serialize(const KeyMap& keys) {
    std::string out = std::string(kHeader) + "\n";
    for (const auto& entry : keys) {
        const KeyRecord& key = entry.second;
        out += "\n[" + EscapeKeyPath(key.path) + "]\n";
        for (const Value& v : key.values) {
            out += v.name.empty() ? std::string("@") : Quote(v.name);
            out += '=';
            std::u16string text;
            if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && AsText(v, &text)) {
                out += v.type == REG_SZ ? "sz:" : "expand_sz:";
                out += Quote(text);
            } else if (v.type == REG_DWORD && v.data.size() == 4) {
                uint32_t d;
                std::memcpy(&d, v.data.data(), 4);
                char buf[16];
                snprintf(buf, sizeof buf, "dword:%08x", d);
                out += buf;
            } else {
                out += "hex(" + std::to_string(v.type) + "):";
                for (size_t i = 0; i < v.data.size(); ++i) {
                    if (i) out += ',';
                    AppendHex2(out, v.data[i]);
                }
            }
            out += '\n';
        }
    }
    out += std::string("\n") + kClosingLine + "\n";
    return out;
}

// --- reading ---

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ReadHexByte(std::string_view s, size_t at, unsigned* out) {
    if (at > s.size() || s.size() - at < 2) return false;
    int hi = HexDigit(s[at]), lo = HexDigit(s[at + 1]);
    if (hi < 0 || lo < 0) return false;
    *out = unsigned(hi * 16 + lo);
    return true;
}

bool UnescapeKeyPath(std::string_view s, std::u16string* out) {
    std::string utf8;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            utf8 += s[i];
            continue;
        }
        unsigned b;
        if (!ReadHexByte(s, i + 1, &b)) return false;
        utf8 += char(b);
        i += 2;
    }
    *out = ToUtf16(utf8);
    return true;
}

// Reads a quoted string starting at *at; leaves *at after the closing quote.
bool ReadQuoted(std::string_view s, size_t* at, std::u16string* out) {
    size_t i = *at;
    if (i >= s.size() || s[i] != '"') return false;
    std::string utf8;
    for (++i; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            *at = i + 1;
            *out = ToUtf16(utf8);
            return true;
        }
        if (c != '\\') {
            utf8 += c;
            continue;
        }
        if (++i >= s.size()) return false;
        switch (s[i]) {
            case '\\': utf8 += '\\'; break;
            case '"': utf8 += '"'; break;
            case 'n': utf8 += '\n'; break;
            case 'r': utf8 += '\r'; break;
            case 't': utf8 += '\t'; break;
            case 'x': {
                unsigned b;
                if (!ReadHexByte(s, i + 1, &b)) return false;
                utf8 += char(b);
                i += 2;
                break;
            }
            default: return false;
        }
    }
    return false;  // no closing quote
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool ParseValueLine(std::string_view line, Value* v) {
    size_t at = 0;
    if (StartsWith(line, "@")) {
        at = 1;
    } else if (!ReadQuoted(line, &at, &v->name) || v->name.empty()) {
        return false;
    }
    if (at >= line.size() || line[at] != '=') return false;
    std::string_view rest = line.substr(at + 1);
    auto text = [&](std::string_view prefix, DWORD type) {
        size_t p = prefix.size();
        std::u16string t;
        if (!ReadQuoted(rest, &p, &t) || p != rest.size()) return false;
        v->type = type;
        v->data.resize((t.size() + 1) * 2);
        std::memcpy(v->data.data(), t.c_str(), v->data.size());
        return true;
    };
    if (StartsWith(rest, "sz:")) return text("sz:", REG_SZ);
    if (StartsWith(rest, "expand_sz:")) return text("expand_sz:", REG_EXPAND_SZ);
    if (StartsWith(rest, "dword:")) {
        std::string_view digits = rest.substr(6);
        if (digits.size() != 8) return false;
        uint32_t d = 0;
        for (char c : digits) {
            int h = HexDigit(c);
            if (h < 0) return false;
            d = d * 16 + uint32_t(h);
        }
        v->type = REG_DWORD;
        v->data.resize(4);
        std::memcpy(v->data.data(), &d, 4);
        return true;
    }
    if (StartsWith(rest, "hex(")) {
        size_t close = rest.find("):");
        if (close == std::string_view::npos || close == 4 || close > 14) return false;
        uint64_t type = 0;
        for (size_t i = 4; i < close; ++i) {
            if (rest[i] < '0' || rest[i] > '9') return false;
            type = type * 10 + uint64_t(rest[i] - '0');
        }
        if (type > 0xFFFFFFFFu) return false;
        v->type = DWORD(type);
        std::string_view bytes = rest.substr(close + 2);
        for (size_t i = 0; i < bytes.size(); i += 3) {
            unsigned b;
            if (!ReadHexByte(bytes, i, &b)) return false;
            if (i + 2 < bytes.size() && bytes[i + 2] != ',') return false;
            if (i + 2 == bytes.size() - 1) return false;  // trailing comma
            v->data.push_back(BYTE(b));
        }
        return true;
    }
    return false;
}

bool ValidKeyPath(const std::u16string& path) {
    size_t start = 0;
    bool first = true;
    for (;;) {
        size_t end = path.find(u'\\', start);
        std::u16string_view part = std::u16string_view(path).substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (part.empty() || part.size() > kMaxNameUnits || !ValidUtf16(part)) return false;
        if (first) {
            std::u16string root = Fold(part);
            if (root != Fold(u"HKEY_CLASSES_ROOT") && root != Fold(u"HKEY_CURRENT_USER") &&
                root != Fold(u"HKEY_LOCAL_MACHINE") && root != Fold(u"HKEY_USERS"))
                return false;
            first = false;
        }
        if (end == std::u16string::npos) return true;
        start = end + 1;
    }
}

// Adds the key and any missing parents.
KeyRecord& EnsureKey(KeyMap& keys, const std::u16string& path) {
    size_t cut = path.rfind(u'\\');
    if (cut != std::u16string::npos) EnsureKey(keys, path.substr(0, cut));
    KeyRecord& record = keys[Fold(path)];
    if (record.path.empty()) record.path = path;
    return record;
}

bool Parse(std::string_view text, KeyMap* keys, size_t* badLine) {
    size_t lineNo = 0, at = 0;
    KeyRecord* current = nullptr;
    bool sawHeader = false, marked = false, closed = false;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        ++lineNo;
        *badLine = lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!sawHeader) {
            if (line != kHeader && line != kOldHeader) return false;
            sawHeader = true;
            marked = line == kHeader;
            continue;
        }
        if (closed) return false;  // nothing after the closing line
        if (marked && line == kClosingLine) {
            closed = end != std::string_view::npos;  // the newline is part of it
            if (!closed) return false;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            std::u16string path;
            if (line.size() < 3 || line.back() != ']' || !UnescapeKeyPath(line.substr(1, line.size() - 2), &path) ||
                !ValidKeyPath(path))
                return false;
            current = &EnsureKey(*keys, path);
            continue;
        }
        Value v;
        if (!current || !ParseValueLine(line, &v)) return false;
        for (const Value& other : current->values) {
            if (EqualsIgnoreCase(other.name, v.name)) return false;  // a value twice
        }
        current->values.push_back(std::move(v));
    }
    // A file without the header line is no registry. An empty file is a
    // registry cut before its first byte: no version writes one.
    *badLine = lineNo + 1;
    if (!sawHeader || (marked && !closed)) return false;
    *badLine = 0;
    return true;
}

// --- the store ---

struct Store {
    std::mutex lock;
    std::string path;
    // The file's bytes as last read or written. The parsed keys are reused
    // only while the file holds exactly these bytes: inode numbers and coarse
    // time stamps can repeat across rewrites, contents cannot lie.
    std::string text;
    bool loaded = false;
    bool exists = false;  // no file is an empty registry; an empty file is a cut one
    bool damaged = false;
    KeyMap keys;
    std::set<std::string> reported;  // damaged files already reported (path and contents)
};

Store& TheStore() {
    static Store* store = new Store;
    return *store;
}

void ReportDamage(Store& s, size_t line) {
    std::string tag = s.path + "|" + std::to_string(std::hash<std::string>()(s.text));
    if (!s.reported.insert(tag).second) return;
    // The file is never rewritten while damaged, so the way out is the
    // user's: keep it aside for what it still holds, and register anew.
    fprintf(stderr,
            "homescreen: the registry file %s is damaged at line %zu; registry operations fail while it is there. "
            "To recover, move it aside (mv '%s' '%s.damaged'), then register the plug-ins again "
            "(homescreen register MODULE...) and name the colour scheme again if one was named\n",
            s.path.c_str(), line, s.path.c_str(), s.path.c_str());
}

// The whole file; a missing file is an empty registry (`exists` false).
// False when it cannot be read (a FIFO, no permission), reported once with
// the system's reason.
bool ReadRegistryFile(const std::string& path, std::string* text, bool* exists) {
    text->clear();
    *exists = false;
    std::string why;
    int fd = OpenRegularFile(path, &why);
    if (fd < 0 && errno == ENOENT) return true;
    *exists = fd >= 0;
    if (fd < 0) {
        ReportFileOnce(path, "cannot read the registry: " + why);
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ReportFileOnce(path, std::string("cannot read the registry: ") + std::strerror(errno));
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text->append(buffer, size_t(n));
    }
    ::close(fd);
    return true;
}

// Brings the store up to date with the file: ERROR_SUCCESS, ERROR_BADDB
// (damaged) or ERROR_ACCESS_DENIED (unreadable).
LONG Refresh(Store& s) {
    std::string path = RegistryFilePath();
    std::string text;
    bool exists = false;
    if (!ReadRegistryFile(path, &text, &exists)) {
        s.loaded = false;
        return ERROR_ACCESS_DENIED;
    }
    if (s.loaded && s.path == path && s.exists == exists && s.text == text)
        return s.damaged ? ERROR_BADDB : ERROR_SUCCESS;
    KeyMap keys;
    size_t badLine = 0;
    s.path = path;
    s.text = std::move(text);
    s.exists = exists;
    s.loaded = true;
    s.damaged = exists && !Parse(s.text, &keys, &badLine);
    if (s.damaged) {
        s.keys.clear();
        ReportDamage(s, badLine);
        return ERROR_BADDB;
    }
    s.keys = std::move(keys);
    return ERROR_SUCCESS;
}

void MakeParentFolders(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        ::mkdir(path.substr(0, at).c_str(), 0700);
    }
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Runs a change: under the file lock, on the file's current contents; the
// file is replaced only when the change succeeds.
LONG Modify(const std::function<LONG(KeyMap&)>& change) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    std::string path = RegistryFilePath();
    MakeParentFolders(path);
    const std::string lockPath = path + ".lock";
    int lockFd = -1;
    // The lock file lives only while a change runs: its holder removes it
    // before unlocking, so one who locked the removed file tries again on
    // the one now in its place.
    for (;;) {
        lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd < 0) {
            ReportFileOnce(path, std::string("cannot write the registry: ") + std::strerror(errno));
            return ERROR_ACCESS_DENIED;
        }
        int rc;
        while ((rc = flock(lockFd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            ::close(lockFd);
            return ERROR_ACCESS_DENIED;
        }
        struct stat held {}, named {};
        if (fstat(lockFd, &held) == 0 && ::stat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            break;
        ::close(lockFd);
    }
    LONG result = Refresh(s);
    if (result == ERROR_SUCCESS) {
        KeyMap keys = s.keys;
        result = change(keys);
        if (result == ERROR_SUCCESS) {
            // A fresh name made exclusively: never a file or link someone
            // else put there.
            std::string temp, why;
            int slot = -1;
            std::string text = Serialize(keys);
            int fd = CreateTemporaryBeside(path, 0600, &temp, &slot, &why);
            bool written = fd >= 0 && WriteAll(fd, text) && fsync(fd) == 0;
            if (fd >= 0 && !written) why = std::strerror(errno);
            if (fd >= 0) ::close(fd);
            if (written && ::rename(temp.c_str(), path.c_str()) != 0) {
                why = std::strerror(errno);
                written = false;
            }
            if (!temp.empty() && !written) ::unlink(temp.c_str());
            ForgetTemporaryFile(slot);
            if (!written) {
                ReportFileOnce(path, "cannot write the registry: " + why);
                result = ERROR_ACCESS_DENIED;
            } else {
                s.text = std::move(text);
                s.exists = true;
                s.keys = std::move(keys);
            }
        }
    }
    ::unlink(lockPath.c_str());
    flock(lockFd, LOCK_UN);
    ::close(lockFd);
    return result;
}

// Runs a query on the current contents.
LONG Query(const std::function<LONG(const KeyMap&)>& query) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    if (LONG r = Refresh(s); r != ERROR_SUCCESS) return r;
    return query(s.keys);
}

// --- handles ---

class KeyObject : public HandleObject {
public:
    KeyObject(std::u16string path, REGSAM access) : path(std::move(path)), access(access) {}
    const std::u16string path;
    const REGSAM access;
};

struct OpenKey {
    std::u16string path;
    REGSAM access = 0;
};

bool ResolveHandle(HKEY key, OpenKey* out) {
    if (const char16_t* root = RootName(key)) {
        out->path = root;
        out->access = KEY_ALL_ACCESS;
        return true;
    }
    auto k = LookupHandleAs<KeyObject>(key, HandleKind::RegistryKey);
    if (!k) return false;
    out->path = k->path;
    out->access = k->access;
    return true;
}

// Appends a subkey text ("A\B", a trailing backslash allowed) to a path.
LONG JoinSubKey(const std::u16string& base, LPCWSTR subKey, std::u16string* out) {
    *out = base;
    if (!subKey || !*subKey) return ERROR_SUCCESS;
    std::u16string_view rest(subKey);
    if (rest[0] == u'\\') return ERROR_INVALID_PARAMETER;
    if (rest.back() == u'\\') rest.remove_suffix(1);
    size_t start = 0;
    for (;;) {
        size_t end = rest.find(u'\\', start);
        std::u16string_view part = rest.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
        if (part.empty() || part.size() > kMaxNameUnits || !ValidUtf16(part)) return ERROR_INVALID_PARAMETER;
        *out += u'\\';
        *out += part;
        if (end == std::u16string_view::npos) return ERROR_SUCCESS;
        start = end + 1;
    }
}

bool KeyExists(const KeyMap& keys, const std::u16string& path) {
    return IsRootPath(path) || keys.count(Fold(path)) != 0;
}

// The key's record, created when a root key (roots always exist) gets its
// first value.
KeyRecord* FindKey(KeyMap& keys, const std::u16string& path, bool createRoot) {
    auto it = keys.find(Fold(path));
    if (it != keys.end()) return &it->second;
    if (IsRootPath(path) && createRoot) return &EnsureKey(keys, path);
    return nullptr;
}

bool HasChildren(const KeyMap& keys, const std::u16string& path) {
    std::u16string prefix = Fold(path) + u'\\';
    auto it = keys.lower_bound(prefix);
    return it != keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::u16string> ChildNames(const KeyMap& keys, const std::u16string& path) {
    std::vector<std::u16string> names;
    std::u16string prefix = Fold(path) + u'\\';
    for (auto it = keys.lower_bound(prefix); it != keys.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        std::u16string_view rest = std::u16string_view(it->second.path).substr(prefix.size());
        if (rest.find(u'\\') == std::u16string_view::npos) names.emplace_back(rest);
    }
    return names;
}

Value* FindValue(KeyRecord& key, LPCWSTR name) {
    std::u16string_view wanted = name ? std::u16string_view(name) : std::u16string_view();
    for (Value& v : key.values) {
        if (EqualsIgnoreCase(v.name, wanted)) return &v;
    }
    return nullptr;
}

LONG NewKeyHandle(const std::u16string& path, REGSAM access, HKEY* result) {
    *result = AddHandle(std::make_shared<KeyObject>(path, access), HandleKind::RegistryKey);
    return *result ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

}  // namespace

std::string RegistryFilePath() {
    if (const char* p = getenv("HOMESCREEN_REGISTRY"); p && *p) return p;
    if (const char* x = getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/homescreen/registry";
    const char* home = getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/homescreen/registry";
}

}  // namespace hs

using namespace hs;

extern "C" {

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM desired, LPSECURITY_ATTRIBUTES,
                     PHKEY result, LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = 0;
    OpenKey parent;
    if (!ResolveHandle(key, &parent)) return ERROR_INVALID_HANDLE;
    std::u16string path;
    if (LONG r = JoinSubKey(parent.path, subKey, &path); r != ERROR_SUCCESS) return r;
    bool parentExists = false, exists = false;
    LONG r = Query([&](const KeyMap& keys) -> LONG {
        parentExists = KeyExists(keys, parent.path);
        exists = KeyExists(keys, path);
        return ERROR_SUCCESS;
    });
    if (r != ERROR_SUCCESS) return r;
    if (!parentExists) return ERROR_KEY_DELETED;
    bool created = false;
    if (!exists) {
        r = Modify([&](KeyMap& keys) -> LONG {
            if (!KeyExists(keys, parent.path)) return ERROR_KEY_DELETED;
            created = !KeyExists(keys, path);
            if (created) EnsureKey(keys, path);
            return ERROR_SUCCESS;
        });
        if (r != ERROR_SUCCESS) return r;
    }
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return NewKeyHandle(path, desired, result);
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = 0;
    OpenKey parent;
    if (!ResolveHandle(key, &parent)) return ERROR_INVALID_HANDLE;
    std::u16string path;
    if (LONG r = JoinSubKey(parent.path, subKey, &path); r != ERROR_SUCCESS) return r;
    std::u16string stored;
    LONG r = Query([&](const KeyMap& keys) -> LONG {
        if (!KeyExists(keys, path)) return ERROR_FILE_NOT_FOUND;
        auto it = keys.find(Fold(path));
        stored = it == keys.end() ? path : it->second.path;
        return ERROR_SUCCESS;
    });
    if (r != ERROR_SUCCESS) return r;
    return NewKeyHandle(stored, desired, result);
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataBytes) {
    OpenKey k;
    if (!ResolveHandle(key, &k)) return ERROR_INVALID_HANDLE;
    if (!(k.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if ((!data && dataBytes) || (valueName && (lstrlenW(valueName) > int(kMaxNameUnits) || !ValidUtf16(valueName))))
        return ERROR_INVALID_PARAMETER;
    return Modify([&](KeyMap& keys) -> LONG {
        KeyRecord* record = FindKey(keys, k.path, true);
        if (!record) return ERROR_KEY_DELETED;
        Value* v = FindValue(*record, valueName);
        if (!v) {
            record->values.push_back(Value{valueName ? std::u16string(valueName) : std::u16string()});
            v = &record->values.back();
        }
        v->type = type;
        v->data.assign(data, data + dataBytes);
        return ERROR_SUCCESS;
    });
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataBytes) {
    OpenKey k;
    if (!ResolveHandle(key, &k)) return ERROR_INVALID_HANDLE;
    if (!(k.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (data && !dataBytes) return ERROR_INVALID_PARAMETER;
    return Query([&](const KeyMap& keys) -> LONG {
        if (!KeyExists(keys, k.path)) return ERROR_KEY_DELETED;
        KeyRecord* record = FindKey(const_cast<KeyMap&>(keys), k.path, false);
        Value* v = record ? FindValue(*record, valueName) : nullptr;
        if (!v) return ERROR_FILE_NOT_FOUND;
        if (type) *type = v->type;
        DWORD size = DWORD(v->data.size());
        LONG r = ERROR_SUCCESS;
        if (data) {
            if (*dataBytes < size) {
                r = ERROR_MORE_DATA;
            } else if (size) {
                std::memcpy(data, v->data.data(), size);
            }
        }
        if (dataBytes) *dataBytes = size;
        return r;
    });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    OpenKey parent;
    if (!ResolveHandle(key, &parent)) return ERROR_INVALID_HANDLE;
    std::u16string path;
    if (LONG r = JoinSubKey(parent.path, subKey, &path); r != ERROR_SUCCESS) return r;
    if (IsRootPath(path)) return ERROR_ACCESS_DENIED;
    return Modify([&](KeyMap& keys) -> LONG {
        auto it = keys.find(Fold(path));
        if (it == keys.end()) return ERROR_FILE_NOT_FOUND;
        if (HasChildren(keys, path)) return ERROR_KEY_HAS_CHILDREN;
        keys.erase(it);
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    OpenKey k;
    if (!ResolveHandle(key, &k)) return ERROR_INVALID_HANDLE;
    if (!(k.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    return Modify([&](KeyMap& keys) -> LONG {
        if (!KeyExists(keys, k.path)) return ERROR_KEY_DELETED;
        KeyRecord* record = FindKey(keys, k.path, false);
        Value* v = record ? FindValue(*record, valueName) : nullptr;
        if (!v) return ERROR_FILE_NOT_FOUND;
        record->values.erase(record->values.begin() + (v - record->values.data()));
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameUnits, LPDWORD, LPWSTR, LPDWORD, FILETIME*) {
    OpenKey k;
    if (!ResolveHandle(key, &k)) return ERROR_INVALID_HANDLE;
    if (!name || !nameUnits) return ERROR_INVALID_PARAMETER;
    return Query([&](const KeyMap& keys) -> LONG {
        if (!KeyExists(keys, k.path)) return ERROR_KEY_DELETED;
        std::vector<std::u16string> children = ChildNames(keys, k.path);
        if (index >= children.size()) return ERROR_NO_MORE_ITEMS;
        const std::u16string& child = children[index];
        if (child.size() >= *nameUnits) return ERROR_MORE_DATA;
        CopyWide(name, *nameUnits, child.c_str());
        *nameUnits = DWORD(child.size());
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY key) {
    if (RootName(key)) return ERROR_SUCCESS;
    return RemoveHandle(key, HandleKind::RegistryKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // extern "C"
