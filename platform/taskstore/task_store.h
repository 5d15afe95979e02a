// The personal-information store: the application object, the task folder,
// its item collection and the task items, read from iCalendar (RFC 5545)
// VTODO data. The store is one .ics file or a folder of .ics files; its
// location is the setting below.
//
// The objects hold no lock of their own: each thread that counts tasks makes
// its own application object. What the objects share (the parsed store) is
// read-only once built and is replaced whole when the files change.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/owned.h"
#include "platform/com/automation.h"
#include "platform/com/com.h"

// {05058F23-20BE-11D2-8F18-0000F87A4335}
inline constexpr CLSID CLSID_Application = {0x05058F23, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {05058F22-20BE-11D2-8F18-0000F87A4335}
inline constexpr IID IID_IPOutlookApp = {0x05058F22, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// Identifiers of our own for the folder, the collection and the task item.
inline constexpr IID IID_IFolder = {0x6E3A1F40, 0x8C2B, 0x4D17, {0xA5, 0x0E, 0x21, 0x7B, 0x94, 0xC3, 0x5D, 0x01}};
inline constexpr IID IID_IPOutlookItemCollection = {0x6E3A1F41, 0x8C2B, 0x4D17, {0xA5, 0x0E, 0x21, 0x7B, 0x94, 0xC3, 0x5D, 0x01}};
inline constexpr IID IID_ITask = {0x6E3A1F42, 0x8C2B, 0x4D17, {0xA5, 0x0E, 0x21, 0x7B, 0x94, 0xC3, 0x5D, 0x01}};

// Folders the application object knows; only the task folder is served.
#define olFolderTasks 13

// The "no date" value: 1 January 4501, 00:00, as an OLE Automation date.
inline constexpr DATE kNoTaskDate = 949998.0;

struct ITask : IUnknown {
    // Texts are copied into the caller's buffer, cut to fit and always
    // terminated; capacity counts the terminator.
    virtual HRESULT get_Uid(LPWSTR buffer, UINT capacity) = 0;           // 3
    virtual HRESULT get_Subject(LPWSTR buffer, UINT capacity) = 0;       // 4
    virtual HRESULT get_Categories(LPWSTR buffer, UINT capacity) = 0;    // 5
    virtual HRESULT get_Body(LPWSTR buffer, UINT capacity) = 0;          // 6
    virtual HRESULT get_Importance(LONG* priority) = 0;                  // 7: PRIORITY, 0 when none
    virtual HRESULT get_PercentComplete(LONG* percent) = 0;              // 8
    virtual HRESULT get_StartDate(DATE* date) = 0;                       // 9: kNoTaskDate when none
    virtual HRESULT get_DateCompleted(DATE* date) = 0;                   // 10: kNoTaskDate when none
    virtual HRESULT get_IsRecurring(VARIANT_BOOL* recurring) = 0;        // 11
    virtual HRESULT get_ReminderSet(VARIANT_BOOL* reminder) = 0;         // 12: has a VALARM
    virtual HRESULT get_DueDate(DATE* date) = 0;                         // 13: local time; kNoTaskDate when none
    virtual HRESULT get_Occurrences(LONG* count) = 0;                    // 14: components merged into this task
    virtual HRESULT get_Sensitivity(LONG* sensitivity) = 0;              // 15: 0 public, 1 private, 2 confidential
    virtual HRESULT get_Complete(VARIANT_BOOL* complete) = 0;            // 16: nonzero when completed
};

// Asked of a task item: the file it was read from, so that a program opened
// for the task can be handed it. Items from other stores may not answer.
inline constexpr IID IID_ITaskSource = {0x6E3A1F43, 0x8C2B, 0x4D17, {0xA5, 0x0E, 0x21, 0x7B, 0x94, 0xC3, 0x5D, 0x01}};
struct ITaskSource : IUnknown {
    // The path of the task's .ics file as the platform spells paths, cut to
    // fit and always terminated.
    virtual HRESULT get_FileName(LPWSTR buffer, UINT capacity) = 0;
};

struct IPOutlookItemCollection : IUnknown {
    virtual HRESULT get_Count(INT* count) = 0;
    // index counts from 1; the item is returned with one reference.
    virtual HRESULT Item(INT index, ITask** item) = 0;
};

struct IFolder : IUnknown {
    virtual HRESULT get_Items(IPOutlookItemCollection** items) = 0;
};

struct IPOutlookApp : IUnknown {
    // Reads the store anew when its files changed since the last logon.
    virtual HRESULT Logon(LONG window) = 0;
    virtual HRESULT Logoff() = 0;
    // Only olFolderTasks; other folders give E_INVALIDARG. Needs a logon.
    virtual HRESULT GetDefaultFolder(INT folder, IFolder** result) = 0;
};

namespace hs {
// Where the store is: the paths set here (the host's --tasks options), else
// $HOMESCREEN_TASKS (several paths separated by ':'), else the folder
// "tasks" in the application-data folder ($HOMESCREEN_DATA, default
// $XDG_DATA_HOME/homescreen). Each path is an .ics file or a folder, read
// with its subfolders (the collections of a vdir) and following symbolic
// links; hidden entries are skipped. The tasks of all of them count, one per
// UID. Empty paths are dropped; none clears what was set. Paths are host
// paths in UTF-8.
HS_EXPORT void SetTaskStorePaths(const std::vector<std::string>& paths);
HS_EXPORT void SetTaskStorePath(const char* path);  // one path, or none for a null or empty one

struct TaskStoreLocationInfo {
    std::vector<std::string> paths;
    bool isDefault = false;  // neither set nor in the environment
};
HS_EXPORT TaskStoreLocationInfo TaskStoreLocation();
// The paths of a ':' list, empty ones left out.
std::vector<std::string> SplitTaskStoreList(const std::string& list);

// True when the path names a store that can be read now; else *cause says
// why (the system's text: "No such file or directory", "Permission denied").
HS_EXPORT bool CheckTaskStorePath(const std::string& path, std::string* cause);

// Where the warnings about files inside a store go (a file that cannot be
// read or parsed, one that is not a regular file): one call per file and
// change. Without a handler they are lines "FILE: cause" on stderr.
HS_EXPORT void SetTaskStoreWarningHandler(std::function<void(const std::string& file, const std::string& cause)> handler);

// An auto-reset event, signalled when a folder or file of the store changes
// (bursts of changes coalesced into one signal); given back with
// UnwatchTaskStore, and when the last one is given back the watching ends.
// The stores are watched from the next logon on. Null when no event can be
// made.
HS_EXPORT HANDLE WatchTaskStore();
// Whether the stores are watched at all (the default); a process that reads
// them once (a render) turns it off before any plug-in asks, and the events
// above are then signalled only by nobody.
HS_EXPORT void SetTaskStoreWatching(bool watch);
HS_EXPORT void UnwatchTaskStore(HANDLE change);
using TaskStoreWatch = Owned<HANDLE, ReleaseWith<UnwatchTaskStore>>;

// How many times the store was read since the process started: a logon that
// finds every file unchanged reads nothing.
HS_EXPORT unsigned TaskStoreReadCount();

// The factory of the application object, as the COM runtime's built-in class
// table holds it; the platform registers it at load.
HS_EXPORT HRESULT CreateTaskStoreApplication(IUnknown* outer, REFIID riid, void** ppv);
}  // namespace hs
