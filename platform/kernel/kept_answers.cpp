#include "platform/kernel/kept_answers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

#include "platform/kernel/files.h"

namespace hs {
namespace {

constexpr size_t kMaxFileBytes = 1 << 20;

// The backslash is escaped too, so the two characters \t in a field become \\t and cannot be read
// back as a tab.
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
bool SplitFields(std::string_view line, KeptFields* fields) {
    // Starting with one empty field makes an empty line one field and "a" plus a tab two. It also
    // resets a vector the caller has moved from.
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

// The "=" keeps a variable set to nothing ("=") apart from an unset one ("-").
std::string EnvironmentValue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::string("=") + value : std::string("-");
}

// A path's identity and age, or "-" when there is nothing there.
std::string PathState(const std::string& path) {
    struct stat st;
    // A path absent when recorded and still absent compares equal, so the later appearance of a
    // file also ends the answers.
    if (::stat(path.c_str(), &st) != 0) return "-";
    return std::to_string(st.st_dev) + "." + std::to_string(st.st_ino) + "." + std::to_string(st.st_size) + "." +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "." +
           std::to_string(st.st_mode & S_IFMT);
}

// The cache folder, open, when it is the user's own and no one else may
// write in it: a folder of someone else's could hold a link planted under a
// kept file's name (written through, it would overwrite a file of the
// user's) or answers planted to be taken (a font file that hangs a render).
// Anything else keeps no answers, and says so once. The descriptor pins the
// folder checked: the files are reached through it, never through its path
// again.
class CacheFolder {
public:
    explicit CacheFolder(bool make) {
        const std::string folder = UserCacheFolder();
        if (folder.empty()) return;
        if (make) MakeFolders(folder);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;  // not there (yet): nothing kept, nothing to say
        struct stat st;
        const char* refused = nullptr;
        if (::fstat(fd, &st) != 0) refused = "cannot be looked at";
        else if (st.st_uid != ::geteuid()) refused = "owned by another user";
        else if (st.st_mode & (S_IWGRP | S_IWOTH)) refused = "writable by others";
        if (refused) {
            ::close(fd);
            ReportFileOnce(folder, std::string("the cache folder is ") + refused +
                                       ": fonts and date formats are not kept there");
            return;
        }
        m_fd = fd;
        m_prefix = "/proc/self/fd/" + std::to_string(fd) + "/";
    }
    ~CacheFolder() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CacheFolder(const CacheFolder&) = delete;
    CacheFolder& operator=(const CacheFolder&) = delete;

    bool Usable() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // A name in the folder as a path that resolves through the descriptor.
    std::string PathOf(const char* name) const { return m_prefix + name; }

private:
    // The folder and its parent, private when made here.
    static void MakeFolders(const std::string& folder) {
        const size_t up = folder.rfind('/');
        if (up != std::string::npos && up > 0) ::mkdir(folder.substr(0, up).c_str(), 0700);
        ::mkdir(folder.c_str(), 0700);
    }

    int m_fd = -1;
    std::string m_prefix;
};

// The kept file: a regular file of the folder itself, never a link's
// target, never a FIFO.
bool ReadSmallFile(const CacheFolder& folder, const char* name, std::string* text) {
    const int fd = ::openat(folder.Fd(), name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> f(::fdopen(fd, "rb"), std::fclose);
    if (!f) {
        ::close(fd);
        return false;
    }
    char block[16384];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f.get())) > 0) {
        if (text->size() + n > kMaxFileBytes) return false;
        text->append(block, n);
    }
    return !std::ferror(f.get());
}

// The file whole under its name, through a fresh temporary file renamed
// over it: a link standing under the name is replaced, never written
// through.
void WriteFileOfFolder(const CacheFolder& folder, const char* name, const std::string& text) {
    std::string temp, why;
    int slot = -1;
    const int fd = CreateTemporaryBeside(folder.PathOf(name), 0600, &temp, &slot, &why);
    if (fd < 0) return;
    bool ok = true;
    for (size_t at = 0; ok && at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) at += size_t(n);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), folder.PathOf(name).c_str()) != 0) ::unlink(temp.c_str());
    ForgetTemporaryFile(slot);
}

bool ParseAnswers(std::string_view text, std::string_view header, const std::string& version,
                  std::span<const char* const> variables, std::vector<KeptFields>* answers) {
    std::set<std::string> recorded;
    bool versionSeen = false;
    bool first = true;
    KeptFields f;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        if (nl == std::string_view::npos) return false;  // cut short
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl + 1);
        if (first) {
            if (line != header) return false;
            first = false;
            continue;
        }
        if (!SplitFields(line, &f)) return false;
        if (f[0] == "V") {
            if (f.size() != 2 || f[1] != version) return false;
            versionSeen = true;
        } else if (f[0] == "E") {
            // Every recorded variable must match, even one the caller did not ask for.
            if (f.size() != 3 || EnvironmentValue(f[1]) != f[2]) return false;
            recorded.insert(f[1]);
        } else if (f[0] == "P") {
            if (f.size() != 3 || PathState(f[1]) != f[2]) return false;
        } else {
            answers->push_back(std::move(f));
        }
    }
    // An empty text never clears `first`, so it fails here.
    if (first || !versionSeen) return false;
    // A variable the file does not mention might have changed unnoticed, so its absence refuses
    // the file.
    for (const char* name : variables)
        if (!recorded.count(name)) return false;
    return true;
}

}  // namespace

bool ReadKeptAnswers(const KeptFile& file, const std::string& version, std::span<const char* const> variables,
                     std::vector<KeptFields>* answers) {
    answers->clear();
    const CacheFolder folder(false);
    std::string text;
    if (!folder.Usable() || !ReadSmallFile(folder, file.name, &text)) return false;
    if (ParseAnswers(text, file.header, version, variables, answers)) return true;
    answers->clear();
    return false;
}

void WriteKeptAnswers(const KeptFile& file, const KeptStamp& stamp, const std::vector<KeptFields>& answers) {
    const CacheFolder folder(true);
    if (!folder.Usable()) return;
    std::string text = std::string(file.header) + "\n";
    text += "V\t" + Escaped(stamp.version) + "\n";
    for (const char* name : stamp.variables)
        text += "E\t" + Escaped(name) + "\t" + Escaped(EnvironmentValue(name)) + "\n";
    for (const std::string& p : stamp.paths) text += "P\t" + Escaped(p) + "\t" + PathState(p) + "\n";
    for (const KeptFields& answer : answers) {
        for (size_t i = 0; i < answer.size(); ++i) text += (i ? "\t" : "") + Escaped(answer[i]);
        text += "\n";
    }
    WriteFileOfFolder(folder, file.name, text);  // a cache: not written is not kept
}

std::string KeepCacheFile(const std::string& name, const std::string& bytes) {
    const CacheFolder folder(true);
    if (!folder.Usable() || name.empty() || name.find('/') != std::string::npos) return {};
    WriteFileOfFolder(folder, name.c_str(), bytes);
    return FindCacheFile(name);
}

std::string FindCacheFile(const std::string& name) {
    const CacheFolder folder(false);
    if (!folder.Usable() || name.empty() || name.find('/') != std::string::npos) return {};
    struct stat st;
    if (::fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return {};
    return UserCacheFolder() + "/" + name;
}

bool ParseKeptNumber(const std::string& text, int low, int high, int* value) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be the number: "12x", " 12", "+12" and an overflow all fail, leaving
    // *value untouched.
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
    *value = v;
    return true;
}

}  // namespace hs
