/*
 * Turns addresses and names of loaded shared objects into stable handles, and those handles back
 * into file paths. A name search walks the loader's list and yields an address inside the matching
 * object. That address, like one passed in directly, is resolved by dladdr to a load base, and the
 * base is the key of a process-wide table holding one handle per module. The path is settled when
 * the handle is made and stored with it, so a later file name query only reads the handle's
 * object.
 */
#include "platform/kernel/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/kernel/files.h"
#include "platform/base/handle_table.h"
#include "platform/kernel/kernel.h"
#include "platform/base/wide_string.h"

namespace hs {
namespace {

class ModuleObject : public HandleObject {
public:
    explicit ModuleObject(std::string path) : path(std::move(path)) {}
    const std::string path;
};

struct ModuleTable {
    // Guards byBase. It is held across both lookup and insertion, so two threads asking for the
    // same base cannot make two handles.
    std::mutex lock;
    std::map<const void*, HANDLE> byBase;  // handles stay the same per module
};

ModuleTable& Modules() {
    // Allocated once and not deleted, so the table stays usable by code that runs during static
    // destruction.
    static ModuleTable* table = new ModuleTable;
    return *table;
}

std::string MainProgramPath() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink writes no terminator, so the string is built from the returned length. Failure
    // gives an empty path.
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

const void* MainProgramBase() {
    Dl_info info;
    // The main program is the first object of the link map.
    const void* base = nullptr;
    dl_iterate_phdr(
        [](struct dl_phdr_info* i, size_t, void* out) -> int {
            for (int k = 0; k < i->dlpi_phnum; ++k) {
                if (i->dlpi_phdr[k].p_type == PT_LOAD) {
                    *static_cast<const void**>(out) = reinterpret_cast<const void*>(i->dlpi_addr + i->dlpi_phdr[k].p_vaddr);
                    break;
                }
            }
            // A nonzero result ends the walk after the first object.
            return 1;
        },
        &base);
    // Converts the segment address to the base dladdr reports, because ModuleFromAddress compares
    // its own dli_fbase with this value.
    if (base && dladdr(base, &info) && info.dli_fbase) return info.dli_fbase;
    return base;
}

HANDLE HandleForModule(const void* base, const std::string& path) {
    ModuleTable& t = Modules();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.byBase.find(base);
    // A stored handle is reused only while it still resolves; otherwise a new one replaces it. On
    // reuse the path argument is ignored.
    if (it != t.byBase.end() && LookupHandle(it->second, HandleKind::Module)) return it->second;
    HANDLE h = AddHandle(std::make_shared<ModuleObject>(path), HandleKind::Module);
    t.byBase[base] = h;
    return h;
}

std::u16string BaseName(std::u16string_view path) {
    size_t cut = path.find_last_of(u"/\\");
    return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

bool EndsWithIgnoreCase(std::u16string_view s, std::u16string_view suffix) {
    // The length test must come first, or the unsigned subtraction would wrap.
    return s.size() >= suffix.size() && EqualsIgnoreCase(s.substr(s.size() - suffix.size()), suffix);
}

// The stem under which a platform module name and a host file name meet:
// "pennant.dll", "PENNANT" and "pennant.so" all give "pennant".
std::u16string Stem(std::u16string name, bool hostFile) {
    if (hostFile) {
        size_t so = name.find(u".so");
        // The suffix must end the name or be followed by a version: in "pennant.so.1" the match is
        // at 7 and name[10] is a dot, giving "pennant".
        if (so != std::u16string::npos && (so + 3 == name.size() || name[so + 3] == u'.')) return name.substr(0, so);
        return name;
    }
    if (EndsWithIgnoreCase(name, u".dll")) return name.substr(0, name.size() - 4);
    // Another extension gives an empty stem, which NameMatches treats as no match, leaving only
    // the full-name comparison.
    return name.find(u'.') == std::u16string::npos ? name : std::u16string();
}

bool NameMatches(const std::u16string& wanted, const std::u16string& loaded) {
    if (EqualsIgnoreCase(wanted, loaded)) return true;
    std::u16string a = Stem(wanted, false);
    return !a.empty() && EqualsIgnoreCase(a, Stem(loaded, true));
}

// The absolute path of the file mapped at the address, from /proc/self/maps
// ("start-end perms offset dev inode path"); empty when none is.
std::string MappedFileAt(const void* address) {
    FILE* maps = fopen("/proc/self/maps", "re");
    if (!maps) return std::string();
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    std::string found;
    char line[4096 + 256];
    while (fgets(line, sizeof line, maps)) {
        unsigned long start = 0, end = 0;
        int pathAt = -1;
        // Suppressed fields and %n do not count towards the result, so a full parse returns 2;
        // pathAt staying -1 shows that the scan stopped early.
        if (sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &start, &end, &pathAt) < 2 || pathAt < 0) continue;
        // The end address is exclusive. The slash test skips anonymous mappings and bracketed
        // entries such as [heap].
        if (at < start || at >= end || line[pathAt] != '/') continue;
        found = line + pathAt;
        while (!found.empty() && (found.back() == '\n' || found.back() == '\r')) found.pop_back();
        // The kernel appends this mark when the mapped file has been unlinked.
        const std::string deleted = " (deleted)";
        if (found.size() > deleted.size() && found.compare(found.size() - deleted.size(), deleted.size(), deleted) == 0)
            found.resize(found.size() - deleted.size());
        break;
    }
    fclose(maps);
    return found;
}

}  // namespace

HMODULE ModuleFromAddress(const void* address) {
    Dl_info info;
    if (!address || !dladdr(address, &info) || !info.dli_fbase) return 0;
    // The main program's path comes from /proc/self/exe, since the loader may know it only by the
    // name it was started with.
    std::string path = info.dli_fbase == MainProgramBase() ? MainProgramPath() : std::string(info.dli_fname ? info.dli_fname : "");
    // The loader keeps the name it was given; a relative one would name
    // another file once the working folder changes (and registration stores
    // it), so the kernel's own record of the mapping is asked instead.
    if (!path.empty() && path[0] != '/') {
        std::string mapped = MappedFileAt(info.dli_fbase);
        if (!mapped.empty()) path = mapped;
    }
    return HandleForModule(info.dli_fbase, path);
}

}  // namespace hs

