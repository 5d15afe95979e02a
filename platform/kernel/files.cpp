#include "platform/kernel/files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/base/handle_table.h"
#include "platform/kernel/kernel.h"
#include "platform/base/wide_string.h"

namespace hs {
namespace {

class FileObject : public HandleObject {
public:
    explicit FileObject(int fd) : fd(fd) {}
    ~FileObject() override { ::close(fd); }
    const int fd;
};

DWORD ErrorFromErrno(int e) {
    switch (e) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        default: return ERROR_INVALID_PARAMETER;
    }
}

std::shared_ptr<FileObject> LookupFile(HANDLE h) { return LookupHandleAs<FileObject>(h, HandleKind::File); }

// Reads or writes all `count` bytes, resuming after signals. A read stops
// early, successfully, at the end of the file; a write that makes no
// progress fails. `done` has what was moved either way.
enum class Direction { Read, Write };

BOOL TransferAll(Direction direction, HANDLE file, void* buffer, DWORD count, LPDWORD done, LPVOID overlapped) {
    if (done) *done = 0;
    auto f = LookupFile(file);
    if (!f || overlapped || (!buffer && count)) {
        SetLastError(f ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD total = 0;
    while (total < count) {
        char* at = static_cast<char*>(buffer) + total;
        ssize_t n = direction == Direction::Read ? ::read(f->fd, at, count - total) : ::write(f->fd, at, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (n == 0 && direction == Direction::Write)) {
            SetLastError(ErrorFromErrno(errno));
            if (done) *done = total;
            return FALSE;
        }
        if (n == 0) break;  // end of file: success with fewer bytes
        total += DWORD(n);
    }
    if (done) *done = total;
    return TRUE;
}

// The temporary files of the moment, for a signal handler to remove: fixed
// slots, so the handler neither allocates nor locks. A slot is free (0),
// being filled (1) or holds a path (2).
constexpr int kTemporarySlots = 32;
// Constant-initialised, so the table stays untouched zero pages until a
// temporary file is made (a start-up initialiser would touch all 128 KiB).
struct TemporarySlot {
    std::atomic<int> state{0};
    char path[PATH_MAX] = {};
};
constinit TemporarySlot g_temporaries[kTemporarySlots]{};

// Blocks the cleanup signals for the life of the object, so that a file and
// its slot come and go together.
class CleanupSignalsBlocked {
public:
    CleanupSignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &set, &m_old);
    }
    ~CleanupSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }
    CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
    CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

private:
    sigset_t m_old;
};

// A slot holding `pattern` (a name ending in XXXXXX, made unique in place
// by mkostemp), or -1 when all are taken. The name is in the slot before
// the file exists, so a signal taken by any thread in between finds it.
int ReserveTemporary(const std::string& pattern) {
    if (pattern.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kTemporarySlots; ++i) {
        int expected = 0;
        if (!g_temporaries[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(g_temporaries[i].path, pattern.c_str(), pattern.size() + 1);
        g_temporaries[i].state.store(2);
        return i;
    }
    return -1;  // all taken: the file is still removed on every ordinary way out
}

void RemoveTemporariesNow() {
    for (TemporarySlot& slot : g_temporaries)
        if (slot.state.load() == 2) ::unlink(slot.path);
}

void OnCleanupSignal(int sig) {
    const int saved = errno;
    RemoveTemporariesNow();
    errno = saved;
    // SA_RESETHAND has restored the default action: the signal, delivered
    // again when this handler returns, ends the process as it would have.
    raise(sig);
}

bool WriteAllTo(int fd, const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        at += n;
        size -= size_t(n);
    }
    return true;
}

// Where an output really goes. `inPlace` when it is there and neither a
// regular file nor a folder: it is opened by the path given, so that the
// kernel follows links of its own (/dev/stdout, /proc/self/fd/N) that name
// no file. A link to a regular file is replaced at its target; a dangling
// link is followed to where the file is to be made.
bool ResolveOutput(const std::string& path, std::string* target, bool* inPlace, unsigned* mode, std::string* why) {
    *inPlace = false;
    *mode = 0644;
    if (path.empty()) {
        *why = "no output path";
        return false;
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *why = "a folder, not a file";
            return false;
        }
        *target = path;
        if (!S_ISREG(st.st_mode)) {
            *inPlace = true;
            return true;
        }
        *mode = st.st_mode & 07777;
        struct stat own;
        if (lstat(path.c_str(), &own) == 0 && !S_ISLNK(own.st_mode)) return true;
        char real[PATH_MAX];
        struct stat found;
        if (!realpath(path.c_str(), real) || stat(real, &found) != 0 || found.st_ino != st.st_ino ||
            found.st_dev != st.st_dev) {
            *inPlace = true;  // a file with no name to replace it by (deleted, or behind a pipe's link)
            return true;
        }
        *target = real;
        return true;
    }
    if (errno != ENOENT) {
        *why = std::strerror(errno);
        return false;
    }
    std::string at = path;
    for (int hops = 0;; ++hops) {
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = at;  // a new file (perhaps at the end of a dangling link)
            return true;
        }
        if (hops >= 40) {
            *why = std::strerror(ELOOP);
            return false;
        }
        char link[PATH_MAX];
        ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
        if (n < 0) {
            *why = std::strerror(errno);
            return false;
        }
        std::string next(link, size_t(n));
        const size_t slash = at.rfind('/');
        if (next.empty() || next[0] != '/')
            next = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + next;
        at = std::move(next);
    }
}

