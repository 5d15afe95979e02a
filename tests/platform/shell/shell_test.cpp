#include "platform/shell/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
#include "platform/base/wide_string.h"
#include "tests/support/marked_programs.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

// A temporary PATH holding copies of the mark program under chosen names;
// each run leaves <name>.mark with its arguments in the mark folder.
class ShellExecuteTest : public ::testing::Test {
protected:
    std::string AddProgram(const std::string& name) {
        std::string to = m_programs.Bin() + "/" + name;
        fs::copy_file(std::string(HS_BIN_DIR) + "/hs_leave_mark", to, fs::copy_options::overwrite_existing);
        chmod(to.c_str(), 0755);
        return to;
    }
    // Runs the target and waits for the process; false when nothing started.
    bool Open(const std::u16string& target, const char16_t* parameters = nullptr, DWORD* exitCode = nullptr) {
        SHELLEXECUTEINFO info = {};
        info.cbSize = SHELLEXECUTEINFO_DEVICE_SIZE;
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = u"open";
        info.lpFile = target.c_str();
        info.lpParameters = parameters;
        info.nShow = SW_SHOW;
        if (!ShellExecuteEx(&info)) {
            EXPECT_EQ(0u, info.hProcess);
            return false;
        }
        EXPECT_NE(0u, info.hProcess);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, INFINITE));
        DWORD code = 99;
        EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
        if (exitCode) *exitCode = code;
        EXPECT_TRUE(CloseHandle(info.hProcess));
        return true;
    }
    std::vector<std::string> Marks() const { return m_programs.Marks(); }
    std::string Mark(const std::string& program) const { return m_programs.Mark(program); }

    hs_test::MarkedPrograms m_programs{false};  // PATH is only the folder
};

TEST_F(ShellExecuteTest, RunsAProgramFoundOnPath) {
    AddProgram("tasks.exe");
    DWORD code = 99;
    ASSERT_TRUE(Open(u"tasks.exe", nullptr, &code));
    EXPECT_EQ(0u, code);
    EXPECT_EQ(std::vector<std::string>({"tasks.exe.mark"}), Marks());
    EXPECT_EQ("", Mark("tasks.exe"));  // no arguments
}

TEST_F(ShellExecuteTest, RunsAProgramByItsPlatformPath) {
    std::string program = AddProgram("by-path");
    std::u16string platformPath = hs::ToUtf16(program);
    for (auto& c : platformPath) {
        if (c == u'/') c = u'\\';
    }
    ASSERT_TRUE(Open(platformPath));
    EXPECT_EQ(std::vector<std::string>({"by-path.mark"}), Marks());
}

// The whole target names one program first: blanks, quotes and semicolons
// are part of its name. Only a text that names nothing whole is a command
// line, split into words but never given to a shell: whatever follows the
// first word is arguments, and nothing else ever runs.
TEST_F(ShellExecuteTest, TargetTextIsOneProgramNameOrACommandLine) {
    AddProgram("leave");
    AddProgram("touch");
    struct Case {
        const char16_t* target;
        const char* mark;  // what "leave" receives; null: nothing starts
    };
    const Case cases[] = {
        {u"leave mark", "mark\n"},
        {u"leave 'two words' \"and more\"", "two words\nand more\n"},
        {u"leave && touch x", "&&\ntouch\nx\n"},
        {u"leave | touch", "|\ntouch\n"},
        {u"leave $(touch x)", "$(touch\nx)\n"},
        {u"leave; touch hacked", nullptr},  // the first word is "leave;"
        {u"leave;touch", nullptr},
        {u"\"leave\"", nullptr},  // one word, and no program of that name with quotes
        {u"$(touch x)", nullptr},
        {u"`touch x`", nullptr},
        {u"leave 'unclosed", nullptr},
    };
    for (const Case& c : cases) {
        const std::string target = hs::ToUtf8(c.target);
        fs::remove(m_programs.MarkDir() + "/leave.mark");
        EXPECT_EQ(c.mark != nullptr, Open(c.target)) << target;
        if (c.mark) {
            EXPECT_EQ(std::vector<std::string>({"leave.mark"}), Marks()) << target;
            EXPECT_EQ(c.mark, Mark("leave")) << target;
        } else {
            EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError()) << target;
            EXPECT_TRUE(Marks().empty()) << target;
        }
    }
    fs::remove(m_programs.MarkDir() + "/leave.mark");

    // A program whose name has those characters runs, under that name.
    const std::string odd[] = {"leave mark", "leave; touch hacked", "\"quoted\""};
    for (const std::string& name : odd) {
        AddProgram(name);
        EXPECT_TRUE(Open(hs::ToUtf16(name))) << name;
    }
    EXPECT_EQ(std::vector<std::string>({"\"quoted\".mark", "leave mark.mark", "leave; touch hacked.mark"}), Marks());
}

