#include "platform/gdi/font_matches.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "platform/kernel/files.h"

namespace hs::gdi {
namespace {

constexpr char kHeader[] = "homescreen font matches 1";
constexpr size_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxKept = 4096;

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

// ---- The file's lines: tab-separated fields, \\ \t \n escaped. -------------

std::string Escaped(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (char c : field) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// False when an escape is not one of ours.
bool SplitFields(std::string_view line, std::vector<std::string>* fields) {
    fields->assign(1, std::string());
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\t') {
            fields->emplace_back();
        } else if (c == '\\') {
            if (++i == line.size()) return false;
            const char e = line[i];
            if (e == '\\') fields->back() += '\\';
            else if (e == 't') fields->back() += '\t';
            else if (e == 'n') fields->back() += '\n';
            else return false;
        } else {
            fields->back() += c;
        }
    }
    return true;
}

bool ParseInt(const std::string& text, int low, int high, int* value) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
    *value = v;
    return true;
}

// ---- What the answers depend on. --------------------------------------------

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string("=") + value : std::string("-");
}

// A path's identity and age, or "-" when there is nothing there.
std::string PathState(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return "-";
    return std::to_string(st.st_dev) + "." + std::to_string(st.st_ino) + "." + std::to_string(st.st_size) + "." +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "." +
           std::to_string(st.st_mode & S_IFMT);
}

void AddAll(FcStrList* list, std::set<std::string>* paths, bool withParents) {
    StrListPtr owned(list);
    if (!list) return;
    while (FcChar8* s = FcStrListNext(list)) {
        std::string path = reinterpret_cast<const char*>(s);
        if (path.empty()) continue;
        if (withParents) {
            const size_t slash = path.rfind('/');
            if (slash != std::string::npos && slash > 0) paths->insert(path.substr(0, slash));
        }
        paths->insert(std::move(path));
    }
}

// The files and folders of fontconfig's running configuration, and the
// user's configuration files that it would read if they were made.
std::set<std::string> ConfigurationPaths() {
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
    static const bool initialised = FcInit() == FcTrue;
    if (!initialised) return false;
    PatternPtr match = MatchScalable(family.c_str(), weight, italic, nullptr);
    if (!match) return false;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file || !*file) return false;
    out->file = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &out->index) != FcResultMatch) out->index = 0;
    if (FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &out->fcWeight) != FcResultMatch) out->fcWeight = FC_WEIGHT_REGULAR;
    if (FcPatternGetInteger(match.get(), FC_SLANT, 0, &out->fcSlant) != FcResultMatch) out->fcSlant = FC_SLANT_ROMAN;
    out->families.clear();
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &name) == FcResultMatch; ++i)
        out->families.push_back(reinterpret_cast<const char*>(name));
    return true;
}

// ---- The kept answers. ----------------------------------------------------

