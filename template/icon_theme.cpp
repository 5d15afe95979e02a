// The lookup of the freedesktop.org icon theme rules: for each theme (the
// current one, its parents in order, then hicolor) first a folder whose size
// matches, then the closest one; then the pixmap folders.
#include "template/icon_theme.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/kernel/file_stamp.h"
#include "platform/kernel/files.h"
#include "platform/shell/shell.h"

namespace {

// Themes name their parents; a loop or a long chain of them ends here.
constexpr int kMaxThemeDepth = 16;
const char* const kExtensions[] = {"png", "svg", "xpm"};
// Every icon looks in each folder a theme lists, once for each kind of file
// and base folder: the largest themes list a few hundred. Past this many the
// rest are not looked in (a folder listed twice counts once).
constexpr size_t kMaxThemeFolders = 1024;
const char* const kTooManyFolders = "lists more than 1024 icon folders; only the first 1024 are looked in";

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

std::vector<std::string> SplitList(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        std::string part = Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!part.empty()) parts.push_back(part);
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// A desktop-entry style file: [groups] of key=value lines.
using KeyFile = std::map<std::string, std::map<std::string, std::string>>;

// A real theme's index.theme is a few kilobytes (the largest themes' some
// 100 KiB) and a settings.ini less: a larger file is not read at all, and
// said once, rather than read and parsed for every icon.
constexpr long kMaxKeyFileBytes = 1L << 20;
const char* const kTooLarge = "larger than the 1 MiB an icon theme or settings file may have; not read";
// Parsed files kept by path: a desktop's themes and settings files are a
// handful, so this only bounds what a churning folder could add.
constexpr size_t kMaxKeptKeyFiles = 64;

std::atomic<size_t> g_keyFilesParsed{0};

// Read only when it is a regular file: a FIFO there would hold the paint
// for good (it is named once on stderr); a missing file has no keys.
KeyFile ReadKeyFile(const std::string& path) {
    KeyFile groups;
    const hs::OwnedStream in(hs::OpenContentStream(path));
    if (!in) return groups;
    struct stat st;
    if (fstat(fileno(in.Get()), &st) == 0 && st.st_size > kMaxKeyFileBytes) {
        hs::ReportFileOnce(path, kTooLarge);
        return groups;
    }
    ++g_keyFilesParsed;
    std::string line, group;
    long left = kMaxKeyFileBytes;  // a file that grows while it is read stops here
    for (;;) {
        line.clear();
        int c;
        while ((c = std::fgetc(in.Get())) != EOF) {
            if (--left < 0) {
                hs::ReportFileOnce(path, kTooLarge);
                return KeyFile();
            }
            if (c == '\n') break;
            line += char(c);
        }
        if (c == EOF && line.empty()) break;
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = Trim(line.substr(0, equals));
        // The first value of a key counts, as in GLib's key files.
        groups[group].emplace(key, Trim(line.substr(equals + 1)));
    }
    return groups;
}

// Every icon looks at the same few files: each is parsed once, and again
// only when its stamp says its content changed.
std::shared_ptr<const KeyFile> KeyFileAt(const std::string& path) {
    struct Kept {
        hs::FileStamp stamp;
        std::shared_ptr<const KeyFile> keys;
    };
    static std::mutex lock;
    static auto* kept = new std::map<std::string, Kept>;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::make_shared<const KeyFile>(ReadKeyFile(path));  // nothing, or a FIFO named
    const hs::FileStamp stamp = hs::StampOf(st);
    std::lock_guard<std::mutex> hold(lock);
    auto it = kept->find(path);
    if (it != kept->end() && it->second.stamp == stamp) return it->second.keys;
    if (kept->size() >= kMaxKeptKeyFiles) kept->clear();
    auto keys = std::make_shared<const KeyFile>(ReadKeyFile(path));
    (*kept)[path] = Kept{stamp, keys};
    return keys;
}

int IntValue(const std::map<std::string, std::string>& group, const char* key, int fallback) {
    auto it = group.find(key);
    if (it == group.end()) return fallback;
    char* end = nullptr;
    long value = std::strtol(it->second.c_str(), &end, 10);
    if (end == it->second.c_str() || value < 0 || value > 65535) return fallback;
    return int(value);
}

// The folders themes live in, in the order of the rules: $HOME/.icons, then
// each data folder's "icons".
std::vector<std::string> BaseFolders() {
    std::vector<std::string> folders;
    std::string home = Env("HOME");
    if (!home.empty()) folders.push_back(home + "/.icons");
    std::string dataHome = Env("XDG_DATA_HOME");
    if (dataHome.empty() && !home.empty()) dataHome = home + "/.local/share";
    if (!dataHome.empty()) folders.push_back(dataHome + "/icons");
    std::string dataDirs = Env("XDG_DATA_DIRS");
    if (dataDirs.empty()) dataDirs = "/usr/local/share:/usr/share";
    for (const std::string& dir : SplitList(dataDirs, ':')) folders.push_back(dir + "/icons");
    return folders;
}

// The theme GTK shows: gtk-icon-theme-name of the user's settings.ini (GTK 4,
// then 3), then of the system's (the configuration folders, then GTK's own
// /etc); empty when none names one.
std::string SettingsIniThemeName() {
    std::vector<std::string> configs;
    std::string configHome = Env("XDG_CONFIG_HOME");
    if (configHome.empty() && !Env("HOME").empty()) configHome = Env("HOME") + "/.config";
    if (!configHome.empty()) configs.push_back(configHome);
    std::string configDirs = Env("XDG_CONFIG_DIRS");
    if (configDirs.empty()) configDirs = "/etc/xdg";
    for (const std::string& dir : SplitList(configDirs, ':')) configs.push_back(dir);
    configs.push_back("/etc");
    for (const std::string& config : configs)
        for (const char* gtk : {"gtk-4.0", "gtk-3.0"}) {
            const std::shared_ptr<const KeyFile> settings = KeyFileAt(config + "/" + gtk + "/settings.ini");
            auto group = settings->find("Settings");
            if (group == settings->end()) continue;
            auto name = group->second.find("gtk-icon-theme-name");
            if (name != group->second.end()) {
                std::string theme = name->second;
                if (theme.size() >= 2 && theme.front() == '"' && theme.back() == '"')
                    theme = theme.substr(1, theme.size() - 2);
                if (!theme.empty()) return theme;
            }
        }
    return "";
}

// The desktop's own choice first (GNOME keeps it in its settings and writes
// no settings.ini), then settings.ini, then the desktop's default theme.
std::string CurrentThemeName() {
    const hs::DesktopIconTheme desktop = hs::DesktopIconThemeSetting();
    if (desktop.setByUser) return desktop.name;
    const std::string fromIni = SettingsIniThemeName();
    return fromIni.empty() ? desktop.name : fromIni;
}

struct ThemeFolder {
    std::string subdir;
    int size = 0;
    int scale = 1;
    enum Kind { Fixed, Scalable, Threshold } kind = Threshold;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;

