// The files of a store of calendars: which .ics files a list of paths holds
// (each an .ics file or a folder of them with its subfolders, as a vdir keeps
// its collections), how one is opened for reading within bounds, and the
// watching of them all. The task store and the calendars of events read their
// files the same way, so they list, open and watch them here.
#pragma once

#include <sys/types.h>

#include <cstdint>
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
    // A part of the stores that no watch can follow: a folder that cannot be
    // read, a missing store whose folder is missing too. Its change shows
    // only to a look at it.
    bool unwatched = false;
};

// Following symbolic links, skipping hidden entries; a file or folder
// reached twice is listed once.
StoreListing ListStoreFiles(const std::vector<std::string>& paths);

// The stores as last read, folder by folder, so that a look after a change
// reads only the entries that changed. Both ways of looking give the listing
// a fresh ListStoreFiles would give, as long as the changes named are all
// there were.
class StoreTree {
public:
    StoreTree();
    ~StoreTree();
    StoreTree(const StoreTree&) = delete;
    StoreTree& operator=(const StoreTree&) = delete;

    // Everything read anew.
    StoreListing ListAll(const std::vector<std::string>& paths);
    // Only the paths named read anew: entries of folders (added, changed or
    // gone) and folders themselves; the rest as last read.
    StoreListing ListChanged(const std::vector<std::string>& paths, const std::vector<std::string>& changed);
    // The files reached through symbolic links, whose targets a watch of
    // the stores' folders does not see: those that changed since they were
    // read, for ListChanged.
    std::vector<std::string> ChangedLinks() const;
    // Of these folders, those whose entries changed since they were read
    // (by their times): a folder's watch set after its reading missed those.
    std::vector<std::string> ChangedSinceRead(const std::vector<WatchTarget>& folders) const;

    // What is kept between looks; only the source knows it.
    struct Folders;

private:
    std::unique_ptr<Folders> m_folders;
};

// Of entries or of what a store keeps for each (a StoreEntry and more).
template <class A, class B>
bool SameStoreEntries(const std::vector<A>& a, const std::vector<B>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const StoreEntry& x = a[i];
        const StoreEntry& y = b[i];
        if (x.path != y.path || !(x.stamp == y.stamp) || x.problem != y.problem) return false;
    }
    return true;
}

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
    using Warning = std::function<void(const std::string& path, const std::string& cause)>;

    // The stores' files now, read only where the watch saw a change while it
    // works (else all of them, and then and every few minutes all of them
    // anyway); unchanged, with an empty listing, when the watch vouches that
    // nothing changed since the previous look at the same paths. Follows the
    // listing's targets; warn is told once when one cannot be watched.
    struct Look {
        bool unchanged = false;
        StoreListing listing;
    };
    Look LookAt(const std::vector<std::string>& paths, const Warning& warn);
    // For a store that looks by itself: the targets of its latest look.
    void Follow(const std::vector<WatchTarget>& targets, const Warning& warn);

    // The handle-level pair the services export: an auto-reset event that
    // listens, and its giving back.
    HANDLE MakeListener();
    void CloseListener(HANDLE change);

private:
    void SignalAll();
    // Sets the targets when they differ from those watched (or always);
    // false when one could not be watched.
    bool SetWatched(const std::vector<WatchTarget>& targets, bool always, const Warning& warn);
    // After a full look, or one whose targets grew: the folders whose watch
    // came after their reading are read again where they changed meanwhile.
    void CatchUp(const std::vector<std::string>& paths, const std::vector<WatchTarget>& before, StoreListing* listing,
                 const Warning& warn);

    std::string m_what;
    std::mutex m_listenLock;
    std::vector<std::weak_ptr<EventObject>> m_events;
    std::mutex m_lock;
    std::unique_ptr<FileWatch> m_watch;
    std::vector<WatchTarget> m_watched;
    bool m_warned = false;
    StoreTree m_tree;
    std::vector<std::string> m_paths;  // of the latest look
    // True while the watch has seen every change since the latest look: set
    // by a full look whose targets were all watched.
    bool m_vouched = false;
    int64_t m_nextFullLookMs = 0;
};

}  // namespace hs
