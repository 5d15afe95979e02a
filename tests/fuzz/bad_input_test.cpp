// Broken input end to end: damaged pictures through the image tool, and
// damaged layouts, task stores and registry files through the host's
// render. Each run must end by itself (no signal, no hang) with success, or
// with a failure status and a message on stderr; a render that succeeds
// leaves its picture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_env.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;  // -1 when it did not exit by itself
    int signal = 0;
    bool timedOut = false;
    std::string err;
};

// Runs HS_BIN_DIR/program with the arguments (stdout discarded, stderr kept),
// killing it after `boundMs` so that a hang fails the test instead of it.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args, int boundMs = 30000) {
    // The libraries' own process-long allocations are not the programs' leaks
    // (the test run sets this too).
    setenv("LSAN_OPTIONS", "suppressions=" HS_SOURCE_DIR "/scripts/lsan.supp", 0);
    static int serial = 0;
    std::string errPath = hs_test::ProcessTempDir() + "/stderr-" + std::to_string(serial++);
    std::string path = std::string(HS_BIN_DIR) + "/" + program;
    std::vector<char*> argv = {path.data()};
    std::vector<std::string> copies(args);
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Outcome outcome;
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        ADD_FAILURE() << "cannot start " << path;
        return outcome;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            outcome.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    outcome.err = hs_test::ReadFile(errPath);
    return outcome;
}

// The sanitizers report with status 1 too: a report is a fault, not a message.
void ExpectCleanEnd(const Outcome& o, const std::string& what) {
    EXPECT_FALSE(o.timedOut) << what << ": did not end";
    EXPECT_EQ(o.signal, 0) << what << ": ended by signal " << o.signal;
    EXPECT_TRUE(o.exitCode == 0 || (o.exitCode > 0 && !o.err.empty())) << what << ": status " << o.exitCode;
    EXPECT_EQ(o.err.find("Sanitizer"), std::string::npos) << what << ":\n" << o.err;
    EXPECT_EQ(o.err.find("runtime error"), std::string::npos) << what << ":\n" << o.err;
}

// Damage done to a sound file: each keeps the name, so the type stays.
struct Damage {
    const char* name;
    std::string (*apply)(std::string bytes);
};

const Damage kDamages[] = {
    {"empty", [](std::string) { return std::string(); }},
    {"header only", [](std::string b) { return b.substr(0, std::min<size_t>(b.size(), 14)); }},
    {"half", [](std::string b) { return b.substr(0, b.size() / 2); }},
    {"all but the last byte", [](std::string b) { return b.substr(0, b.empty() ? 0 : b.size() - 1); }},
    {"sizes and offsets maxed",
     [](std::string b) {
         // Bytes 4 to 23 hold the dimensions, counts and offsets of every
         // format here: all ones is the largest value each can say.
         for (size_t i = 4; i < std::min<size_t>(b.size(), 24); ++i) b[i] = '\xFF';
         return b;
     }},
    {"every seventh byte flipped",
     [](std::string b) {
         for (size_t i = 6; i < b.size(); i += 7) b[i] = char(~b[i]);
         return b;
     }},
};

TEST(BadInputEndToEnd, DamagedPicturesThroughTheImageTool) {
    const std::string dir = hs_test::MakeTempDir("pictures");
    int runs = 0;
    for (const char* folder : {"gif", "ico", "bmp", "jpeg", "pe_icon", "shortcut"}) {
        for (const auto& entry : fs::directory_iterator(std::string(HS_SOURCE_DIR "/fuzz/corpus/") + folder)) {
            const std::string sound = hs_test::ReadFile(entry.path().string());
            for (const Damage& damage : kDamages) {
                const std::string file =
                    hs_test::WriteFile(dir + "/" + std::to_string(runs) + entry.path().filename().string(),
                                       damage.apply(sound));
                const std::string what = entry.path().filename().string() + ", " + damage.name;
                ExpectCleanEnd(RunProgram("pximage", {"info", file}), "info " + what);
                ExpectCleanEnd(RunProgram("pximage", {"convert", file, dir + "/out.png"}), "convert " + what);
                ++runs;
            }
        }
    }
    EXPECT_GT(runs, 100);
}

