#include "tests/support/test_env.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace hs_test {
namespace {

std::string CreateProcessTempDir() {
    std::string pattern = (fs::temp_directory_path() / "hstest-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (!made) abort();
    std::string dir = made;
    fs::create_directories(dir + "/config");
    // The default task store is there, empty: the host notes a missing one.
    fs::create_directories(dir + "/data/homescreen/tasks");
    setenv("HOMESCREEN_REGISTRY", (dir + "/registry").c_str(), 1);
    setenv("HOMESCREEN_DATA", (dir + "/data/homescreen").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);  // the program log
    setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);  // the kept font matches
    // Pictures installed on the machine must not stand in for the tests' own.
    setenv("XDG_DATA_DIRS", (dir + "/data-dirs").c_str(), 1);
    // Nor the machine's battery for a test's: a system bus of its own, where
    // a test wants one, is the only one there is.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir + "/no-system-bus").c_str(), 1);
    unsetenv("HOMESCREEN_TRACE");
    unsetenv("HOMESCREEN_TASKS");
    return dir;
}

pid_t g_owner = 0;

// Removes the directory when the test program ends normally (not in a forked
// child that exits).
void RemoveProcessTempDir() {
    if (getpid() != g_owner) return;
    std::error_code ignored;
    fs::remove_all(ProcessTempDir(), ignored);
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer starts a thread of its own when the program first starts
// one; starting one here lets tests that count the process's threads see the
// sanitizer's in both counts.
const bool kSanitizerThreadStarted = [] {
    std::thread([] {}).join();
    return true;
}();
#endif

const bool kRegistered = [] {
    g_owner = getpid();
    ProcessTempDir();
    atexit(RemoveProcessTempDir);
    return true;
}();

}  // namespace

const std::string& ProcessTempDir() {
    static const std::string dir = CreateProcessTempDir();
    return dir;
}

std::string MakeTempDir(const std::string& name) {
    static std::atomic<int> counter{0};
    std::string dir = ProcessTempDir() + "/" + name + "-" + std::to_string(counter++);
    fs::create_directories(dir);
    return dir;
}

std::string WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace hs_test