using namespace hs;

extern "C" {

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    if (!moduleName) return ModuleFromAddress(MainProgramBase());
    struct Search {
        std::u16string wanted;
        const void* found = nullptr;
    } search{BaseName(moduleName)};
    // A name ending in a separator leaves nothing to search for.
    if (search.wanted.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    dl_iterate_phdr(
        [](struct dl_phdr_info* i, size_t, void* raw) -> int {
            auto* s = static_cast<Search*>(raw);
            // The main program is listed with an empty name, so it is reached through a null
            // moduleName instead.
            if (!i->dlpi_name || !*i->dlpi_name) return 0;
            if (!NameMatches(s->wanted, BaseName(ToUtf16(i->dlpi_name)))) return 0;
            for (int k = 0; k < i->dlpi_phnum; ++k) {
                if (i->dlpi_phdr[k].p_type == PT_LOAD) {
                    // Any address inside the module will do, as ModuleFromAddress reduces it to
                    // the base.
                    s->found = reinterpret_cast<const void*>(i->dlpi_addr + i->dlpi_phdr[k].p_vaddr);
                    return 1;
                }
            }
            return 0;
        },
        &search);
    HMODULE h = search.found ? ModuleFromAddress(search.found) : 0;
    if (!h) SetLastError(ERROR_FILE_NOT_FOUND);
    return h;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    std::string path;
    if (module == 0) {
        path = MainProgramPath();
    } else if (auto m = LookupHandleAs<ModuleObject>(module, HandleKind::Module)) {
        path = m->path;
    } else {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!fileName || size == 0 || path.empty()) {
        SetLastError(path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::u16string wide = PlatformPath(path);
    // Equality is already too long because of the terminator: 10 units need a size of 11.
    if (wide.size() >= size) {
        CopyWide(fileName, size, wide.c_str());
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    CopyWide(fileName, size, wide.c_str());
    // Clears any earlier error, so a caller checking GetLastError can tell a full copy from a cut
    // one.
    SetLastError(ERROR_SUCCESS);
    return DWORD(wide.size());
}

}  // extern "C"