// A desktop entry starts its application from its Exec line, found by its
// file or by its id in the XDG applications folders; its output goes to the
// program log.
TEST_F(ShellExecuteTest, DesktopEntriesStartTheirApplication) {
    const std::string program = AddProgram("from-entry");
    const std::string data = hs_test::MakeTempDir("xdg-data");
    fs::create_directories(data + "/applications");
    const std::string entry = hs_test::WriteFile(data + "/applications/org.example.Marks.desktop",
                                                 "[Desktop Entry]\nType=Application\nName=Marks\nExec=" + program +
                                                     " --opened %U\n");
    // GLib reads the folders once per process: set before its first use.
    const char* saved = getenv("XDG_DATA_DIRS");
    const std::string savedDirs = saved ? saved : "";
    setenv("XDG_DATA_DIRS", data.c_str(), 1);
    setenv("XDG_DATA_HOME", (data + "/none").c_str(), 1);
    const bool byId = Open(u"org.example.Marks.desktop");
    const std::string byIdMark = Mark("from-entry");
    fs::remove(m_programs.MarkDir() + "/from-entry.mark");
    const bool byFile = Open(hs::ToUtf16(entry));
    const bool missing = Open(u"org.example.Missing.desktop");
    const DWORD missingError = GetLastError();
    if (saved) setenv("XDG_DATA_DIRS", savedDirs.c_str(), 1);
    else unsetenv("XDG_DATA_DIRS");
    unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(byId);
    EXPECT_EQ("--opened\n", byIdMark);
    EXPECT_TRUE(byFile);
    EXPECT_EQ("--opened\n", Mark("from-entry"));
    EXPECT_FALSE(missing);
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), missingError);
}

// An entry whose program is not there is an entry that cannot start, in
// words: never a document handed to xdg-open.
TEST_F(ShellExecuteTest, DesktopEntriesWhoseProgramIsMissingCannotStart) {
    AddProgram("xdg-open");
    const std::string present = AddProgram("present");
    const std::string dir = hs_test::MakeTempDir("entries");
    struct Case {
        const char* name;
        std::string lines;
        std::string reason;
    };
    const Case cases[] = {
        {"exec.desktop", "Exec=/nowhere/absent --x\n", "its Exec program '/nowhere/absent' is not found"},
        {"bare.desktop", "Exec=absent-program %U\n", "its Exec program 'absent-program' is not found"},
        {"tryexec.desktop", "TryExec=absent-check\nExec=" + present + "\n",
         "its TryExec program 'absent-check' is not found"},
    };
    for (const Case& c : cases) {
        const std::string entry = hs_test::WriteFile(dir + "/" + c.name,
                                                     "[Desktop Entry]\nType=Application\nName=X\n" + c.lines);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(Open(hs::ToUtf16(entry))) << c.name;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, err.find(entry + ": cannot start: " + c.reason)) << err;
    }
    EXPECT_TRUE(Marks().empty());
}

