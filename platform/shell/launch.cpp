#include "platform/shell/internal/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gio/gio_library.h"

extern char** environ;

namespace hs {
namespace {

bool HasDesktopSuffix(const std::string& target) {
    static const std::string kSuffix = ".desktop";
    return target.size() > kSuffix.size() && target.compare(target.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void MakeParentFolders(const std::string& file) {
    for (size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1))
        ::mkdir(file.substr(0, at).c_str(), 0700);
}

// The program log opened for appending, or /dev/null when it cannot be
// written: a started program must never write into the host's stdout,
// which may be carrying a picture.
int OpenProgramLog() {
    const std::string path = ProgramLogPath();
    MakeParentFolders(path);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
}

// Desktop entries are GIO's: without it there are none to find or start.
const char kNoGio[] = "GIO (libgio-2.0.so.0) is not there to read desktop entries";

struct GObjectDeleter {
    void operator()(gpointer p) const { gio::Library()->g_object_unref(p); }  // made by GIO, so it is there
};
using DesktopAppInfoPtr = std::unique_ptr<GDesktopAppInfo, GObjectDeleter>;

bool ProgramIsFound(const gio::Functions& lib, const std::string& program) {
    gchar* found = lib.g_find_program_in_path(program.c_str());
    lib.g_free(found);
    return found != nullptr;
}

// The file of a desktop entry: the path itself when the target holds a
// slash, else the id in the XDG applications folders, where GLib finds it
// or, for an entry GLib does not load, directly in one of them (so that
// such an entry is told as one that does not start, never taken for a
// document). A bare name is never looked for in the current folder.
std::string DesktopEntryFile(const std::string& target) {
    if (!HasDesktopSuffix(target)) return std::string();
    if (target.find('/') != std::string::npos) return IsRegularFile(target) ? target : std::string();
    const gio::Functions* lib = gio::Library();
    if (!lib) return std::string();
    if (DesktopAppInfoPtr known{lib->g_desktop_app_info_new(target.c_str())}) {
        if (const char* file = lib->g_desktop_app_info_get_filename(known.get())) return file;
    }
    std::vector<std::string> folders{lib->g_get_user_data_dir()};
    for (const gchar* const* d = lib->g_get_system_data_dirs(); *d; ++d) folders.emplace_back(*d);
    for (const std::string& folder : folders) {
        const std::string file = folder + "/applications/" + target;
        if (IsRegularFile(file)) return file;
    }
    return std::string();
}

// Why GLib gives no application for the entry file, in words: its TryExec
// or Exec program that is not there, as desktop environments check them.
std::string WhyEntryDoesNotLoad(const gio::Functions& lib, const std::string& file) {
    std::unique_ptr<GKeyFile, decltype(&::g_key_file_free)> keys(lib.g_key_file_new(), lib.g_key_file_free);
    GError* error = nullptr;
    if (!lib.g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, &error)) {
        std::string reason = std::string("the desktop entry does not read: ") + (error ? error->message : "");
        if (error) lib.g_error_free(error);
        return reason;
    }
    auto value = [&](const char* key) {
        gchar* text = lib.g_key_file_get_string(keys.get(), G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
        std::string out = text ? text : "";
        lib.g_free(text);
        return out;
    };
    const std::string tryExec = value(G_KEY_FILE_DESKTOP_KEY_TRY_EXEC);
    if (!tryExec.empty() && !ProgramIsFound(lib, tryExec))
        return "its TryExec program '" + tryExec + "' is not found";
    std::vector<std::string> exec;
    if (SplitCommandLine(value(G_KEY_FILE_DESKTOP_KEY_EXEC), &exec) && !exec.empty() && !ProgramIsFound(lib, exec[0]))
        return "its Exec program '" + exec[0] + "' is not found";
    return "the desktop entry starts no application (hidden, no Exec line, or not of type Application)";
}

void KeepPid(GDesktopAppInfo*, GPid pid, gpointer data) { *static_cast<pid_t*>(data) = pid; }

// The signals the host takes on a thread of its own: blocked in all its
// threads, and a blocked mask is inherited, so a program started from one
// would never see them. It gets them unblocked, with their default actions.
constexpr int kHostSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGPIPE};

// In a child GLib starts, between fork and exec: whatever mask the thread
// it was started from had, the program gets every signal unblocked and the
// host's with their default actions (only async-signal-safe calls here).
void ResetSignalsInChild(gpointer) {
    for (int sig : kHostSignals) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

std::string ProgramLogPath() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return std::string(state) + "/homescreen/programs.log";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/state/homescreen/programs.log";
}

pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
                   bool searchPath) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int log = OpenProgramLog();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (log >= 0) {
        posix_spawn_file_actions_adddup2(&actions, log, 1);
        posix_spawn_file_actions_adddup2(&actions, log, 2);
    }
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    // The program gets the standard streams and nothing else of ours (a
    // drawing log, a picture being written), whatever was opened without
    // close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : kHostSignals) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int rc = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
                        : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (log >= 0) ::close(log);
    return rc == 0 ? pid : 0;
}

bool IsDesktopEntry(const std::string& target) { return !DesktopEntryFile(target).empty(); }

bool LaunchDesktopEntry(const std::string& target, pid_t* pid, std::string* reason) {
    *pid = 0;
    const std::string file = DesktopEntryFile(target);
    if (file.empty()) {
        *reason = "no such desktop entry";
        return false;
    }
    const gio::Functions* lib = gio::Library();
    if (!lib) {
        *reason = kNoGio;
        return false;
    }
    DesktopAppInfoPtr entry(lib->g_desktop_app_info_new_from_filename(file.c_str()));
    if (!entry) {
        *reason = WhyEntryDoesNotLoad(*lib, file);
        return false;
    }
    const int log = OpenProgramLog();
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    GError* error = nullptr;
    // Not reaped by GLib: the process handle reaps it, as for every program.
    // A D-Bus activatable entry is handed to the session bus when there is
    // one, as desktop environments do; no process is reported for it. GLib
    // closes every other descriptor in the child; the signals are reset there
    // by ResetSignalsInChild.
    const gboolean started = lib->g_desktop_app_info_launch_uris_as_manager_with_fds(
        entry.get(), nullptr, nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
        ResetSignalsInChild, nullptr, KeepPid, pid, input, log, log, &error);
    if (input >= 0) ::close(input);
    if (log >= 0) ::close(log);
    if (!started) {
        *reason = error && error->message ? error->message : "the desktop entry does not start";
        if (error) lib->g_error_free(error);
        *pid = 0;
        return false;
    }
    if (*pid < 0) *pid = 0;
    return true;
}

bool SplitCommandLine(const std::string& text, std::vector<std::string>* words) {
    words->clear();
    const gio::Functions* lib = gio::Library();
    gchar** argv = nullptr;
    gint argc = 0;
    if (!lib || !lib->g_shell_parse_argv(text.c_str(), &argc, &argv, nullptr)) return false;
    for (gint i = 0; i < argc; ++i) words->push_back(argv[i]);
    lib->g_strfreev(argv);
    return true;
}

}  // namespace hs
