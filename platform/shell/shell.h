// Shell services: opening files and programs, special folders, path joining,
// the storage card's autorun path, and the data-change notification through
// which plug-ins tell the host that their data changed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/base/types.h"

#define SEE_MASK_CLASSNAME 0x00000001u
#define SEE_MASK_CLASSKEY 0x00000003u
#define SEE_MASK_IDLIST 0x00000004u
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_DDEWAIT 0x00000100u
#define SEE_MASK_FLAG_NO_UI 0x00000400u

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

// The fields of the shell's execution record, in their order. cbSize is 60,
// the record's size on the phone, or sizeof(SHELLEXECUTEINFO) here.
struct SHELLEXECUTEINFO {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    LPVOID lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
};
typedef SHELLEXECUTEINFO SHELLEXECUTEINFOW;
typedef SHELLEXECUTEINFO* LPSHELLEXECUTEINFO;
#define SHELLEXECUTEINFO_DEVICE_SIZE 60u

// Special folder ids.
#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PERSONAL 0x0005
#define CSIDL_FAVORITES 0x0006
#define CSIDL_STARTUP 0x0007
#define CSIDL_RECENT 0x0008
#define CSIDL_STARTMENU 0x000B
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_FONTS 0x0014
#define CSIDL_APPDATA 0x001A
#define CSIDL_WINDOWS 0x0024
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_MYPICTURES 0x0027

#define ERROR_NO_ASSOCIATION 1155L

extern "C" {
// Only the verbs "open" and null (the same). The whole target text is tried
// first as one name: an executable (found on PATH when it has no slash) is
// started with posix_spawn, never through a shell, with the parameters split
// at blanks and double quotes grouping; a desktop entry (a ".desktop" file,
// or an id in the XDG applications folders) starts its application from its
// Exec line; any other existing file or a URL goes to xdg-open as one
// argument. A text that names none of these but whose first word names a
// program is that program's command line, split as a shell splits words.
// What starts writes its output to the program log (launch.h), never to the
// host's. A failure is one line on stderr naming the target and the reason,
// unless SEE_MASK_FLAG_NO_UI. With SEE_MASK_NOCLOSEPROCESS the process
// handle is returned in hProcess for the caller to close.
HS_EXPORT BOOL ShellExecuteEx(SHELLEXECUTEINFO* info);

// Joins a folder and a file name with one backslash into a buffer of
// MAX_PATH units; a rooted file name stands alone. Null when it does not fit.
HS_EXPORT LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file);

// A special folder's path (MAX_PATH units). CSIDL_APPDATA is the
// application-data folder (files.h); the others are folders under it.
HS_EXPORT BOOL SHGetSpecialFolderPath(HWND owner, LPWSTR path, int csidl, BOOL create);

// The storage card's autorun program path (MAX_PATH units): HOMESCREEN_AUTORUN
// when set, else there is none and the result is FALSE.
HS_EXPORT BOOL SHGetAutoRunPath(LPWSTR path);

// The shell's data-change notification (its export 2008): a plug-in tells the
// host that the data behind its band changed. Never blocks: it hands the
// class identifier to the host's handler on the calling thread.
HS_EXPORT HRESULT SHNotifyPluginDataChange(const CLSID* clsid);
}

namespace hs {
// The host's receiver of data-change notifications, called on whatever thread
// notifies; an empty function removes it. The handler must not block on the
// host's own thread.
HS_EXPORT void SetDataChangeHandler(std::function<void(const CLSID&)> handler);
// Why ShellExecuteEx's "open" of this target (UTF-8, host path) would start
// nothing, in a user's words; empty when it names a program, a desktop entry,
// a file or a URL, or is a command line whose program is there and, after a
// terminal's -e, runs a program that is there too.
HS_EXPORT std::string WhyTargetStartsNothing(const std::string& target);

// The words of a command line, split as a shell splits words (blanks,
// quotes, backslashes) but never given to one; false when the quoting is
// not closed.
HS_EXPORT bool SplitCommandLine(const std::string& text, std::vector<std::string>* words);
// Why words[0] (looked for on PATH when it has no slash) is no program to
// start, in a user's words; empty when it is one.
HS_EXPORT std::string WhyProgramStartsNothing(const std::vector<std::string>& words);
// Starts words[0], found as above, with exactly these words as its
// arguments (no shell), its output in the program log like everything the
// shell starts. The caller waits for the process and reaps it. 0 with the
// reason when it does not start.
HS_EXPORT pid_t StartProgram(const std::vector<std::string>& words, std::string* reason);

// The icon theme the desktop's settings name (GNOME's interface settings),
// when their schema is installed: the user's choice, else the desktop's
// default; an empty name when there are no such settings.
struct DesktopIconTheme {
    std::string name;
    bool setByUser = false;
};
HS_EXPORT DesktopIconTheme DesktopIconThemeSetting();
}  // namespace hs