class BadInputHost : public ::testing::Test {
protected:
    void SetUp() override {
        Outcome registered = RunProgram("homescreen", {"register", HS_BIN_DIR "/pennant.so", HS_BIN_DIR "/gnomon.so"});
        ASSERT_EQ(registered.exitCode, 0) << registered.err;
        dir = hs_test::MakeTempDir("host");
    }
    // Renders the layout text with the store file and checks the outcome;
    // a success must leave the picture.
    void Render(const std::string& what, const std::string& layout, const std::string& store) {
        const std::string layoutFile = hs_test::WriteFile(dir + "/layout.xml", layout);
        const std::string storeFile = hs_test::WriteFile(dir + "/tasks.ics", store);
        const std::string out = dir + "/out.png";
        fs::remove(out);
        Outcome o = RunProgram("homescreen", {"render", layoutFile, "-o", out, "--now", "2026-12-22T09:41", "--tasks",
                                        storeFile});
        ExpectCleanEnd(o, what);
        if (o.exitCode == 0) {
            EXPECT_TRUE(fs::exists(out)) << what;
        } else {
            EXPECT_FALSE(fs::exists(out)) << what << ": a failed render left a picture";
        }
    }
    std::string dir;
};

const char kSoundStore[] = "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:a\r\nDUE;VALUE=DATE:20261222\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";

TEST_F(BadInputHost, DamagedLayoutsAndSettings) {
    const std::string sound = hs_test::ReadFile(HS_SOURCE_DIR "/examples/home.xml");
    for (const Damage& damage : kDamages) Render(std::string("example layout, ") + damage.name, damage.apply(sound), kSoundStore);
    for (const char* folder : {"template", "clock_xml"}) {
        for (const auto& entry : fs::directory_iterator(std::string(HS_SOURCE_DIR "/fuzz/corpus/") + folder)) {
            std::string layout = hs_test::ReadFile(entry.path().string());
            // The fuzz seeds name no module when they speak for one plug-in.
            if (layout.find("clsid=") == std::string::npos) continue;
            Render(entry.path().filename().string(), layout, kSoundStore);
            Render(entry.path().filename().string() + ", half", layout.substr(0, layout.size() / 2), kSoundStore);
        }
    }
}

TEST_F(BadInputHost, DamagedTaskStores) {
    const std::string layout = hs_test::ReadFile(HS_SOURCE_DIR "/examples/home.xml");
    for (const auto& entry : fs::directory_iterator(HS_SOURCE_DIR "/fuzz/corpus/task_store")) {
        const std::string sound = hs_test::ReadFile(entry.path().string());
        for (const Damage& damage : kDamages) {
            Render(entry.path().filename().string() + ", " + damage.name, layout, damage.apply(sound));
        }
    }
}

TEST_F(BadInputHost, DamagedRegistryFile) {
    // Registered first, then the file damaged: the host must say so and stop,
    // and the file must be left as it was for its owner to repair.
    const std::string layout = hs_test::ReadFile(HS_SOURCE_DIR "/examples/home.xml");
    const char* registry = getenv("HOMESCREEN_REGISTRY");
    ASSERT_NE(registry, nullptr);
    const std::string sound = hs_test::ReadFile(registry);
    for (const Damage& damage : kDamages) {
        const std::string damaged = damage.apply(sound);
        hs_test::WriteFile(registry, damaged);
        Render(std::string("registry, ") + damage.name, layout, kSoundStore);
        EXPECT_EQ(hs_test::ReadFile(registry), damaged) << damage.name;
    }
    hs_test::WriteFile(registry, sound);
}

}  // namespace
