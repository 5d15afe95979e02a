// Change notification for folders and files (inotify). A burst of events,
// such as an editor's write-and-rename, a delete-and-create or a sync tool
// writing many files, becomes one call of the handler, made on the
// watcher's own thread once the events have stopped for a moment.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace hs {

struct WatchTarget {
    std::string path;
    // A folder: any change of an entry in it that is not hidden (a name
    // starting with '.') counts. A file: a change of that file, including its
    // replacement by a rename or a delete and create, counts.
    bool folder = false;
};

// What the watch saw since it was last asked.
struct FileChanges {
    // Events were lost (the kernel's queue overflowed): anything may have
    // changed, and only a full look tells what.
    bool lost = false;
    // A watched folder went away or moved: its watch is gone and must be set
    // again, even where the targets stay the same.
    bool watchGone = false;
    // The targets that changed: "FOLDER/NAME" for an entry of a watched
    // folder, the path itself for a watched file or for a folder whose own
    // state changed. In no particular order, each once.
    std::vector<std::string> paths;
};

// A folder that cannot be watched and why, in words for the user.
struct WatchFailure {
    std::string path;
    std::string cause;
};

class HS_EXPORT FileWatch {
public:
    // The handler runs on the watcher's thread; it must not destroy the watch.
    explicit FileWatch(std::function<void()> onChange);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Replaces what is watched. False when a target could not be watched
    // (the system's limit of watches): *failure says which, the first one;
    // the others are watched all the same. A folder that is not there is no
    // failure: it has nothing to report.
    bool SetTargets(const std::vector<WatchTarget>& targets, WatchFailure* failure = nullptr);

    // What changed since the last call (or since the watch began), up to
    // this moment: the events already queued are read first, so that a
    // change made before the call is in it. The handler still runs for them.
    FileChanges TakeChanges();

    // Makes every watch report its next changes as lost, as after an
    // overflow of the kernel's queue: for the tests of that path.
    static void LoseEventsForTest();

    // How long the events must have stopped before the handler runs, and the
    // longest a steady stream of events delays it.
    static constexpr int kQuietMs = 25;
    static constexpr int kLongestDelayMs = 250;

private:
    // False when inotify itself is not available (the limit of instances):
    // nothing is ever reported, and SetTargets says why.
    bool Usable() const;

    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace hs