// Where an output's bytes land: the file it resolves to, and whether that
// file exists (its identity is then known).
struct OutputPlace {
    std::string lexical;  // absolute, with "." and ".." resolved
    bool exists = false;
    struct stat st {};
};

OutputPlace PlaceOfOutput(const std::string& path) {
    OutputPlace place;
    std::string target = path == "-" ? "/dev/stdout" : path, why;
    bool inPlace = false;
    unsigned mode = 0;
    std::string resolved;
    if (!ResolveOutput(target, &resolved, &inPlace, &mode, &why)) resolved = target;
    std::error_code ec;
    place.lexical = std::filesystem::weakly_canonical(std::filesystem::absolute(resolved, ec), ec).string();
    if (ec) place.lexical = resolved;
    place.exists = stat(resolved.c_str(), &place.st) == 0;
    return place;
}

// Opened without waiting, the file is then read and written as usual.
int Blocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Opens an output that is written into as it stands. A FIFO that nobody
// reads would hold open() for good: it is refused instead.
int OpenInPlace(const std::string& target, std::string* why) {
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *why = errno == ENXIO ? "a FIFO that nobody reads" : std::strerror(errno);
        return -1;
    }
    return Blocking(fd);
}

}  // namespace

bool OutputsCollide(const std::string& first, const std::string& second) {
    const OutputPlace a = PlaceOfOutput(first), b = PlaceOfOutput(second);
    if (a.exists && b.exists) {
        if (a.st.st_dev != b.st.st_dev || a.st.st_ino != b.st.st_ino) return false;
        return !S_ISCHR(a.st.st_mode) && !S_ISBLK(a.st.st_mode);
    }
    return !a.exists && !b.exists && a.lexical == b.lexical;
}

const char* FileKindName(unsigned mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

int OpenRegularFile(const std::string& name, std::string* why) {
    const std::string path = FindDataFile(name);
    auto notRegular = [&](unsigned mode) {
        *why = FileKindName(mode);
        *why += ", not a regular file";
        errno = EINVAL;
        return -1;
    };
    // Looked at before the open: opening some devices does something.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return notRegular(st.st_mode);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *why = std::strerror(errno);
        return -1;
    }
    // And again after it: the path may have changed in between.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return notRegular(st.st_mode);
    }
    return Blocking(fd);
}

std::string NotRegularFileReason(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return std::string();
    return std::string(FileKindName(st.st_mode)) + ", not a regular file";
}

FILE* OpenRegularStream(const std::string& path, std::string* why) {
    int fd = OpenRegularFile(path, why);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        *why = std::strerror(errno);
        ::close(fd);
    }
    return f;
}

void ReportFileOnce(const std::string& path, const std::string& cause) {
    static std::mutex lock;
    static std::set<std::string>* reported = new std::set<std::string>;
    std::lock_guard<std::mutex> hold(lock);
    if (!reported->insert(path + '\0' + cause).second) return;
    std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, path.c_str(), cause.c_str());
}

