#include "platform/shell/shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/files.h"
#include "platform/base/handle_table.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/kernel_objects.h"
#include "platform/base/wide_string.h"
#include "platform/shell/internal/launch.h"

namespace hs {
namespace {

// Directories often carry execute permission too, so only a regular file counts; stat follows
// links, so a link to a program passes.
bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A target is a file only when it names a path: a bare name ("tasks.exe")
// that happens to be in the current folder is never opened, whatever
// folder the host was started from.
bool IsExistingFile(const std::string& path) {
    struct stat st;
    return path.find('/') != std::string::npos && stat(path.c_str(), &st) == 0;
}

bool LooksLikeUrl(const std::string& target) {
    size_t colon = target.find("://");
    if (colon == std::string::npos || colon == 0) return target.rfind("mailto:", 0) == 0;
    for (size_t i = 0; i < colon; ++i) {
        char c = target[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

// The program a slash-less name stands for: the first executable of that
// exact name in PATH's folders.
std::string FindOnPath(const std::string& name) {
    const char* path = getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty or relative folder would be the current folder's: the
        // same chance find as a bare name opened there.
        std::string candidate = folder + "/" + name;
        if (!folder.empty() && folder[0] == '/' && IsExecutableFile(candidate)) return candidate;
        if (end == std::string::npos) return std::string();
        start = end + 1;
    }
}

// Arguments of a parameter text: separated by blanks, double quotes group
// (and are dropped). No shell ever sees them.
std::vector<std::string> SplitParameters(const std::string& text) {
    std::vector<std::string> args;
    std::string current;
    // any records that a word has begun even if it has no characters yet, so "" gives an empty
    // argument. Quotes may also stand inside a word: -t "my file"x gives -t and my filex. An
    // unclosed quote runs to the end of the text.
    bool inQuotes = false, any = false;
    for (char c : text) {
        if (c == '"') {
            inQuotes = !inQuotes;
            any = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (any) args.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) args.push_back(current);
    return args;
}

// Without a current folder the "./" still keeps a name such as -x from starting with a dash.
std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return "./" + path;
    return std::string(cwd) + "/" + path;
}

// The handler is held by shared pointer so that a notification under way keeps it alive while
// another thread replaces it.
struct DataChangeHook {
    std::mutex lock;
    std::shared_ptr<std::function<void(const CLSID&)>> handler;
};

// Created on first use and never destroyed, so that a notification during process exit still finds
// a live lock.
DataChangeHook& Hook() {
    static DataChangeHook* hook = new DataChangeHook;
    return *hook;
}

// An empty name stands for the application-data folder itself, null for an id that is not
// supported.
const char* SpecialFolderName(int csidl) {
    switch (csidl) {
        case CSIDL_APPDATA: return "";
        case CSIDL_DESKTOP:
        case CSIDL_DESKTOPDIRECTORY: return "Desktop";
        case CSIDL_PROGRAMS: return "Programs";
        case CSIDL_PERSONAL: return "My Documents";
        case CSIDL_FAVORITES: return "Favorites";
        case CSIDL_STARTUP: return "Startup";
        case CSIDL_RECENT: return "Recent";
        case CSIDL_STARTMENU: return "Start Menu";
        case CSIDL_FONTS: return "Fonts";
        case CSIDL_WINDOWS: return "Windows";
        case CSIDL_PROGRAM_FILES: return "Program Files";
        case CSIDL_MYPICTURES: return "My Pictures";
        default: return nullptr;
    }
}

// Makes each level in turn: /a/b/c makes /a, /a/b and /a/b/c. Results are ignored because the
// upper levels usually exist already; a real failure is not reported either.
void MakeFolders(const std::string& path) {
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        ::mkdir(path.substr(0, at).c_str(), 0700);
        if (at == std::string::npos) break;
    }
}

bool CopyOut(const std::u16string& wide, LPWSTR out) {
    if (wide.size() >= MAX_PATH) {
        out[0] = 0;
        return false;
    }
    CopyWide(out, MAX_PATH, wide.c_str());
    return true;
}

}  // namespace

// An empty function is stored as null, which notifications read as no handler. A notification that
// took the old handler before the swap may still be calling it after this returns.
void SetDataChangeHandler(std::function<void(const CLSID&)> handler) {
    auto next = handler ? std::make_shared<std::function<void(const CLSID&)>>(std::move(handler)) : nullptr;
    DataChangeHook& hook = Hook();
    std::lock_guard<std::mutex> guard(hook.lock);
    hook.handler = std::move(next);
}

}  // namespace hs

using namespace hs;

extern "C" {

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info) {
    // The size is only checked; either way the fields are read with the layout declared in
    // shell.h.
    if (!info || (info->cbSize != SHELLEXECUTEINFO_DEVICE_SIZE && info->cbSize != sizeof(SHELLEXECUTEINFO))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->hProcess = 0;
    info->hInstApp = 0;
    if (info->lpVerb && *info->lpVerb && lstrcmpiW(info->lpVerb, u"open") != 0) {
        SetLastError(ERROR_NO_ASSOCIATION);
        return FALSE;
    }
    std::string target = HostPath(info->lpFile);
    if (target.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::string directory = HostPath(info->lpDirectory);
    // Only a relative target with a slash is joined to the directory: "bin/run" in /opt/x becomes
    // /opt/x/bin/run. A bare name stays as it is, for the search on PATH.
    if (!directory.empty() && target.find('/') != std::string::npos && target[0] != '/')
        target = directory + "/" + target;
    // First the whole text as one name: a program, a desktop entry, a file
    // or a URL; only when it names none of them is it read as a command
    // line, whose first word must then name the program. No shell ever
    // sees the text.
    const bool quiet = (info->fMask & SEE_MASK_FLAG_NO_UI) != 0;
    // Serves the failures from here on; those above set an error code but print nothing.
    auto fail = [&](DWORD code, const std::string& reason) {
        if (!quiet) fprintf(stderr, "%s: %s: cannot start: %s\n", program_invocation_short_name, target.c_str(), reason.c_str());
        SetLastError(code);
        return FALSE;
    };
    std::string program = target.find('/') == std::string::npos ? FindOnPath(target) : target;
    pid_t pid = 0;
    std::vector<std::string> words;
    if (!program.empty() && IsExecutableFile(program)) {
        // By convention the first argument is the program itself. Its path is already resolved, so
        // SpawnProgram need not search PATH.
        std::vector<std::string> args{program};
        for (std::string& a : SplitParameters(HostPath(info->lpParameters))) args.push_back(std::move(a));
        pid = SpawnProgram(program, args, directory, false);
    } else if (IsDesktopEntry(target)) {
        std::string reason;
        if (!LaunchDesktopEntry(target, &pid, &reason)) return fail(ERROR_ACCESS_DENIED, reason);
        // Activated through the session bus: started, with no process of ours.
        if (!pid) {
            // hProcess stays 0 here even when the caller asked for a process handle.
            info->hInstApp = 33;
            return TRUE;
        }
    } else if (IsExistingFile(target) || LooksLikeUrl(target)) {
        // An absolute path, so that a file name cannot pass for an option.
        std::string what = LooksLikeUrl(target) ? target : AbsolutePath(target);
        // The process is xdg-open's own, so success means that xdg-open started, not that the file
        // or URL was opened.
        pid = SpawnProgram("xdg-open", {"xdg-open", what}, directory, true);
        if (!pid) return fail(ERROR_NO_ASSOCIATION, "xdg-open does not start");
    } else if (SplitCommandLine(target, &words) && words.size() > 1) {
        std::string first = words[0].find('/') == std::string::npos ? FindOnPath(words[0]) : words[0];
        if (first.empty() || !IsExecutableFile(first))
            return fail(ERROR_FILE_NOT_FOUND, "no such program, file or desktop entry, and '" + words[0] +
                                                  "' is no program either");
        // The resolved path replaces the first word, and the separate parameters follow the
        // command line's own words: "player -q" with the parameters "my song" in quotes gives the
        // path of player, -q and my song.
        words[0] = first;
        for (std::string& a : SplitParameters(HostPath(info->lpParameters))) words.push_back(std::move(a));
        pid = SpawnProgram(first, words, directory, false);
    } else {
        return fail(ERROR_FILE_NOT_FOUND, "no such program, file or desktop entry");
    }
    if (!pid) return fail(ERROR_ACCESS_DENIED, "the program does not start");
    // A handle reaps the child even when the caller does not keep it.
    HANDLE process = AddProcessHandle(pid);
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS) {
        info->hProcess = process;
    } else {
        CloseHandle(process);
    }
    info->hInstApp = 33;  // above 32: success
    return TRUE;
}

LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file) {
    if (!dest) return nullptr;
    if (!dir && !file) {
        dest[0] = 0;
        return nullptr;
    }
    std::u16string_view d = dir ? dir : u"", f = file ? file : u"";
    // Rooted means a leading slash of either kind or a colon as second character, so "C:x" also
    // stands alone.
    bool rooted = !f.empty() && (f[0] == u'\\' || f[0] == u'/' || (f.size() > 1 && f[1] == u':'));
    std::u16string joined;
    if (rooted || d.empty()) {
        joined = f;
    } else if (f.empty()) {
        joined = d;
    } else {
        joined = d;
        if (joined.back() != u'\\' && joined.back() != u'/') joined += u'\\';
        joined += f;
    }
    // Built aside first: dest may be the same buffer as dir or file.
    if (joined.size() >= MAX_PATH) {
        dest[0] = 0;
        return nullptr;
    }
    CopyWide(dest, MAX_PATH, joined.c_str());
    return dest;
}

BOOL SHGetSpecialFolderPath(HWND, LPWSTR path, int csidl, BOOL create) {
    if (!path) return FALSE;
    const char* name = SpecialFolderName(csidl);
    if (!name) {
        path[0] = 0;
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string folder = AppDataFolder();
    if (*name) folder += std::string("/") + name;
    if (create) MakeFolders(folder);
    return CopyOut(PlatformPath(folder), path) ? TRUE : FALSE;
}

BOOL SHGetAutoRunPath(LPWSTR path) {
    if (!path) return FALSE;
    const char* configured = getenv("HOMESCREEN_AUTORUN");
    if (!configured || !*configured) {
        path[0] = 0;
        return FALSE;
    }
    // Configured in the plug-ins' own form ("\\Storage Card\\...").
    return CopyOut(ToUtf16(configured), path) ? TRUE : FALSE;
}

HRESULT SHNotifyPluginDataChange(const CLSID* clsid) {
    if (!clsid) return E_POINTER;
    std::shared_ptr<std::function<void(const CLSID&)>> handler;
    {
        // The lock covers only the copying of the pointer. Calling the handler under it would
        // deadlock a handler that itself calls SetDataChangeHandler.
        DataChangeHook& hook = Hook();
        std::lock_guard<std::mutex> guard(hook.lock);
        handler = hook.handler;
    }
    if (!handler) return S_FALSE;
    try {
        (*handler)(*clsid);
    } catch (...) {
        return E_FAIL;  // nothing may cross back into the plug-in
    }
    return S_OK;
}

}  // extern "C"

namespace hs {

// The same order of readings as ShellExecuteEx's "open", without starting
// anything.
std::string WhyTargetStartsNothing(const std::string& target) {
    if (target.empty()) return "no target";
    const std::string program = target.find('/') == std::string::npos ? FindOnPath(target) : target;
    if ((!program.empty() && IsExecutableFile(program)) || IsDesktopEntry(target) || IsExistingFile(target) ||
        LooksLikeUrl(target))
        return "";
    std::vector<std::string> words;
    if (!SplitCommandLine(target, &words) || words.size() < 2)
        return "no such program, file or desktop entry";
    auto isProgram = [](const std::string& word) {
        const std::string found = word.find('/') == std::string::npos ? FindOnPath(word) : word;
        return !found.empty() && IsExecutableFile(found);
    };
    if (!isProgram(words[0]))
        return "no such program, file or desktop entry, and '" + words[0] + "' is no program either";
    // A terminal asked to run a program that is not there opens only to
    // close again.
    for (size_t i = 1; i + 1 < words.size(); ++i) {
        if (words[i] == "-e" && !isProgram(words[i + 1]))
            return "'" + words[0] + "' is asked to run '" + words[i + 1] + "', which is no program";
    }
    return "";
}

namespace {

// words[0] as a program's path: looked for on PATH when it has no slash;
// empty when there is no such program.
std::string ProgramOfWords(const std::vector<std::string>& words) {
    if (words.empty() || words[0].empty()) return "";
    const std::string found = words[0].find('/') == std::string::npos ? FindOnPath(words[0]) : words[0];
    return !found.empty() && IsExecutableFile(found) ? found : "";
}

}  // namespace

std::string WhyProgramStartsNothing(const std::vector<std::string>& words) {
    if (words.empty() || words[0].empty()) return "no program named";
    return ProgramOfWords(words).empty() ? "'" + words[0] + "' is no program" : "";
}

pid_t StartProgram(const std::vector<std::string>& words, std::string* reason) {
    const std::string program = ProgramOfWords(words);
    if (program.empty()) {
        *reason = WhyProgramStartsNothing(words);
        return 0;
    }
    std::vector<std::string> args = words;
    args[0] = program;
    const pid_t pid = SpawnProgram(program, args, "", false);
    if (!pid) *reason = "the program does not start";
    return pid;
}

}  // namespace hs
