// Unread mail in the user's Maildir folders: where they are, the count, and
// the watching of them. A message is unread while it is in new/, or in cur/
// without the S (seen) flag; one flagged T (trashed) is gone for the user and
// does not count.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/owned.h"
#include "platform/base/types.h"

namespace hs {

// Where the mail is: the paths set here (the host's --mail), else
// $HOMESCREEN_MAIL (paths separated by ':'), else ~/Maildir. Each path is a
// Maildir (it has cur/ and new/) or a Maildir++ root, whose folders are its
// subfolders named ".NAME"; the root's Trash, Junk and Spam folders do not
// count.
HS_EXPORT void SetMailPaths(const std::vector<std::string>& paths);
HS_EXPORT std::vector<std::string> MailLocation();

// A message's file name in cur/, as in "1700000000.M1P2.host:2,RS": unread
// unless its flags, after ":2,", hold S; trashed when they hold T.
struct MessageFlags {
    bool seen = false;
    bool trashed = false;
};
HS_EXPORT MessageFlags ReadMessageFlags(std::string_view fileName);

// The unread messages of the folders; a folder that cannot be read counts
// none. Stops counting at kMaxCountedMessages.
inline constexpr int kMaxCountedMessages = 1000000;
HS_EXPORT int CountUnreadMail(const std::vector<std::string>& paths);

// An auto-reset event signalled when a message arrives, is read or goes in
// any of the folders, as the task store's watch does.
HS_EXPORT HANDLE WatchMail();
HS_EXPORT void UnwatchMail(HANDLE change);
using MailWatch = Owned<HANDLE, ReleaseWith<UnwatchMail>>;

}  // namespace hs