FILE* OpenContentStream(const std::string& path) {
    std::string why;
    FILE* f = OpenRegularStream(path, &why);
    if (!f && errno == EINVAL) ReportFileOnce(path, why);
    return f;
}

int CreateTemporaryBeside(const std::string& target, unsigned mode, std::string* temp, int* slot,
                          std::string* why) {
    const std::string pattern = target + ".XXXXXX";
    CleanupSignalsBlocked blocked;
    *slot = ReserveTemporary(pattern);
    std::vector<char> own;
    char* name = nullptr;
    if (*slot >= 0) {
        name = g_temporaries[*slot].path;
    } else {
        own.assign(pattern.begin(), pattern.end());
        own.push_back('\0');
        name = own.data();
    }
    // mkostemp: O_CREAT | O_EXCL on a fresh random name, so no link or file
    // of someone else's is ever opened.
    int fd = mkostemp(name, O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        ForgetTemporaryFile(*slot);
        *slot = -1;
        return -1;
    }
    fchmod(fd, mode & 07777);  // mkostemp makes the file private
    temp->assign(name);
    return fd;
}

void ForgetTemporaryFile(int slot) {
    if (slot >= 0 && slot < kTemporarySlots) g_temporaries[slot].state.store(0);
}

void InstallTemporaryFileCleanup() {
    struct sigaction action {};
    action.sa_handler = OnCleanupSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal the caller ignores (nohup) stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
}

void RemoveTemporaryFiles() { RemoveTemporariesNow(); }

bool WriteWholeOutput(const std::string& path, const void* data, size_t size, std::string* why) {
    std::string target;
    bool inPlace = false;
    unsigned mode = 0644;
    if (!ResolveOutput(path, &target, &inPlace, &mode, why)) return false;
    if (inPlace) {
        int fd = OpenInPlace(target, why);
        if (fd < 0) return false;
        const bool written = WriteAllTo(fd, data, size);
        if (!written) *why = std::strerror(errno);
        ::close(fd);
        return written;
    }
    std::string temp;
    int slot = -1;
    int fd = CreateTemporaryBeside(target, mode, &temp, &slot, why);
    if (fd < 0) return false;
    bool ok = WriteAllTo(fd, data, size);
    if (!ok) *why = std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        *why = std::strerror(errno);
        ok = false;
    }
    CleanupSignalsBlocked blocked;
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        *why = std::strerror(errno);
        ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    ForgetTemporaryFile(slot);
    return ok;
}

// Where a live output's stream writes: the descriptor, and the reason of a
// failed write, kept for Flush (stdio keeps only a flag, and errno is long
// gone by the time anyone looks).
struct LiveOutput::Sink {
    int fd = -1;
    int error = 0;
    bool wrote = false;

    static ssize_t Write(void* cookie, const char* data, size_t size) {
        auto* sink = static_cast<Sink*>(cookie);
        if (WriteAllTo(sink->fd, data, size))
            sink->wrote = true;
        else if (sink->error == 0)
            sink->error = errno;
        // Taken either way: what did not go is lost, and the stream stays
        // usable rather than retrying it on every flush.
        return ssize_t(size);
    }
    static int Close(void* cookie) {
        auto* sink = static_cast<Sink*>(cookie);
        const int closed = ::close(sink->fd);
        delete sink;
        return closed;
    }
};

LiveOutput::~LiveOutput() {
    if (m_file) std::fclose(m_file);
}

bool LiveOutput::Open(const std::string& path, std::string* why) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
        *why = errno == ENXIO ? "a FIFO that nobody reads" : std::strerror(errno);
        return false;
    }
    auto sink = std::make_unique<Sink>();
    sink->fd = Blocking(fd);
    cookie_io_functions_t io{};
    io.write = &Sink::Write;
    io.close = &Sink::Close;
    m_file = fopencookie(sink.get(), "w", io);
    if (!m_file) {
        *why = std::strerror(errno);
        ::close(fd);
        return false;
    }
    m_sink = sink.release();
    return true;
}

