// The files of a store of calendars: which .ics files a list of paths holds
// (each an .ics file or a folder of them with its subfolders, as a vdir keeps
// its collections), how one is opened for reading within bounds, and the
// watching of them all. The task store and the calendars of events read their
// files the same way, so they list, open and watch them here.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/file_stamp.h"
#include "platform/kernel/file_watch.h"

namespace hs {

class EventObject;

struct StoreEntry {
    std::string path;
    FileStamp stamp;
    // Why the entry gives nothing (not a regular file, a folder that cannot
    // be read): for a warning when it is new or changed.
    std::string problem;
};

// What one look at the stores finds: the files, store by store in the order
// given and each store's in name order, and the folders and files to watch.
struct StoreListing {
    std::vector<StoreEntry> files;
    std::vector<WatchTarget> watch;
};

// Following symbolic links, skipping hidden entries; a file or folder
// reached twice is listed once.
StoreListing ListStoreFiles(const std::vector<std::string>& paths);

bool SameStoreEntries(const std::vector<StoreEntry>& a, const std::vector<StoreEntry>& b);

// Opens a listed file for reading: a descriptor, or -1 with *cause in words
// (empty when the file is gone since the listing, which is no error). A file
// larger than maxSize, or one that is no longer a regular file, is refused.
int OpenStoreFile(const StoreEntry& file, off_t maxSize, std::string* cause);

// Where a kind of store is: the paths the host set (its command-line
// options), else those of an environment variable (separated by ':'). Empty
// paths are dropped; setting none clears what was set. Thread-safe.
class PathSetting {
public:
    explicit PathSetting(const char* variable) : m_variable(variable) {}
    void Set(const std::vector<std::string>& paths);
    // Empty when neither gives a path.
    std::vector<std::string> Get() const;

private:
    const char* m_variable;
    mutable std::mutex m_lock;
    std::vector<std::string> m_paths;
};

// Where the warnings about the stores' files go: the handler the task store
// was given, else lines "FILE: cause" on stderr.
void WarnStoreFile(const std::string& file, const std::string& cause);
void SetStoreWarningHandler(std::function<void(const std::string& file, const std::string& cause)> handler);

// Whether stores are watched at all; a process that reads them once (a
// render) turns it off before anyone asks.
void SetStoreWatching(bool watch);
bool StoreWatching();

// The events handed out to those who want to hear of a change, and the watch
// that signals them. The watch starts with the first listener and ends with
// the last; it follows the targets of each look at the stores.
class StoreWatch {
public:
    // what names the stores in the warning that they cannot be watched, as in
    // "the task store".
    explicit StoreWatch(std::string what) : m_what(std::move(what)) {}

    void Listen(const std::shared_ptr<EventObject>& event);
    void Unlisten(const std::shared_ptr<EventObject>& event);
    // The targets of the latest look; warn is told once when one cannot be
    // watched.
    void Follow(const std::vector<WatchTarget>& targets,
                const std::function<void(const std::string& path, const std::string& cause)>& warn);

    // The handle-level pair the services export: an auto-reset event that
    // listens, and its giving back.
    HANDLE MakeListener();
    void CloseListener(HANDLE change);

private:
    void SignalAll();

    std::string m_what;
    std::mutex m_listenLock;
    std::vector<std::weak_ptr<EventObject>> m_events;
    std::mutex m_lock;
    std::unique_ptr<FileWatch> m_watch;
    std::vector<WatchTarget> m_watched;
    bool m_warned = false;
};

}  // namespace hs
