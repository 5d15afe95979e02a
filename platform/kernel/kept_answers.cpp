/*
 * Keeps computed answers in one text file and hands them back only while the state recorded beside
 * them still matches the present. A read finds the path, loads the whole text and parses it line
 * by line, giving up at the first line that does not hold. A write builds the same line shapes
 * from the present state. Both sides get that state from EnvironmentValue and PathState, so the
 * check is plain string equality, and changing either format makes files already written fail to
 * match.
 */
#include "platform/kernel/kept_answers.h"

#include <sys/stat.h>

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

bool ReadSmallFile(const std::string& path, std::string* text) {
    std::string why;
    std::unique_ptr<FILE, int (*)(FILE*)> f(OpenRegularStream(path, &why), std::fclose);
    if (!f) return false;
    char block[16384];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f.get())) > 0) {
        // Tested before appending, so exactly 1048576 bytes pass and one more is refused.
        if (text->size() + n > kMaxFileBytes) return false;
        text->append(block, n);
    }
    // fread gives 0 at the end and on an error alike; only ferror tells them apart.
    return !std::ferror(f.get());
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

std::string PathOf(const KeptFile& file) {
    const std::string folder = UserCacheFolder();
    return folder.empty() ? folder : folder + "/" + file.name;
}

}  // namespace

bool ReadKeptAnswers(const KeptFile& file, const std::string& version, std::span<const char* const> variables,
                     std::vector<KeptFields>* answers) {
    answers->clear();
    const std::string path = PathOf(file);
    std::string text;
    if (path.empty() || !ReadSmallFile(path, &text)) return false;
    if (ParseAnswers(text, file.header, version, variables, answers)) return true;
    // Answers read before the failing line are already in the vector.
    answers->clear();
    return false;
}

void WriteKeptAnswers(const KeptFile& file, const KeptStamp& stamp, const std::vector<KeptFields>& answers) {
    const std::string path = PathOf(file);
    if (path.empty()) return;
    std::string text = std::string(file.header) + "\n";
    text += "V\t" + Escaped(stamp.version) + "\n";
    for (const char* name : stamp.variables)
        text += "E\t" + Escaped(name) + "\t" + Escaped(EnvironmentValue(name)) + "\n";
    // The state holds only digits, dots and minus signs, so it needs no escaping.
    for (const std::string& p : stamp.paths) text += "P\t" + Escaped(p) + "\t" + PathState(p) + "\n";
    for (const KeptFields& answer : answers) {
        for (size_t i = 0; i < answer.size(); ++i) text += (i ? "\t" : "") + Escaped(answer[i]);
        text += "\n";
    }
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string folder = path.substr(0, slash);
        const size_t up = folder.rfind('/');
        // The parent comes first, since mkdir makes one level only: .cache, then homescreen.
        // Results are ignored because an existing folder is fine and a real failure makes the
        // write fail.
        if (up != std::string::npos && up > 0) ::mkdir(folder.substr(0, up).c_str(), 0700);
        ::mkdir(folder.c_str(), 0700);
    }
    std::string why;
    WriteWholeOutput(path, text.data(), text.size(), &why);  // a cache: not written is not kept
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