// A bare name is a program on PATH (absolute folders only), a desktop entry
// id, a URL or a command line; a file of that name that happens to be in
// the current folder is never opened nor run. A path that names it is.
TEST_F(ShellExecuteTest, BareNamesAreNeverLookedUpInTheCurrentFolder) {
    AddProgram("xdg-open");
    const std::string here = hs_test::MakeTempDir("current");
    fs::copy_file(std::string(HS_BIN_DIR) + "/hs_leave_mark", here + "/tasks.exe");
    chmod((here + "/tasks.exe").c_str(), 0755);
    hs_test::WriteFile(here + "/notes.txt", "text");
    hs_test::WriteFile(here + "/local.desktop", "[Desktop Entry]\nType=Application\nName=L\nExec=" +
                                                    AddProgram("from-local") + "\n");
    const std::string saved = fs::current_path().string();
    const std::string path = getenv("PATH");
    fs::current_path(here);
    setenv("PATH", (m_programs.Bin() + "::.").c_str(), 1);
    const bool ranProgram = Open(u"tasks.exe");
    const bool openedDocument = Open(u"notes.txt");
    const bool startedEntry = Open(u"local.desktop");
    const bool byPath = Open(u".\\tasks.exe");
    setenv("PATH", path.c_str(), 1);
    fs::current_path(saved);
    EXPECT_FALSE(ranProgram);
    EXPECT_FALSE(openedDocument);
    EXPECT_FALSE(startedEntry);
    EXPECT_TRUE(byPath);
    EXPECT_EQ(std::vector<std::string>({"tasks.exe.mark"}), Marks());
}

TEST_F(ShellExecuteTest, ParametersAreSeparateArguments) {
    AddProgram("args");
    ASSERT_TRUE(Open(u"args", u"one \"two three\"  ;four $HOME"));
    EXPECT_EQ("one\ntwo three\n;four\n$HOME\n", Mark("args"));
}

TEST_F(ShellExecuteTest, OtherFilesGoToXdgOpen) {
    AddProgram("xdg-open");
    std::string dir = hs_test::MakeTempDir("documents");
    std::string document = hs_test::WriteFile(dir + "/-notes; rm x.txt", "text");
    ASSERT_TRUE(Open(hs::ToUtf16(document)));
    EXPECT_EQ(document + "\n", Mark("xdg-open"));  // one argument, absolute
    fs::remove(m_programs.MarkDir() + "/xdg-open.mark");
    ASSERT_TRUE(Open(u"https://example.org/a b"));
    EXPECT_EQ("https://example.org/a b\n", Mark("xdg-open"));
}

TEST_F(ShellExecuteTest, FailuresStartNothing) {
    AddProgram("xdg-open");
    std::string plain = hs_test::WriteFile(m_programs.Bin() + "/not-executable", "#!/bin/sh\n");
    chmod(plain.c_str(), 0644);
    EXPECT_FALSE(Open(u"missing.exe"));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_FALSE(Open(u"not-executable"));  // on PATH but not a program
    EXPECT_FALSE(Open(u""));

    SHELLEXECUTEINFO info = {};
    info.cbSize = SHELLEXECUTEINFO_DEVICE_SIZE;
    info.lpFile = u"xdg-open";
    info.lpVerb = u"print";
    EXPECT_FALSE(ShellExecuteEx(&info));
    info.lpVerb = u"open";
    info.cbSize = 12;
    EXPECT_FALSE(ShellExecuteEx(&info));
    EXPECT_FALSE(ShellExecuteEx(nullptr));
    EXPECT_TRUE(Marks().empty());
}

TEST_F(ShellExecuteTest, WithoutNoCloseProcessNoHandleIsReturned) {
    AddProgram("quiet");
    SHELLEXECUTEINFO info = {};
    info.cbSize = sizeof info;
    info.lpFile = u"quiet";
    ASSERT_TRUE(ShellExecuteEx(&info));
    EXPECT_EQ(0u, info.hProcess);
    // Nothing to wait on but the mark: poll until it is in place whole (the
    // program writes a partial file first and renames it).
    const std::vector<std::string> expected = {"quiet.mark"};
    for (int i = 0; i < 4000 && Marks() != expected; ++i) Sleep(5);
    EXPECT_EQ(expected, Marks());
}

