// Answers that cost a process much to work out (which font file a family
// comes to, how a locale writes a date), kept between processes in a small
// text file of the user's cache folder.
//
// The file holds the answers together with what they depend on: a version,
// environment variables and files or folders (their identity and age). A
// reader takes the answers only while every recorded part of that still
// holds; anything else, a damaged file or one cut short, gives no answers,
// and the caller works them out and writes the file anew.
//
// The file: a header line, then lines of tab-separated fields with \\ \t
// and \n escaped. Lines of the stamp: "V version", "E name =value" (or "-"
// when unset), "P path state". Answer lines start with a kind of their own.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace hs {

using KeptFields = std::vector<std::string>;

// A file of kept answers: its name in the user's cache folder
// ($XDG_CACHE_HOME/homescreen, ~/.cache/homescreen when unset) and its
// first line. No file is read or written when there is no such folder, or
// when it is not the user's own or others may write in it (said once).
struct KeptFile {
    const char* name;
    const char* header;
};

struct KeptStamp {
    std::string version;
    std::span<const char* const> variables;  // environment variables
    std::vector<std::string> paths;      // files and folders, present or not
};

// The answer lines of the file, each split into its fields, when the file
// is there, whole, starts with its header, and its stamp holds: it records
// `version` and every one of `variables`, and each variable and path it
// records is as it was. False otherwise, with nothing in *answers.
HS_EXPORT bool ReadKeptAnswers(const KeptFile& file, const std::string& version, std::span<const char* const> variables,
                     std::vector<KeptFields>* answers);

// The file anew, stamped with the present state of what `stamp` names:
// whole, through a temporary file beside it, in folders made private when
// they are missing. The first field of each answer is its kind, none of V,
// E and P. A file that cannot be written is not kept, and nothing is said.
HS_EXPORT void WriteKeptAnswers(const KeptFile& file, const KeptStamp& stamp, const std::vector<KeptFields>& answers);

// Whole files worked out once (an icon drawn out as a picture), kept under
// `name` (a plain file name) in the same folder, by the same rules: the file
// is written whole through a temporary file renamed into place; nothing is
// kept in a folder that is not the user's own or that others may write in.
// KeepCacheFile gives the file's path, or empty when it was not kept;
// FindCacheFile the path of one already there (a regular file), or empty.
std::string KeepCacheFile(const std::string& name, const std::string& bytes);
std::string FindCacheFile(const std::string& name);

// A field read as a number from low to high; false for anything else.
HS_EXPORT bool ParseKeptNumber(const std::string& text, int low, int high, int* value);

}  // namespace hs
