#include "platform/gdi/internal/font_matches.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "platform/kernel/files.h"
#include "platform/kernel/kept_answers.h"

namespace hs::gdi {
namespace {

constexpr KeptFile kFile = {"font-matches", "homescreen font matches 1"};

// What fontconfig reads from the environment: its own settings, the
// language it matches for, and the folders its configuration names.
constexpr const char* kEnvironment[] = {
    "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FC_LANG",         "LC_ALL",        "LC_CTYPE",
    "LANG",            "LANGUAGE",        "HOME",               "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
};

struct StrListDeleter {
    void operator()(FcStrList* l) const { FcStrListDone(l); }
};
using StrListPtr = std::unique_ptr<FcStrList, StrListDeleter>;

// ---- What the answers depend on. --------------------------------------------

void AddAll(FcStrList* list, std::set<std::string>* paths, bool withParents) {
    // Takes ownership before the null check so that each return frees the list; unique_ptr skips
    // its deleter for null. The strings belong to the list, hence the copy into `path`.
    StrListPtr owned(list);
    if (!list) return;
    while (FcChar8* s = FcStrListNext(list)) {
        std::string path = reinterpret_cast<const char*>(s);
        if (path.empty()) continue;
        if (withParents) {
            // "/etc/fonts/fonts.conf" adds "/etc/fonts" as well as itself; "/fonts.conf" adds only
            // itself, as its slash is at position 0.
            const size_t slash = path.rfind('/');
            if (slash != std::string::npos && slash > 0) paths->insert(path.substr(0, slash));
        }
        paths->insert(std::move(path));
    }
}

// The files and folders of fontconfig's running configuration, and the
// user's configuration files that it would read if they were made.
std::set<std::string> ConfigurationPaths() {
    // A set, because the same path can come from fontconfig and from the user's folders below; it
    // is stamped once, in sorted order.
    std::set<std::string> paths;
    FcConfig* config = FcConfigGetCurrent();
    if (!config) return paths;
    AddAll(FcConfigGetConfigFiles(config), &paths, true);
    AddAll(FcConfigGetConfigDirs(config), &paths, false);
    AddAll(FcConfigGetFontDirs(config), &paths, false);
    if (std::string xdg = UserBaseFolder("XDG_CONFIG_HOME", ".config"); !xdg.empty()) {
        paths.insert(xdg + "/fontconfig");
        paths.insert(xdg + "/fontconfig/fonts.conf");
        paths.insert(xdg + "/fontconfig/conf.d");
    }
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        paths.insert(std::string(home) + "/.fonts.conf");
        paths.insert(std::string(home) + "/.fonts.conf.d");
    }
    return paths;
}

// ---- Asking fontconfig. -------------------------------------------------

bool AskFontconfig(const std::string& family, int weight, bool italic, FontMatch* out) {
    // Runs once, on the first request that no kept answer serves, so a process served wholly from
    // the file never gets here. A failed start is remembered too and fails each later request.
    static const bool initialised = FcInit() == FcTrue;
    if (!initialised) return false;
    PatternPtr match = MatchScalable(family.c_str(), weight, italic, nullptr);
    if (!match) return false;
    FcChar8* file = nullptr;
    // `out` is untouched until a file name is found. The strings belong to `match`, so they are
    // copied before it goes out of scope.
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file || !*file) return false;
    out->file = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &out->index) != FcResultMatch) out->index = 0;
    if (FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &out->fcWeight) != FcResultMatch) out->fcWeight = FC_WEIGHT_REGULAR;
    if (FcPatternGetInteger(match.get(), FC_SLANT, 0, &out->fcSlant) != FcResultMatch) out->fcSlant = FC_SLANT_ROMAN;
    out->families.clear();
    FcChar8* name = nullptr;
    // A pattern can hold several values under one key; the index runs until fontconfig reports no
    // further one.
    for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &name) == FcResultMatch; ++i)
        out->families.push_back(reinterpret_cast<const char*>(name));
    return true;
}

// ---- The kept answers. ----------------------------------------------------

using Request = FontRequest;

class KeptMatches {
public:
    bool Find(const Request& request, FontMatch* out) {
        Load();
        auto it = m_kept.find(request);
        if (it == m_kept.end()) return false;
        *out = it->second;
        return true;
    }

    void Keep(const Request& request, const FontMatch& match) {
        Load();
        if (m_kept.size() >= kMaxKeptFontMatches) return;
        m_kept[request] = match;
        Save();
    }

    // Forgets every kept answer, on disk too: those asked from now on are
    // fontconfig's own again.
    void Drop() {
        // Marks the file as read even if it never was, so that a later Find cannot bring the
        // dropped answers back.
        m_loaded = true;
        m_kept.clear();
        Save();
    }

private:
    // Reads the file once; what it holds counts only while everything it
    // depends on is as it was.
    void Load() {
        if (m_loaded) return;
        m_loaded = true;
        std::vector<KeptFields> answers;
        if (!ReadKeptAnswers(kFile, std::to_string(FcGetVersion()), kEnvironment, &answers))
            return;
        ParseKeptFontMatches(answers, &m_kept);
    }

    // The whole file anew, stamped with fontconfig's running configuration
    // (the answers were just asked of it). A failure leaves nothing kept on
    // disk that is wrong: the old file stays only if its stamp still holds.
    void Save() const {
        KeptStamp stamp;
        stamp.version = std::to_string(FcGetVersion());
        stamp.variables = kEnvironment;
        const std::set<std::string> paths = ConfigurationPaths();
        stamp.paths.assign(paths.begin(), paths.end());
        std::vector<KeptFields> answers;
        for (const auto& [request, m] : m_kept) {
            const auto& [family, weight, italic] = request;
            KeptFields f = {"M", family, std::to_string(weight), italic ? "1" : "0", m.file,
                            std::to_string(m.index), std::to_string(m.fcWeight), std::to_string(m.fcSlant)};
            f.insert(f.end(), m.families.begin(), m.families.end());
            answers.push_back(std::move(f));
        }
        WriteKeptAnswers(kFile, stamp, answers);
    }

    bool m_loaded = false;
    FontMatches m_kept;
};

KeptMatches& Kept() {
    static KeptMatches* kept = new KeptMatches;  // never destroyed: fonts may be made during exit
    return *kept;
}

}  // namespace

PatternPtr MatchScalable(const char* family, int weight, bool italic, FcCharSet* wanted) {
    PatternPtr pattern(FcPatternCreate());
    if (!pattern) return nullptr;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    if (wanted) FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted);
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    return PatternPtr(FcFontMatch(nullptr, pattern.get(), &result));
}

// The key is the exact request, so "Arial" and "arial" are kept separately. The weight must be 1
// to 1000, since ParseMatch rejects a file holding any other.
bool MatchFont(const std::string& family, int weight, bool italic, FontMatch* out, bool* fromCache) {
    const Request request(family, weight, italic);
    // Set before the lookup so the caller reads a defined value on failure as well.
    if (fromCache) *fromCache = false;
    if (Kept().Find(request, out)) {
        if (fromCache) *fromCache = true;
        return true;
    }
    // A failed match is not kept, so the same request asks fontconfig again next time.
    if (!AskFontconfig(family, weight, italic, out)) return false;
    Kept().Keep(request, *out);
    return true;
}

void DropKeptFontMatches() { Kept().Drop(); }

}  // namespace hs::gdi