    bool Matches(int want, int wantScale) const {
        if (scale != wantScale) return false;
        switch (kind) {
            case Fixed:
                return size == want;
            case Scalable:
                return minSize <= want && want <= maxSize;
            default:
                return size - threshold <= want && want <= size + threshold;
        }
    }

    long Distance(int want, int wantScale) const {
        const long asked = long(want) * wantScale;
        switch (kind) {
            case Fixed:
                return std::labs(long(size) * scale - asked);
            case Scalable:
                if (asked < long(minSize) * scale) return long(minSize) * scale - asked;
                if (asked > long(maxSize) * scale) return asked - long(maxSize) * scale;
                return 0;
            default:
                if (asked < long(size - threshold) * scale) return long(size - threshold) * scale - asked;
                if (asked > long(size + threshold) * scale) return asked - long(size + threshold) * scale;
                return 0;
        }
    }
};

struct Theme {
    bool found = false;
    std::vector<ThemeFolder> folders;
    std::vector<std::string> parents;
};

// The theme's index.theme: the first one found in the base folders.
Theme ReadTheme(const std::string& name, const std::vector<std::string>& bases) {
    Theme theme;
    for (const std::string& base : bases) {
        std::string index = base + "/" + name + "/index.theme";
        if (!IsFile(index)) continue;
        const std::shared_ptr<const KeyFile> keys = KeyFileAt(index);
        const KeyFile& file = *keys;
        static const std::map<std::string, std::string> kNoGroup;
        auto headGroup = file.find("Icon Theme");
        const auto& head = headGroup == file.end() ? kNoGroup : headGroup->second;
        std::vector<std::string> subdirs;
        std::set<std::string> listed;
        for (const char* key : {"Directories", "ScaledDirectories"}) {
            auto it = head.find(key);
            if (it == head.end()) continue;
            for (const std::string& subdir : SplitList(it->second, ','))
                if (listed.insert(subdir).second) subdirs.push_back(subdir);
        }
        if (subdirs.size() > kMaxThemeFolders) {
            hs::ReportFileOnce(index, kTooManyFolders);
            subdirs.resize(kMaxThemeFolders);
        }
        for (const std::string& subdir : subdirs) {
            auto group = file.find(subdir);
            if (group == file.end()) continue;
            ThemeFolder folder;
            folder.subdir = subdir;
            folder.size = IntValue(group->second, "Size", 0);
            if (folder.size == 0) continue;  // a folder without a size is not one of icons
            folder.scale = IntValue(group->second, "Scale", 1);
            auto type = group->second.find("Type");
            if (type != group->second.end() && type->second == "Fixed") folder.kind = ThemeFolder::Fixed;
            if (type != group->second.end() && type->second == "Scalable") folder.kind = ThemeFolder::Scalable;
            folder.minSize = IntValue(group->second, "MinSize", folder.size);
            folder.maxSize = IntValue(group->second, "MaxSize", folder.size);
            folder.threshold = IntValue(group->second, "Threshold", 2);
            theme.folders.push_back(folder);
        }
        auto inherits = head.find("Inherits");
        if (inherits != head.end()) theme.parents = SplitList(inherits->second, ',');
        theme.found = true;
        return theme;
    }
    return theme;
}

// The first file of the name in one folder of the theme, by extension order:
// a PNG is taken; an SVG or XPM before it is noted and passed over.
std::string FileIn(const std::string& folder, const std::string& name, IconThemeLookup& result) {
    for (const char* extension : kExtensions) {
        std::string path = folder + "/" + name + "." + extension;
        if (!IsFile(path)) continue;
        if (std::string(extension) == "png") return path;
        result.passedOver.push_back(path);
    }
    // Themes ship a symbolic icon drawn out as NAME-symbolic.symbolic.png
    // beside (or instead of) its SVG, as GTK reads them.
    static const std::string kSymbolic = "-symbolic";
    if (name.size() > kSymbolic.size() && name.compare(name.size() - kSymbolic.size(), kSymbolic.size(), kSymbolic) == 0) {
        std::string path = folder + "/" + name + ".symbolic.png";
        if (IsFile(path)) return path;
    }
    return "";
}

std::string LookupInTheme(const std::string& themeName, const Theme& theme, const std::string& name, int size,
                          const std::vector<std::string>& bases, IconThemeLookup& result) {
    for (const ThemeFolder& folder : theme.folders) {
        if (!folder.Matches(size, 1)) continue;
        for (const std::string& base : bases) {
            std::string found = FileIn(base + "/" + themeName + "/" + folder.subdir, name, result);
            if (!found.empty()) return found;
        }
    }
    std::string closest;
    long best = LONG_MAX;
    for (const ThemeFolder& folder : theme.folders) {
        const long distance = folder.Distance(size, 1);
        if (distance >= best) continue;
        for (const std::string& base : bases) {
            std::string found = FileIn(base + "/" + themeName + "/" + folder.subdir, name, result);
            if (!found.empty()) {
                closest = found;
                best = distance;
                break;
            }
        }
    }
    return closest;
}

std::string LookupWithParents(const std::string& themeName, const std::string& name, int size,
                              const std::vector<std::string>& bases, std::set<std::string>& visited, int depth,
                              IconThemeLookup& result) {
    if (depth > kMaxThemeDepth || !visited.insert(themeName).second) return "";
    Theme theme = ReadTheme(themeName, bases);
    if (!theme.found) return "";
    std::string found = LookupInTheme(themeName, theme, name, size, bases, result);
    if (!found.empty()) return found;
    for (const std::string& parent : theme.parents) {
        found = LookupWithParents(parent, name, size, bases, visited, depth + 1, result);
        if (!found.empty()) return found;
    }
    return "";
}

// Duplicates from a theme looked at twice (a folder listed in two themes) are
// named once.
void DropRepeats(std::vector<std::string>& paths) {
    std::set<std::string> seen;
    std::vector<std::string> kept;
    for (const std::string& path : paths)
        if (seen.insert(path).second) kept.push_back(path);
    paths.swap(kept);
}

}  // namespace

IconThemeLookup FindThemeIcon(const std::string& name, int size) {
    IconThemeLookup result;
    // A name is one path segment: nothing that climbs out of the themes.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return result;
    const std::vector<std::string> bases = BaseFolders();
    std::set<std::string> visited;
    const std::string current = CurrentThemeName();
    if (!current.empty()) result.path = LookupWithParents(current, name, size, bases, visited, 0, result);
    if (result.path.empty()) result.path = LookupWithParents("hicolor", name, size, bases, visited, 0, result);
    if (result.path.empty()) {
        // Icons outside any theme: the base folders and the pixmaps folder, without sizes.
        std::vector<std::string> plain = bases;
        plain.push_back("/usr/share/pixmaps");
        for (const std::string& folder : plain) {
            if (!IsDirectory(folder)) continue;
            result.path = FileIn(folder, name, result);
            if (!result.path.empty()) break;
        }
    }
    DropRepeats(result.passedOver);
    for (const std::string& path : result.passedOver)
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".svg") == 0) {
            result.svg = path;
            break;
        }
    return result;
}

size_t IconThemeFilesParsed() { return g_keyFilesParsed.load(); }
