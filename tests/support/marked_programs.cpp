/*
 * Swaps the process's PATH for the object's lifetime, so that programs launched meanwhile come
 * from its folder, and reads their marks back from disk.
 */
#include "tests/support/marked_programs.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/test_env.h"

namespace hs_test {

MarkedPrograms::MarkedPrograms(bool keepSystemPath) : m_bin(MakeTempDir("bin")), m_marks(MakeTempDir("marks")) {
    const char* path = getenv("PATH");
    // Copied before setenv, which may invalidate getenv's pointer; an unset PATH is put back as an
    // empty one.
    m_savedPath = path ? path : "";
    setenv("PATH", (keepSystemPath ? m_bin + ":" + m_savedPath : m_bin).c_str(), 1);
    setenv("HS_MARK_DIR", m_marks.c_str(), 1);
}

MarkedPrograms::~MarkedPrograms() { setenv("PATH", m_savedPath.c_str(), 1); }

std::vector<std::string> MarkedPrograms::Marks() const {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(m_marks)) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting gives tests a stable list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string MarkedPrograms::Mark(const std::string& program) const {
    return ReadFile(m_marks + "/" + program + ".mark");
}

}  // namespace hs_test