TEST(PathCombineTest, JoinsWithOneBackslash) {
    struct Case {
        const char16_t* dir;
        const char16_t* file;
        const char16_t* joined;  // null: the call fails
    };
    const Case cases[] = {
        {u"/data/homescreen", u"Home", u"/data/homescreen\\Home"},
        {u"\\Windows\\", u"tasks.exe", u"\\Windows\\tasks.exe"},
        {u"/data/", u"Home", u"/data/Home"},
        {u"/data", u"\\abs\\icon.ico", u"\\abs\\icon.ico"},
        {u"/data", u"/abs/icon.ico", u"/abs/icon.ico"},
        {u"", u"rel.gif", u"rel.gif"},
        {nullptr, u"rel.gif", u"rel.gif"},
        {u"/data", u"", u"/data"},
        {u"/data", nullptr, u"/data"},
        {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        WCHAR out[MAX_PATH] = {u'x'};
        LPWSTR r = PathCombineW(out, c.dir, c.file);
        if (!c.joined) {
            EXPECT_EQ(nullptr, r);
            EXPECT_EQ(0, out[0]);
            continue;
        }
        EXPECT_EQ(out, r);
        EXPECT_EQ(hs::ToUtf8(c.joined), hs::ToUtf8(out)) << hs::ToUtf8(c.dir) << " + " << hs::ToUtf8(c.file);
    }
    // In place, and refused rather than cut when too long.
    WCHAR buffer[MAX_PATH] = u"/data";
    EXPECT_EQ(buffer, PathCombineW(buffer, buffer, u"Home"));
    EXPECT_EQ("/data\\Home", hs::ToUtf8(buffer));
    std::u16string longName(MAX_PATH - 5, u'a');
    EXPECT_EQ(nullptr, PathCombineW(buffer, u"/data", longName.c_str()));
    EXPECT_EQ(0, buffer[0]);
}

TEST(SpecialFolderTest, AppDataIsTheDataFolder) {
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPath(0, path, CSIDL_APPDATA, FALSE));
    EXPECT_EQ(hs::AppDataFolder(), hs::ToUtf8(path));
    ASSERT_TRUE(SHGetSpecialFolderPath(0, path, CSIDL_PERSONAL, TRUE));
    EXPECT_TRUE(fs::is_directory(hs::HostPath(path)));
    EXPECT_FALSE(SHGetSpecialFolderPath(0, path, 0x7777, FALSE));

    unsetenv("HOMESCREEN_AUTORUN");
    EXPECT_FALSE(SHGetAutoRunPath(path));
    setenv("HOMESCREEN_AUTORUN", "\\Storage Card\\2577\\autorun.exe", 1);
    EXPECT_TRUE(SHGetAutoRunPath(path));
    EXPECT_EQ("\\Storage Card\\2577\\autorun.exe", hs::ToUtf8(path));
    unsetenv("HOMESCREEN_AUTORUN");
}

TEST(DataChangeTest, HandlerReceivesTheClassOnTheNotifyingThread) {
    const CLSID clsid = {0x5A1C7E30, 0x2B4D, 0x4F6A, {0x9C, 0x81, 0x3E, 0x0D, 0x7B, 0x26, 0xA9, 0x45}};
    EXPECT_EQ(S_FALSE, SHNotifyPluginDataChange(&clsid));  // nobody listens
    std::atomic<int> calls{0};
    std::thread::id seenOn;
    CLSID seen = GUID_NULL;
    hs::SetDataChangeHandler([&](const CLSID& c) {
        seen = c;
        seenOn = std::this_thread::get_id();
        ++calls;
    });
    std::thread::id notifier;
    std::thread([&] {
        notifier = std::this_thread::get_id();
        SHNotifyPluginDataChange(&clsid);
    }).join();
    EXPECT_EQ(1, calls.load());
    EXPECT_TRUE(IsEqualCLSID(clsid, seen));
    EXPECT_EQ(notifier, seenOn);
    EXPECT_EQ(E_POINTER, SHNotifyPluginDataChange(nullptr));
    hs::SetDataChangeHandler([](const CLSID&) { throw 1; });
    EXPECT_EQ(E_FAIL, SHNotifyPluginDataChange(&clsid));  // the throw stays in the platform
    hs::SetDataChangeHandler(nullptr);
    EXPECT_EQ(S_FALSE, SHNotifyPluginDataChange(&clsid));
    EXPECT_EQ(1, calls.load());
}

}  // namespace
