// fontconfig's matches of font requests, kept between processes.
//
// Starting fontconfig (parsing its configuration and mapping its caches) is
// most of what a short-lived process spends on fonts, and every run asks
// the same few questions. The answers are kept in
// $XDG_CACHE_HOME/homescreen/font-matches (~/.cache when unset) together
// with what they depend on: the configuration files fontconfig read and the
// folders holding them, the font folders, the user's configuration files
// that could appear, the environment fontconfig reads and its version. A
// kept answer is used only while all of that is as it was; anything else
// sends every request to fontconfig again and the file is written anew.
//
// Not thread-safe: the caller serialises (the fonts' library lock).
#pragma once

#include <fontconfig/fontconfig.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/kernel/kept_answers.h"

namespace hs::gdi {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// fontconfig's best scalable font for the family, weight (1 to 1000) and
// slant, and, when `wanted` is given, for those characters; null when there
// is none. Always asks fontconfig.
PatternPtr MatchScalable(const char* family, int weight, bool italic, FcCharSet* wanted);

struct FontMatch {
    std::string file;
    int index = 0;      // face index within the file
    int fcWeight = 80;  // fontconfig's weight and slant of the face (regular, roman)
    int fcSlant = 0;
    std::vector<std::string> families;  // the face's family names, its own first
};

// fontconfig's best scalable face for the family, weight (1 to 1000) and
// slant; false when there is none. *fromCache says whether the answer was a
// kept one.
bool MatchFont(const std::string& family, int weight, bool italic, FontMatch* out, bool* fromCache = nullptr);

// A request as it is kept: the family, the weight and whether italic.
using FontRequest = std::tuple<std::string, int, bool>;
using FontMatches = std::map<FontRequest, FontMatch>;

// Far more requests than a process makes: past this, a file is not one of ours.
inline constexpr size_t kMaxKeptFontMatches = 4096;

// The kept file's answer lines as matches; false, with *matches unchanged,
// when one of them is not a match as this process writes them (a damaged or
// planted file: then none counts).
bool ParseKeptFontMatches(const std::vector<KeptFields>& answers, FontMatches* matches);

// A kept answer turned out wrong (its file no longer opens): the kept
// answers are dropped, and every request goes to fontconfig from now on.
void DropKeptFontMatches();

}  // namespace hs::gdi
