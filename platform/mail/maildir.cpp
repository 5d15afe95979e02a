/*
 * Counts unread messages over a set of mail paths and keeps a watch on the directories that were
 * counted. CountUnreadMail expands each path into its Maildirs, scans their new and cur
 * directories, and hands the same directories to one process-wide StoreWatch, from which WatchMail
 * makes its listeners. The list to follow is therefore renewed by counting, not by WatchMail.
 */
#include "platform/mail/maildir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "platform/base/wide_string.h"
#include "platform/taskstore/store_files.h"
#include "platform/taskstore/task_store.h"

namespace hs {
namespace {

PathSetting& Paths() {
    static PathSetting* paths = new PathSetting("HOMESCREEN_MAIL");
    return *paths;
}

bool IsFolder(const std::string& path) {
    // stat follows symbolic links, so a link to a directory passes; a path that cannot be examined
    // is simply no folder.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsMaildir(const std::string& path) { return IsFolder(path + "/cur") && IsFolder(path + "/new"); }

// Folders whose messages are not waiting for the user.
bool IsDiscardFolder(std::string_view name) {
    for (const char* discard : {".Trash", ".Junk", ".Spam", ".Deleted Messages"})
        if (EqualsIgnoreCase(name, discard)) return true;
    return false;
}

// The Maildirs a path stands for: itself, and a Maildir++ root's folders.
std::vector<std::string> MailFolders(const std::string& path) {
    std::vector<std::string> folders;
    if (IsMaildir(path)) folders.push_back(path);
    DIR* dir = opendir(path.c_str());
    if (!dir) return folders;
    while (struct dirent* entry = readdir(dir)) {
        std::string_view name(entry->d_name);
        // The size test drops "." and the next ones drop ".." and plain names such as cur, so
        // ".Work" stays while ".Trash" goes.
        if (name.size() < 2 || name[0] != '.' || name == ".." || IsDiscardFolder(name)) continue;
        std::string full = path + "/" + entry->d_name;
        if (IsMaildir(full)) folders.push_back(std::move(full));
    }
    closedir(dir);
    return folders;
}

// Calls take for each message's name in a folder; hidden entries are not
// messages.
template <class Take>
void EachMessage(const std::string& folder, const Take& take) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (struct dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        // Some file systems report DT_UNKNOWN for every entry, so that type must pass or their
        // messages would go uncounted.
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) continue;
        if (!take(std::string_view(entry->d_name))) break;
    }
    closedir(dir);
}

StoreWatch& Watch() {
    static StoreWatch* watch = new StoreWatch("the mail");  // never destroyed: threads may count during exit
    return *watch;
}

}  // namespace

void SetMailPaths(const std::vector<std::string>& paths) { Paths().Set(paths); }

std::vector<std::string> MailLocation() {
    // Set paths win over the home folder; an empty HOME counts as unset, and the result may then
    // be empty.
    if (std::vector<std::string> paths = Paths().Get(); !paths.empty()) return paths;
    if (const char* home = std::getenv("HOME"); home && *home) return {std::string(home) + "/Maildir"};
    return {};
}

MessageFlags ReadMessageFlags(std::string_view fileName) {
    MessageFlags flags;
    // The flags follow the last ":2,"; a name without it has none.
    const size_t info = fileName.rfind(":2,");
    if (info == std::string_view::npos) return flags;
    // For "host:2,RS" this walks "RS": R is ignored and S sets seen.
    for (char c : fileName.substr(info + 3)) {
        if (c == 'S') flags.seen = true;
        else if (c == 'T') flags.trashed = true;
    }
    return flags;
}

int CountUnreadMail(const std::vector<std::string>& paths) {
    int unread = 0;
    std::vector<WatchTarget> watch;
    for (const std::string& path : paths) {
        // The root too, so that a Maildir made later is seen.
        watch.push_back({path, true});
        for (const std::string& folder : MailFolders(path)) {
            watch.push_back({folder + "/new", true});
            watch.push_back({folder + "/cur", true});
            // Everything in new counts, whatever flags its name carries. Returning false ends only
            // this directory's scan, so later folders still join the watch list.
            EachMessage(folder + "/new", [&](std::string_view) { return ++unread < kMaxCountedMessages; });
            EachMessage(folder + "/cur", [&](std::string_view name) {
                const MessageFlags flags = ReadMessageFlags(name);
                if (!flags.seen && !flags.trashed) ++unread;
                return unread < kMaxCountedMessages;
            });
        }
    }
    Watch().Follow(watch, WarnStoreFile);
    return unread;
}

HANDLE WatchMail() { return Watch().MakeListener(); }

void UnwatchMail(HANDLE change) { Watch().CloseListener(change); }

}  // namespace hs
