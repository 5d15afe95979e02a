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

#include <algorithm>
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
        Outcome registered = RunProgram(
            "homescreen", {"register", HS_BIN_DIR "/pennant.so", HS_BIN_DIR "/gnomon.so", HS_BIN_DIR "/power.so"});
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
    // Cut between two lines, the file still parses line by line: its
    // closing line is what tells it is not whole.
    for (size_t at = sound.find('\n'); at + 1 < sound.size(); at = sound.find('\n', at + 1)) {
        const std::string cut = sound.substr(0, at + 1);
        hs_test::WriteFile(registry, cut);
        Outcome o = RunProgram("homescreen", {"register", HS_BIN_DIR "/gnomon.so"});
        ExpectCleanEnd(o, "registry cut at " + std::to_string(at + 1));
        EXPECT_EQ(o.exitCode, 1) << "cut at " << at + 1;
        EXPECT_NE(o.err.find(std::string(registry) + " is damaged"), std::string::npos) << o.err;
        EXPECT_EQ(hs_test::ReadFile(registry), cut) << "never rewritten while damaged";
    }
    hs_test::WriteFile(registry, sound);
}

// A FIFO (or a folder) where the host or a plug-in reads content: the open
// must not wait for a writer that never comes, and the run ends with one
// line naming the path and what it is.
TEST_F(BadInputHost, InputsThatAreNoRegularFiles) {
    // Named as a picture: the image library goes by the name's ending.
    const std::string fifo = dir + "/fifo.gif";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string store = hs_test::WriteFile(dir + "/tasks.ics", kSoundStore);
    auto layoutWith = [&](const std::string& tasksBand, const std::string& clockBand) {
        return std::string("<home><scheme><color name='COLOR_HOMETEXT' value='#000000'/></scheme><default/>") +
               "<plugin clsid='{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}' height='30'>" + tasksBand + "</plugin>" +
               "<plugin clsid='{C3F09B14-6E52-4D87-A2B6-7019E4D5C8F2}' height='50'>" + clockBand + "</plugin></home>";
    };
    struct Case {
        const char* what;
        std::string layout;    // the layout file's text; empty: the layout is the FIFO
        std::string registry;  // HOMESCREEN_REGISTRY for the run; empty: the test's own
        std::string said;      // in stderr
    };
    const std::string clock = "<clock mode='24'/>";
    const std::vector<Case> cases = {
        {"icon", layoutWith("<label><icon filename='" + fifo + "'/></label>", clock), "",
         fifo + ": a FIFO, not a regular file"},
        {"bgimage", layoutWith("<background bgimage='" + fifo + "'/>", clock), "", fifo + ": a FIFO, not a regular file"},
        {"clock face", layoutWith("", "<analogueclock image='" + fifo + "'/>"), "",
         fifo + ": a FIFO, not a regular file"},
        {"layout", "", "", fifo + ": cannot read the layout: it is a FIFO, not a regular file"},
        {"registry", layoutWith("", clock), fifo, fifo + ": cannot read the registry: a FIFO, not a regular file"},
        {"registry, the band", layoutWith("", clock), fifo, "not made, the registry cannot be read (" + fifo + ")"},
    };
    const std::string registry = getenv("HOMESCREEN_REGISTRY");
    for (const Case& c : cases) {
        const std::string layout = c.layout.empty() ? fifo : hs_test::WriteFile(dir + "/layout.xml", c.layout);
        if (!c.registry.empty()) setenv("HOMESCREEN_REGISTRY", c.registry.c_str(), 1);
        Outcome o = RunProgram("homescreen", {"render", layout, "-o", dir + "/out.png", "--tasks", store}, 20000);
        setenv("HOMESCREEN_REGISTRY", registry.c_str(), 1);
        ExpectCleanEnd(o, c.what);
        EXPECT_NE(o.err.find(c.said + "\n"), std::string::npos) << c.what << ":\n" << o.err;
    }

    // The colour scheme file: refused when named, and a FIFO put in its
    // place later is not waited on by either plug-in.
    Outcome named = RunProgram("homescreen", {"scheme", fifo});
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_NE(named.err.find(fifo + ": cannot use the scheme file: it is a FIFO, not a regular file"),
              std::string::npos)
        << named.err;
    const std::string scheme = hs_test::WriteFile(dir + "/scheme.xml", "<s><scheme/></s>");
    ASSERT_EQ(RunProgram("homescreen", {"scheme", scheme}).exitCode, 0);
    fs::remove(scheme);
    ASSERT_EQ(mkfifo(scheme.c_str(), 0600), 0);
    Outcome o = RunProgram("homescreen", {"render", hs_test::WriteFile(dir + "/layout.xml", layoutWith("", clock)), "-o",
                                          dir + "/out.png", "--tasks", store},
                           20000);
    ExpectCleanEnd(o, "scheme file");
    EXPECT_NE(o.err.find(scheme + ": a FIFO, not a regular file\n"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find(scheme), o.err.rfind(scheme)) << "one line for both plug-ins: " << o.err;
    ASSERT_EQ(RunProgram("homescreen", {"scheme", "--none"}).exitCode, 0);

    // A task store file that is a FIFO is passed over.
    const std::string folder = dir + "/store";
    fs::create_directory(folder);
    hs_test::WriteFile(folder + "/a.ics", kSoundStore);
    ASSERT_EQ(mkfifo((folder + "/b.ics").c_str(), 0600), 0);
    ExpectCleanEnd(RunProgram("homescreen", {"render", hs_test::WriteFile(dir + "/layout.xml", layoutWith("", clock)),
                                             "-o", dir + "/out.png", "--tasks", folder},
                              20000),
                   "store file");
}

// Many bands: a limit checked before any plug-in is made, and at the limit
// a layout of tasks bands, each counting and notifying on its own, renders.
TEST_F(BadInputHost, ManyBands) {
    const std::string store = hs_test::WriteFile(dir + "/tasks.ics", kSoundStore);
    auto bands = [](int n) {
        std::string text = "<home><scheme><color name='COLOR_HOMETEXT' value='#000000'/></scheme><default/>";
        for (int i = 0; i < n; ++i)
            text += "<plugin clsid='{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}' height='1'><label><pendingTasks/></label></plugin>";
        return text + "</home>";
    };
    Outcome tooMany = RunProgram("homescreen", {"render", hs_test::WriteFile(dir + "/many.xml", bands(100000)), "-o",
                                                dir + "/out.png", "--tasks", store});
    ExpectCleanEnd(tooMany, "100000 bands");
    EXPECT_EQ(tooMany.exitCode, 1);
    EXPECT_NE(tooMany.err.find("the layout has more than 256 plugin elements"), std::string::npos) << tooMany.err;
    EXPECT_EQ(std::count(tooMany.err.begin(), tooMany.err.end(), '\n'), 1) << tooMany.err;

    Outcome most = RunProgram("homescreen", {"render", hs_test::WriteFile(dir + "/most.xml", bands(256)), "-o",
                                             dir + "/out.png", "--tasks", store});
    ExpectCleanEnd(most, "256 bands");
    EXPECT_EQ(most.exitCode, 0) << most.err;
}

}  // namespace
