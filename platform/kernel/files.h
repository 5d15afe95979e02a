// Files and folders. Plug-in paths are UTF-16 with backslashes; the host path
// is the same text with every backslash turned into a slash, in UTF-8. A
// backslash is a legal character of a Linux name: one in a host path handed
// to the plug-ins travels as kHostBackslash, which comes back as itself.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/owned.h"
#include "platform/base/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

#define ERROR_FILE_EXISTS 80L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_HANDLE_EOF 38L

extern "C" {
// Sharing modes are accepted and not enforced. Gives INVALID_HANDLE_VALUE on
// failure, with the reason in GetLastError. Close with CloseHandle.
HS_EXPORT HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                             DWORD creation, DWORD flags, HANDLE templateFile);
// Overlapped arguments must be null.
HS_EXPORT BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPVOID overlapped);
HS_EXPORT BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPVOID overlapped);
HS_EXPORT DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
HS_EXPORT DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
HS_EXPORT DWORD GetFileAttributesW(LPCWSTR fileName);
HS_EXPORT BOOL DeleteFileW(LPCWSTR fileName);
HS_EXPORT BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
// The C library's stream, opened at the host path; the mode is the usual
// "r", "rb", "w", ... in UTF-16.
HS_EXPORT FILE* _wfopen(const WCHAR* fileName, const WCHAR* mode);
}

namespace hs {
// A C stream, closed when its owner goes.
struct CloseStream {
    void operator()(FILE* stream) const { std::fclose(stream); }
};
using OwnedStream = Owned<FILE*, CloseStream>;

// A private-use character that stands, in a plug-in path, for a backslash of
// the host path: the way other layers that run such programs on Linux keep
// the characters a plug-in path cannot hold. (A host name holding this very
// character comes back as a backslash: no real name does.)
inline constexpr char16_t kHostBackslash = u'\uF05C';
// The host path of a plug-in path: backslashes become slashes, UTF-8, and
// kHostBackslash a backslash again.
HS_EXPORT std::string HostPath(LPCWSTR path);
// The plug-in path of a host path (one the host, the loader or the folders
// give): UTF-16, its backslashes as kHostBackslash, so that HostPath gives
// it back unchanged.
HS_EXPORT std::u16string PlatformPath(const std::string& hostPath);
// The data folders, in the order a picture is looked for: HOMESCREEN_DATA
// alone when set; otherwise $XDG_DATA_HOME/homescreen (default
// ~/.local/share/homescreen), each $XDG_DATA_DIRS/homescreen (default
// /usr/local/share:/usr/share) and the share/homescreen folder beside the
// running program.
HS_EXPORT std::vector<std::string> DataFolders();
// The application-data folder (host path, no trailing slash): the first data
// folder that holds pictures (a Home or home folder); when none does, the
// first.
HS_EXPORT std::string AppDataFolder();
// A file of the application-data folder is looked for by its name in every
// data folder, in order, so that one picture of the user's own does not hide
// the installed ones. The places of `path` (host path): the same name in
// each data folder when it is inside the application-data folder, else the
// path alone.
HS_EXPORT std::vector<std::string> DataFilePlaces(const std::string& path);
// The first of those places that is there, else the path itself. Every
// reading open of the platform goes through it.
HS_EXPORT std::string FindDataFile(const std::string& path);

// --- Reading a file's content ---
// A path may name a FIFO or a device, whose open() or read() can wait for
// good; content is read from regular files only, and the open never waits.

// What a path that is not a regular file is, in a user's words ("a FIFO",
// "a folder", "a device", ...).
HS_EXPORT const char* FileKindName(unsigned mode);
// A close-on-exec descriptor of the regular file at `path`, or -1 with
// `why` set: the system's reason, or "a FIFO, not a regular file" and the
// like (errno is then EINVAL). Never blocks in the open.
HS_EXPORT int OpenRegularFile(const std::string& path, std::string* why);
// Why the path is no regular file ("a FIFO, not a regular file"), or empty
// when it is one or is not there (whoever opens it then says why): for a
// path handed to a call that opens it itself and would wait on a FIFO
// (the loader's dlopen).
HS_EXPORT std::string NotRegularFileReason(const std::string& path);
// The same as a stdio stream for reading ("rb").
HS_EXPORT FILE* OpenRegularStream(const std::string& path, std::string* why);
// One line on stderr, "PROGRAM: PATH: cause", the first time this path has
// this cause in the process: a file read on every repaint is not reported on
// every repaint.
HS_EXPORT void ReportFileOnce(const std::string& path, const std::string& cause);
// OpenRegularStream, reporting a path that is there but is no regular file
// (ReportFileOnce); a missing or unreadable file is left to the caller.
HS_EXPORT FILE* OpenContentStream(const std::string& path);

// --- Writing an output ---
// An output path names a file that is replaced whole (a temporary file
// beside it, renamed over it), or, when it is a FIFO, a device or the like
// (/dev/null, /dev/stdout), a file written into as it stands. A symbolic
// link is followed: its target is replaced and the link stays. A folder is
// refused.

// Writes `size` bytes as the whole new content of the output at `path`;
// false with the system's reason in `why`.
HS_EXPORT bool WriteWholeOutput(const std::string& path, const void* data, size_t size, std::string* why);

// Whether two output paths end in one file, so that the second written
// would take the place of the first: the same name spelt twice (./x and x),
// a link and its target, one file's two hard links, a FIFO. A device that
// takes any number of writers (/dev/null, a terminal) is no collision.
// "-" is standard output.
HS_EXPORT bool OutputsCollide(const std::string& first, const std::string& second);

// An output written as it goes (a live log), truncated or made at its
// path, links followed; a FIFO that nobody reads is refused, not waited on.
class HS_EXPORT LiveOutput {
public:
    LiveOutput() = default;
    ~LiveOutput();
    LiveOutput(const LiveOutput&) = delete;
    LiveOutput& operator=(const LiveOutput&) = delete;

