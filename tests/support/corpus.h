// Pictures written by other programs, read from the shared corpora next to the
// source tree; tests that need them skip when they are absent.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace corpus {

// Next to the project's checkout; a worktree one level further down finds them one level up.
inline std::string Dir(const std::string& sub) {
    for (const char* up : {"/../shared/corpora/", "/../../shared/corpora/"}) {
        std::string dir = std::string(HS_SOURCE_DIR) + up + sub;
        if (std::filesystem::is_directory(dir)) return dir;
    }
    return std::string(HS_SOURCE_DIR) + "/../shared/corpora/" + sub;
}

inline std::vector<std::string> Files(const std::string& sub, const std::string& ext) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Dir(sub), ec))
        if (e.path().extension() == ext) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace corpus
