// Files and folders. Plug-in paths are UTF-16 with backslashes; the host path
// is the same text with every backslash turned into a slash, in UTF-8.
#pragma once

#include <cstdio>
#include <string>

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
// The host path of a plug-in path: backslashes become slashes, UTF-8.
HS_EXPORT std::string HostPath(LPCWSTR path);
// The application-data folder (host path, no trailing slash): HOMESCREEN_DATA
// when set; otherwise the first of $XDG_DATA_HOME/homescreen (default
// ~/.local/share/homescreen), each $XDG_DATA_DIRS/homescreen (default
// /usr/local/share:/usr/share) and the share/homescreen folder beside the
// running program that holds pictures (a Home or home folder); when none
// does, the first.
HS_EXPORT std::string AppDataFolder();
// The user's own folder of the given base directory: $XDG_CONFIG_HOME or
// $XDG_DATA_HOME when set to an absolute path, else ~/.config or
// ~/.local/share; with "/homescreen" appended.
HS_EXPORT std::string UserConfigFolder();
HS_EXPORT std::string UserDataFolder();
// The folder of the running program (from /proc/self/exe), or empty.
HS_EXPORT std::string ProgramFolder();
}  // namespace hs