    bool Open(const std::string& path, std::string* why);
    FILE* Stream() const { return m_file; }
    // Writes out what is buffered. False, with the system's reason, when a
    // write failed since the last call: its lines are lost, the stream
    // goes on (the next lines may go through). `wrote`: whether any write
    // went through since the last call (a log with nothing new proves
    // nothing about the device).
    bool Flush(std::string* why, bool* wrote);

    struct Sink;

private:
    FILE* m_file = nullptr;
    Sink* m_sink = nullptr;  // the stream's own, freed when it closes
};

// An output written in pieces and made visible at once by Commit. Until
// then (and when Commit is not reached) the target keeps its old content;
// the temporary file is removed on every way out, a handled signal included
// (InstallTemporaryFileCleanup).
class HS_EXPORT OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Open(const std::string& path, std::string* why);
    FILE* Stream() const { return m_file; }
    bool Commit(std::string* why);

private:
    void Discard();
    std::string m_target, m_temp;  // m_temp empty: written in place
    FILE* m_file = nullptr;
    int m_slot = -1;
};

// A temporary file created exclusively beside `target` (mkstemp: a fresh
// name, never through a link), registered for removal on a handled signal.
// The descriptor, or -1 with `why`; `temp` gets its name, `slot` what
// ForgetTemporaryFile takes once it is renamed or removed.
HS_EXPORT int CreateTemporaryBeside(const std::string& target, unsigned mode, std::string* temp, int* slot,
                                    std::string* why);
HS_EXPORT void ForgetTemporaryFile(int slot);
// SIGINT, SIGTERM and SIGHUP remove the temporary files of the moment, then
// end the process as they would have. For a program that does not take
// these signals itself.
HS_EXPORT void InstallTemporaryFileCleanup();
// Removes the temporary files of the moment (a program that takes the
// signals itself and ends without unwinding).
void RemoveTemporaryFiles();

// The user's own folder of the given base directory: $XDG_CONFIG_HOME or
// $XDG_DATA_HOME when set to an absolute path, else ~/.config or
// ~/.local/share; with "/homescreen" appended.
HS_EXPORT std::string UserConfigFolder();
HS_EXPORT std::string UserDataFolder();
// For the platform's own units: the base directory itself ($VARIABLE when
// absolute, else ~/underHome), empty when neither is set; and the cache
// folder, $XDG_CACHE_HOME/homescreen (~/.cache/homescreen), empty likewise:
// a cache is then not kept.
std::string UserBaseFolder(const char* variable, const char* underHome);
std::string UserCacheFolder();
// The folder of the running program (from /proc/self/exe), or empty.
HS_EXPORT std::string ProgramFolder();
}  // namespace hs
