// Test isolation: every test process gets its own registry file, data folder
// and configuration folder under a fresh temporary directory, set before any
// test runs, so tests never touch the user's files and may run in parallel.
#pragma once

#include <string>

namespace hs_test {
// The process's private temporary directory (created at start-up).
const std::string& ProcessTempDir();
// A new empty directory inside it.
std::string MakeTempDir(const std::string& name);
// Writes a file (parents created) and returns its path.
std::string WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
}  // namespace hs_test