bool LiveOutput::Flush(std::string* why, bool* wrote) {
    *wrote = false;
    if (!m_file) return true;
    std::fflush(m_file);
    *wrote = m_sink->wrote;
    m_sink->wrote = false;
    if (m_sink->error == 0) return true;
    *why = std::strerror(m_sink->error);
    m_sink->error = 0;
    return false;
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    if (!m_temp.empty()) {
        CleanupSignalsBlocked blocked;
        ::unlink(m_temp.c_str());
        ForgetTemporaryFile(m_slot);
    }
    m_temp.clear();
    m_slot = -1;
}

bool OutputFile::Open(const std::string& path, std::string* why) {
    Discard();
    bool inPlace = false;
    unsigned mode = 0644;
    if (!ResolveOutput(path, &m_target, &inPlace, &mode, why)) return false;
    int fd = inPlace ? OpenInPlace(m_target, why) : CreateTemporaryBeside(m_target, mode, &m_temp, &m_slot, why);
    if (fd < 0) return false;
    m_file = fdopen(fd, "w");
    if (!m_file) {
        *why = std::strerror(errno);
        ::close(fd);
        Discard();
        return false;
    }
    return true;
}

bool OutputFile::Commit(std::string* why) {
    if (!m_file) {
        *why = "not open";
        return false;
    }
    bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
    if (!ok) *why = std::strerror(errno ? errno : EIO);
    const int closed = std::fclose(m_file);
    m_file = nullptr;
    if (closed != 0 && ok) {
        *why = std::strerror(errno);
        ok = false;
    }
    if (ok && !m_temp.empty()) {
        CleanupSignalsBlocked blocked;
        if (std::rename(m_temp.c_str(), m_target.c_str()) != 0) {
            *why = std::strerror(errno);
            ok = false;
        } else {
            ForgetTemporaryFile(m_slot);
            m_temp.clear();
            m_slot = -1;
        }
    }
    Discard();
    return ok;
}

std::string HostPath(LPCWSTR path) {
    std::u16string text(path ? path : u"");
    for (char16_t& c : text) {
        if (c == u'\\') c = u'/';
        else if (c == kHostBackslash) c = u'\\';
    }
    return ToUtf8(text);
}

std::u16string PlatformPath(const std::string& hostPath) {
    std::u16string text = ToUtf16(hostPath);
    for (char16_t& c : text) {
        if (c == u'\\') c = kHostBackslash;
    }
    return text;
}

namespace {

std::string WithoutTrailingSlashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// UserBaseFolder, or the default under the current folder when there is no
// HOME either.
std::string BaseFolder(const char* variable, const char* underHome) {
    std::string folder = UserBaseFolder(variable, underHome);
    return folder.empty() ? std::string("./") + underHome : folder;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// The base-directory rules take only an absolute path; anything else falls
// back to the default under HOME.
std::string UserBaseFolder(const char* variable, const char* underHome) {
    if (const char* value = getenv(variable); value && value[0] == '/') return WithoutTrailingSlashes(value);
    const char* home = getenv("HOME");
    return home && *home ? WithoutTrailingSlashes(std::string(home) + "/" + underHome) : std::string();
}

std::string UserConfigFolder() { return BaseFolder("XDG_CONFIG_HOME", ".config") + "/homescreen"; }

std::string UserDataFolder() { return BaseFolder("XDG_DATA_HOME", ".local/share") + "/homescreen"; }

std::string UserCacheFolder() {
    const std::string base = UserBaseFolder("XDG_CACHE_HOME", ".cache");
    return base.empty() ? base : base + "/homescreen";
}

std::string ProgramFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string program(path, static_cast<size_t>(n));
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash == 0 ? 1 : slash);
}

std::vector<std::string> DataFolders() {
    if (const char* data = getenv("HOMESCREEN_DATA"); data && *data) return {WithoutTrailingSlashes(data)};
    std::vector<std::string> folders{UserDataFolder()};
    const char* dirs = getenv("XDG_DATA_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(':', at);
        if (end == std::string::npos) end = list.size();
        const std::string dir = list.substr(at, end - at);
        if (!dir.empty() && dir[0] == '/') folders.push_back(WithoutTrailingSlashes(dir) + "/homescreen");
        at = end + 1;
    }
    // An installed tree keeps its pictures beside its programs, so a moved
    // tree still finds its own.
    if (const std::string program = ProgramFolder(); !program.empty())
        folders.push_back(std::filesystem::path(program + "/" HS_DATA_FROM_PROGRAM).lexically_normal().string());
    return folders;
}