using Request = std::tuple<std::string, int, bool>;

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
        if (m_kept.size() >= kMaxKept) return;
        m_kept[request] = match;
        Save();
    }

    // Forgets every kept answer, on disk too: those asked from now on are
    // fontconfig's own again.
    void Drop() {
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
        const std::string path = FontMatchCachePath();
        if (path.empty()) return;
        std::string text;
        if (!ReadSmallFile(path, &text)) return;
        std::map<Request, FontMatch> kept;
        if (Parse(text, &kept)) m_kept = std::move(kept);
    }

    static bool ReadSmallFile(const std::string& path, std::string* text) {
        std::string why;
        std::unique_ptr<FILE, int (*)(FILE*)> f(OpenRegularStream(path, &why), std::fclose);
        if (!f) return false;
        char block[16384];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f.get())) > 0) {
            if (text->size() + n > kMaxFileBytes) return false;
            text->append(block, n);
        }
        return !std::ferror(f.get());
    }

    static bool Parse(std::string_view text, std::map<Request, FontMatch>* kept) {
        std::set<std::string> environment;
        bool versionSeen = false;
        std::vector<std::string> f;
        bool first = true;
        while (!text.empty()) {
            const size_t nl = text.find('\n');
            if (nl == std::string_view::npos) return false;  // cut short
            std::string_view line = text.substr(0, nl);
            text.remove_prefix(nl + 1);
            if (first) {
                if (line != kHeader) return false;
                first = false;
                continue;
            }
            if (!SplitFields(line, &f)) return false;
            int value = 0;
            if (f[0] == "V" && f.size() == 2) {
                if (!ParseInt(f[1], 0, INT32_MAX, &value) || value != FcGetVersion()) return false;
                versionSeen = true;
            } else if (f[0] == "E" && f.size() == 3) {
                if (EnvironmentValue(f[1].c_str()) != f[2]) return false;
                environment.insert(f[1]);
            } else if (f[0] == "P" && f.size() == 3) {
                if (PathState(f[1]) != f[2]) return false;
            } else if (f[0] == "M" && f.size() >= 8) {
                FontMatch m;
                int weight = 0, italic = 0;
                if (!ParseInt(f[2], 1, 1000, &weight) || !ParseInt(f[3], 0, 1, &italic) || f[4].empty() ||
                    f[4][0] != '/' || !ParseInt(f[5], 0, 0xFFFF, &m.index) || !ParseInt(f[6], 0, 1000, &m.fcWeight) ||
                    !ParseInt(f[7], 0, 1000, &m.fcSlant) || kept->size() >= kMaxKept)
                    return false;
                m.file = f[4];
                m.families.assign(f.begin() + 8, f.end());
                (*kept)[Request(f[1], weight, italic != 0)] = std::move(m);
            } else {
                return false;
            }
        }
        if (first || !versionSeen) return false;
        for (const char* name : kEnvironment)
            if (!environment.count(name)) return false;
        return true;
    }

    // The whole file anew, stamped with fontconfig's running configuration
    // (the answers were just asked of it). A failure leaves nothing kept on
    // disk that is wrong: the old file stays only if its stamp still holds.
    void Save() const {
        const std::string path = FontMatchCachePath();
        if (path.empty()) return;
        std::string text = std::string(kHeader) + "\n";
        text += "V\t" + std::to_string(FcGetVersion()) + "\n";
        for (const char* name : kEnvironment) text += "E\t" + Escaped(name) + "\t" + Escaped(EnvironmentValue(name)) + "\n";
        for (const std::string& p : ConfigurationPaths()) text += "P\t" + Escaped(p) + "\t" + PathState(p) + "\n";
        for (const auto& [request, m] : m_kept) {
            const auto& [family, weight, italic] = request;
            text += "M\t" + Escaped(family) + "\t" + std::to_string(weight) + "\t" + (italic ? "1" : "0") + "\t" +
                    Escaped(m.file) + "\t" + std::to_string(m.index) + "\t" + std::to_string(m.fcWeight) + "\t" +
                    std::to_string(m.fcSlant);
            for (const std::string& name : m.families) text += "\t" + Escaped(name);
            text += "\n";
        }
        const size_t slash = path.rfind('/');
        const std::string folder = path.substr(0, slash);
        const std::string parent = folder.substr(0, folder.rfind('/'));
        ::mkdir(parent.c_str(), 0700);
        ::mkdir(folder.c_str(), 0700);
        std::string why;
        WriteWholeOutput(path, text.data(), text.size(), &why);  // a cache: not written is not kept
    }

    bool m_loaded = false;
    std::map<Request, FontMatch> m_kept;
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

std::string FontMatchCachePath() {
    const std::string folder = UserCacheFolder();
    return folder.empty() ? folder : folder + "/font-matches";
}

bool MatchFont(const std::string& family, int weight, bool italic, FontMatch* out, bool* fromCache) {
    const Request request(family, weight, italic);
    if (fromCache) *fromCache = false;
    if (Kept().Find(request, out)) {
        if (fromCache) *fromCache = true;
        return true;
    }
    if (!AskFontconfig(family, weight, italic, out)) return false;
    Kept().Keep(request, *out);
    return true;
}

void DropKeptFontMatches() { Kept().Drop(); }

}  // namespace hs::gdi
