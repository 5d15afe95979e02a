// Programs a test lets a launch find: a temporary folder put on PATH, and a
// mark folder ($HS_MARK_DIR) where each program run leaves <name>.mark.
#pragma once

#include <string>
#include <vector>

namespace hs_test {

class MarkedPrograms {
public:
    // With `keepSystemPath` the folder goes before the PATH the test had;
    // without it, it is the whole PATH, so nothing else can be found.
    explicit MarkedPrograms(bool keepSystemPath);
    ~MarkedPrograms();  // puts the PATH back
    MarkedPrograms(const MarkedPrograms&) = delete;
    MarkedPrograms& operator=(const MarkedPrograms&) = delete;

    const std::string& Bin() const { return m_bin; }
    const std::string& MarkDir() const { return m_marks; }
    // The names of the marks left so far, sorted.
    std::vector<std::string> Marks() const;
    // What the program named `program` wrote into its mark.
    std::string Mark(const std::string& program) const;

private:
    std::string m_bin, m_marks, m_savedPath;
};

}  // namespace hs_test