std::string AppDataFolder() {
    const std::vector<std::string> folders = DataFolders();
    // The user's folder may hold only the task store: the folder the
    // plug-ins are given is the first that has pictures, and each picture
    // is then looked for through every folder (DataFilePlaces).
    for (const std::string& folder : folders) {
        if (IsFolder(folder + "/Home") || IsFolder(folder + "/home")) return folder;
    }
    return folders.front();
}

std::vector<std::string> DataFilePlaces(const std::string& path) {
    const std::string appData = AppDataFolder() + "/";
    if (path.compare(0, appData.size(), appData) != 0) return {path};
    const std::string name = path.substr(appData.size());
    std::vector<std::string> places;
    for (const std::string& folder : DataFolders()) places.push_back(folder + "/" + name);
    return places;
}

std::string FindDataFile(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return path;
    for (const std::string& place : DataFilePlaces(path)) {
        if (::lstat(place.c_str(), &st) == 0) return place;
    }
    return path;
}

}  // namespace hs

using namespace hs;

extern "C" {

HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD,
                   HANDLE) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_CLOEXEC;
    bool read = (access & GENERIC_READ) != 0, write = (access & GENERIC_WRITE) != 0;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (creation) {
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_EXISTING: break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    const bool reading = !write && creation == OPEN_EXISTING;
    std::string path = reading ? FindDataFile(HostPath(fileName)) : HostPath(fileName);
    // Only regular files are opened: a FIFO or a device would make the open
    // or the reads wait for good, and a folder has no content.
    struct stat st;
    const bool there = stat(path.c_str(), &st) == 0;
    if (there && !S_ISREG(st.st_mode)) {
        if (!S_ISDIR(st.st_mode)) ReportFileOnce(path, std::string(FileKindName(st.st_mode)) + ", not a regular file");
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    Blocking(fd);
    HANDLE h = AddHandle(std::make_shared<FileObject>(fd), HandleKind::File);
    SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPVOID overlapped) {
    return TransferAll(Direction::Read, file, buffer, bytesToRead, bytesRead, overlapped);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPVOID overlapped) {
    return TransferAll(Direction::Write, file, const_cast<void*>(buffer), bytesToWrite, bytesWritten, overlapped);
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    auto f = LookupFile(file);
    struct stat st;
    if (!f || fstat(f->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    uint64_t size = uint64_t(st.st_size);
    if (sizeHigh) {
        *sizeHigh = DWORD(size >> 32);
    } else if (size >> 32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_SIZE;
    }
    SetLastError(ERROR_SUCCESS);
    return DWORD(size);
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
    auto f = LookupFile(file);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t move = distanceHigh ? int64_t((uint64_t(uint32_t(*distanceHigh)) << 32) | uint32_t(distance)) : distance;
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    off_t r = lseek(f->fd, off_t(move), whence);
    if (r < 0) {
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = LONG(uint64_t(r) >> 32);
    SetLastError(ERROR_SUCCESS);
    return DWORD(uint64_t(r));
}

DWORD GetFileAttributesW(LPCWSTR fileName) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string path = FindDataFile(HostPath(fileName));
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (access(path.c_str(), W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
    size_t slash = path.find_last_of('/');
    if (path.compare(slash == std::string::npos ? 0 : slash + 1, 1, ".") == 0) attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL DeleteFileW(LPCWSTR fileName) {
    std::string path = HostPath(fileName);
    if (path.empty() || ::unlink(path.c_str()) != 0) {
        SetLastError(path.empty() ? ERROR_INVALID_PARAMETER : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) {
    std::string path = HostPath(pathName);
    if (path.empty() || ::mkdir(path.c_str(), 0777) != 0) {
        SetLastError(path.empty() ? ERROR_INVALID_PARAMETER : errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

FILE* _wfopen(const WCHAR* fileName, const WCHAR* mode) {
    if (!fileName || !mode) return nullptr;
    std::string path = HostPath(fileName);
    std::string m = ToUtf8(mode);
    // Reading: regular files only, never waiting in the open.
    if (!m.empty() && m[0] == 'r' && m.find('+') == std::string::npos) return OpenContentStream(path);
    return fopen(path.c_str(), (m + "e").c_str());
}

}  // extern "C"
