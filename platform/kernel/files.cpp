#include "platform/kernel/files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

}  // namespace

std::string HostPath(LPCWSTR path) {
    std::string out = ToUtf8(path);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

namespace {

// A base directory from the environment: the base-directory rules take only
// an absolute path, anything else falls back to the default under HOME.
std::string BaseFolder(const char* variable, const char* underHome) {
    if (const char* value = getenv(variable); value && value[0] == '/') return value;
    const char* home = getenv("HOME");
    return std::string(home && *home ? home : ".") + "/" + underHome;
}

std::string WithoutTrailingSlashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string UserConfigFolder() { return WithoutTrailingSlashes(BaseFolder("XDG_CONFIG_HOME", ".config")) + "/homescreen"; }

std::string UserDataFolder() { return WithoutTrailingSlashes(BaseFolder("XDG_DATA_HOME", ".local/share")) + "/homescreen"; }

std::string ProgramFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string program(path, static_cast<size_t>(n));
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash == 0 ? 1 : slash);
}

std::string AppDataFolder() {
    if (const char* data = getenv("HOMESCREEN_DATA"); data && *data) return WithoutTrailingSlashes(data);
    std::vector<std::string> candidates{UserDataFolder()};
    const char* dirs = getenv("XDG_DATA_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(':', at);
        if (end == std::string::npos) end = list.size();
        const std::string dir = list.substr(at, end - at);
        if (!dir.empty() && dir[0] == '/') candidates.push_back(WithoutTrailingSlashes(dir) + "/homescreen");
        at = end + 1;
    }
    // An installed tree keeps its pictures beside its programs, so a moved
    // tree still finds its own.
    if (const std::string program = ProgramFolder(); !program.empty())
        candidates.push_back(std::filesystem::path(program + "/" HS_DATA_FROM_PROGRAM).lexically_normal().string());
    // The user's folder may hold only the task store: the pictures are
    // taken from the first folder that has them.
    for (const std::string& folder : candidates) {
        if (IsFolder(folder + "/Home") || IsFolder(folder + "/home")) return folder;
    }
    return candidates.front();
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
    std::string path = HostPath(fileName);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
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
    std::string path = HostPath(fileName);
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
    return fopen(path.c_str(), m.c_str());
}

}  // extern "C"
