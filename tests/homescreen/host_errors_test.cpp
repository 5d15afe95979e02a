// The host's failures: one line on stderr naming the file and the cause, a
// non-zero exit, and no output file left behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

// Any failure of stat counts as absent. A folder counts as existing, as a file does.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Counts line ends, so a last line without a newline is not counted. A result of 1 therefore also
// means that the message is properly ended, unless text follows the newline.
size_t LineCount(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

struct LayoutErrorCase {
    // Also becomes the suffix of the test's name, so it has to be unique in the table and made of
    // characters gtest accepts there.
    const char* name;
    const char* layout;  // null: the file does not exist
    const char* cause;   // expected in the message after the file name
    // The default lets a case without a position leave this out. The test then expects the colon
    // straight after the file name.
    const char* place = "";  // between the file name and the cause: ":LINE:COLUMN"
};

class LayoutErrors : public ::testing::TestWithParam<LayoutErrorCase> {};

// Each case sets up the path in its own folder, renders it and checks the exit code, the single
// line on stderr and the absence of a picture.
TEST_P(LayoutErrors, OneLineNamingTheFileAndNoPicture) {
    const LayoutErrorCase& c = GetParam();
    const std::string dir = hs_test::MakeTempDir("layout");
    const std::string layout = dir + "/home.xml";
    // The folder case is told by its name, because its empty layout text would otherwise write an
    // empty file, which is what the Empty case does. With a null layout nothing is created, so the
    // path stays missing.
    if (std::string(c.name) == "Folder") std::filesystem::create_directory(layout);
    else if (c.layout) hs_test::WriteFile(layout, c.layout);
    const std::string out = dir + "/out.png";
    hs_test::ProcessResult r = hs_test::RunHost({"render", layout, "-o", out});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(LineCount(r.err), 1u) << r.err;
    // The place is joined between the path and the colon, so a case with :1:25 needs the position
    // exactly there, and a case without one fails if the host adds a position.
    EXPECT_NE(r.err.find("homescreen: " + layout + c.place + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(out));
    // Text that is not XML is refused by check in the same line.
    if (std::string(c.cause).rfind("not XML", 0) == 0) {
        // Both commands must give the same bytes on stderr, position included. The other causes
        // are not compared, as the test makes this demand of XML errors alone.
        const hs_test::ProcessResult checked = hs_test::RunHost({"check", layout});
        EXPECT_EQ(checked.exitCode, 1);
        EXPECT_EQ(checked.err, r.err);
    }
}

// Lines and columns count from 1. In NotXml, the home tag fills columns 1 to 6 and the default tag
// 7 to 16, so plugin opens at 1:17; its 8 characters end at 24, which puts the wrong closing tag
// at 1:25. For a mismatch the place is that of the closing tag, but for NeverClosed it is that of
// the element left open, 2:3. The function at the end turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Table, LayoutErrors,
    ::testing::Values(
        LayoutErrorCase{"Missing", nullptr, "cannot read the layout: No such file"},
        LayoutErrorCase{"Folder", "", "cannot read the layout: it is a folder, not a regular file"},
        LayoutErrorCase{"NotXml", "<home><default/><plugin></home>", "not XML: </home> closes <plugin> opened at 1:17", ":1:25"},
        LayoutErrorCase{"ErrorLine", "<home>\n<default/>\n<plugin clsid='x'\n</home>", "not XML: Error parsing start element tag", ":4:1"},
        // The open element is told past comments, sections, instructions and
        // quoted values that hold markup, and past closed and empty elements.
        LayoutErrorCase{"MismatchAfterMarkup",
                        "<?xml version='1.0'?>\n<home><!-- <b> --><default a='<x>' b=\"/>\"/><plugin><![CDATA[<c>]]>\n"
                        "  <label><text>\xC3\xA9</text>\n  </plugin></home>",
                        "not XML: </plugin> closes <label> opened at 3:3", ":4:3"},
        LayoutErrorCase{"NeverClosed", "<home><default/>\n  <plugin clsid='x'>", "not XML: <plugin> is not closed before the end of the text", ":2:3"},
        LayoutErrorCase{"ClosesNothing", "<home><default/></home>\n</plugin>", "not XML: </plugin> closes no open element", ":2:1"},
        LayoutErrorCase{"Empty", "", "not XML"},
        LayoutErrorCase{"NoDefault", "<home><plugin clsid='{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}'/></home>",
                        "no default element"},
        LayoutErrorCase{"NoPlugin", "<home><scheme/><default/></home>", "no plugin element"},
        LayoutErrorCase{"NoClsid", "<home><default/><plugin/></home>", "plugin 1 has no clsid"},
        LayoutErrorCase{"BadClsid", "<home><default/><plugin clsid='5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945'/></home>",
                        "plugin 1: clsid '5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945' is not a class identifier"},
        LayoutErrorCase{"BadBackground", "<home bgcolor='white'><default/><plugin clsid='{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}'/></home>",
                        "bgcolor 'white' is not a colour of the form #RRGGBB"},
        LayoutErrorCase{"UnknownClsid", "<home><default/><plugin clsid='{01234567-89AB-CDEF-0123-456789ABCDEF}'/></home>",
                        "plugin 1 {01234567-89AB-CDEF-0123-456789ABCDEF}: unknown clsid"}),
    [](const ::testing::TestParamInfo<LayoutErrorCase>& info) { return std::string(info.param.name); });

// A user who never ran init is told how to get a layout; a layout named on
// the command line that is missing is the user's own mistake, and no init
// would write it.
TEST(HostCommandLine, AMissingDefaultLayoutSaysToRunInit) {
    // An empty folder stands in for the user's configuration, so the default layout is certain to
    // be missing.
    const std::string config = hs_test::MakeTempDir("fresh-config");
    const char* saved = getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may make the pointer from getenv invalid. After that, the
    // pointer serves just to tell whether the variable was set at all.
    const std::string savedConfig = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string out = config + "/out.png";
    const hs_test::ProcessResult fresh = hs_test::RunHost({"render", "-o", out});
    const hs_test::ProcessResult checked = hs_test::RunHost({"check"});
    // The same kind of failure with a path given on the command line, for comparison. The three
    // runs come before the variable is put back, since they all need the empty configuration
    // folder.
    const hs_test::ProcessResult named = hs_test::RunHost({"render", config + "/mine.xml", "-o", out});
    if (saved) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    // The whole of stderr is compared, so render and check have to give the same single line, with
    // the advice and the final newline.
    const std::string line = "homescreen: " + config +
                             "/homescreen/layout.xml: cannot read the layout: No such file or directory; run "
                             "homescreen init to write a starter one\n";
    EXPECT_EQ(fresh.exitCode, 1);
    EXPECT_EQ(fresh.err, line);
    EXPECT_EQ(checked.exitCode, 1);
    EXPECT_EQ(checked.err, line);
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_EQ(named.err.find("init"), std::string::npos) << named.err;
}

TEST(HostCommandLine, UsageErrorsExitWithTwo) {
    // The paths need not exist: a bad command line has to be caught before any file is read, or
    // the missing layout would give exit code 1 instead of 2. The dates cover a day that February
    // does not have, a space for the T, a sign among the digits, a dangling colon and the hour 24.
    // The scales 0 and 5 fall outside the range, and --width=0 tries the form with an equals sign.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"paint"},
        {"init", "home.xml"},
        {"--version", "-o"},
        {"render", "home.xml"},
        {"render", "home.xml", "-o", "out.png", "--depth", "24"},
        {"render", "home.xml", "-o", "out.png", "--width", "0"},
        {"render", "home.xml", "-o", "out.png", "--now", "2026-02-30T10:00"},
        {"render", "home.xml", "-o", "out.png", "--now", "2026-12-22 10:00"},
        {"render", "home.xml", "-o", "out.png", "--now", "2026-+1-22T10:00"},
        {"render", "home.xml", "-o", "out.png", "--now", "2026-12-22T10:00:"},
        {"render", "home.xml", "-o", "out.png", "--now", "2026-12-22T24:00"},
        {"render", "home.xml", "-o", "out.png", "--select", "-1"},
        {"render", "home.xml", "-o", "out.png", "--colour"},
        {"render", "home.xml", "-o", "out.png", "--scale", "0"},
        {"render", "home.xml", "-o", "out.png", "--scale", "5"},
        {"run", "home.xml", "-o", "out.png", "--scale", "1.5"},
        {"render", "home.xml", "-o", "out.png", "--width=0"},
        {"render", "home.xml", "-o", "out.png", "--quiet=yes"},
        {"render", "home.xml", "-o"},
        {"show", "home.xml", "-o", "out.png"},  // a window, not a file
        {"show", "home.xml", "--position", "10"},
        {"show", "home.xml", "--position", "10,y"},
        {"run", "home.xml", "-o", "out.png", "--fullscreen"},  // window options are show's
    };
    for (const auto& args : bad) {
        hs_test::ProcessResult r = hs_test::RunHost(args);
        // The arguments joined into one text, so that a failure tells which entry of the table it
        // came from.
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(r.exitCode, 2) << joined << r.err;
        // A find from the right that may start no later than position 0 amounts to a test of the
        // beginning.
        EXPECT_EQ(r.err.rfind("homescreen: ", 0), 0u) << joined << r.err;
        // Without a command the usage is shown; any other mistake is one line.
        if (args.empty()) EXPECT_NE(r.err.find("usage:"), std::string::npos) << joined;
        else EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << joined << r.err;
    }
    // Help that was asked for is no error: it goes to stdout and the exit code is 0.
    hs_test::ProcessResult help = hs_test::RunHost({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--draw-log FILE"), std::string::npos);
}

TEST(HostCommandLine, MissingTaskStoreIsNamed) {
    const std::string dir = hs_test::MakeTempDir("store");
    // The class is one that is not registered, which would be an error of its own. The test still
    // expects the message about the store, so the store must not be passed over in favour of the
    // unknown class.
    const std::string layout = hs_test::WriteFile(dir + "/home.xml", "<home><default/><plugin clsid='{01234567-89AB-CDEF-0123-456789ABCDEF}'/></home>");
    hs_test::ProcessResult r =
        hs_test::RunHost({"render", layout, "-o", dir + "/out.png", "--tasks", dir + "/none.ics"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("homescreen: " + dir + "/none.ics: cannot use the task store"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir + "/out.png"));
}

// Three modules fail for three different reasons in one command: a missing file, a file that is no
// shared object, and a real library without the needed export. Three lines on stderr mean that the
// host goes on to the next module after a failure.
TEST(HostRegistration, ModulesThatCannotRegisterAreNamed) {
    const std::string dir = hs_test::MakeTempDir("modules");
    const std::string text = hs_test::WriteFile(dir + "/text.so", "not a shared object");
    hs_test::ProcessResult r =
        hs_test::RunHost({"register", dir + "/missing.so", text, std::string(HS_BIN_DIR) + "/libhsplatform.so"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(LineCount(r.err), 3u) << r.err;
    EXPECT_NE(r.err.find(dir + "/missing.so: cannot open the module"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(text + ": the module does not load"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("libhsplatform.so: not a plug-in module: it has no DllRegisterServer export"),
              std::string::npos)
        << r.err;
    // Unregistering has to load the module too, so the text file fails here as well.
    hs_test::ProcessResult u = hs_test::RunHost({"unregister", text});
    EXPECT_EQ(u.exitCode, 1);
}

// Tests run as root, whom no permission stops: the registry is written as
// another user, in a folder that user cannot write.
TEST(HostRegistration, ARegistryThatCannotBeWrittenIsNamedWithTheReason) {
    // Root is needed to switch to another user, and setpriv does the switching. Without either,
    // the test is skipped rather than failed.
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    // An array and not a pointer to a literal, because mkdtemp writes the random name into it.
    char pattern[] = "/tmp/hs-registry-XXXXXX";  // outside the test's private folder, which others cannot enter
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern, registry = dir + "/registry", gnomon = std::string(HS_BIN_DIR) + "/gnomon.so";
    // Kept as a copy, so that the variable can be restored after setenv replaces it. The variable
    // has to be set already, since a string cannot be made from null.
    const std::string own = getenv("HOMESCREEN_REGISTRY");
    setenv("HOMESCREEN_REGISTRY", registry.c_str(), 1);
    // Registering first as root gives the file real content, which the failed attempt must leave
    // as it was.
    ASSERT_EQ(hs_test::RunHost({"register", gnomon}).exitCode, 0);
    // Readable by the other user, not writable.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    // mkdtemp makes a folder that its owner alone can enter, so the mode is opened above. With
    // 0755 and 0644 the other user can reach and read the registry, but can neither write it nor
    // create a file beside it.
    ASSERT_EQ(chmod(registry.c_str(), 0644), 0);
    const std::string before = hs_test::ReadFile(registry);

    // The order of the redirections matters: stderr is first pointed at the pipe, and then stdout
    // is dropped. The other way round, both would be dropped and nothing would be read. The
    // command inherits HOMESCREEN_REGISTRY, so it must run before the variable is put back.
    const std::string command = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups " + std::string(HS_BIN_DIR) +
                                "/homescreen register " + gnomon + " 2>&1 >/dev/null";
    std::string said;
    // Stays -1 if popen fails, which the WIFEXITED check below does not take for a normal exit.
    int status = -1;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        // Reads until fread gives 0, so that the command never blocks on a full pipe. The exit
        // status comes from pclose, which waits for the command to end.
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) said.append(buffer, n);
        status = pclose(p);
    }
    setenv("HOMESCREEN_REGISTRY", own.c_str(), 1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
    // The reason is compared with the system's own text for EACCES, so the line must carry the
    // cause and not just say that writing failed.
    EXPECT_NE(said.find("homescreen: " + registry + ": cannot write the registry: " + std::strerror(EACCES) + "\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("homescreen: " + gnomon + ": not registered: its DllRegisterServer failed\n"),
              std::string::npos)
        << said;
    // The folder's random name may hold "0x" itself.
    std::string words = said;
    // Each pass removes one occurrence of the folder's path, so the loop ends when none is left.
    // What remains is the host's own wording.
    for (size_t at; (at = words.find(dir)) != std::string::npos;) words.erase(at, dir.size());
    EXPECT_EQ(words.find("0x"), std::string::npos) << "no result code: " << said;
    // A failed write must leave the old registry byte for byte, not cut short or half replaced.
    EXPECT_EQ(hs_test::ReadFile(registry), before);
    // Removed here because this folder was made directly under /tmp and not through MakeTempDir.
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST(HostSchemeCommand, NamesOnlyFilesThePlugInsCanRead) {
    const std::string dir = hs_test::MakeTempDir("scheme");
    hs_test::ProcessResult missing = hs_test::RunHost({"scheme", dir + "/none.xml"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("homescreen: " + dir + "/none.xml: cannot use the scheme file"), std::string::npos)
        << missing.err;

    // The plug-ins read at most 127 characters of the name.
    const std::string deep = dir + "/" + std::string(120, 'd');
    // The file exists and its content is the same as that of the one accepted below, so the length
    // of its name is what gets it refused.
    const std::string longFile = hs_test::WriteFile(deep + "/scheme.xml", "<s><scheme/></s>");
    hs_test::ProcessResult tooLong = hs_test::RunHost({"scheme", longFile});
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_NE(tooLong.err.find("longer than the 127 characters"), std::string::npos) << tooLong.err;

    const std::string file = hs_test::WriteFile(dir + "/scheme.xml", "<s><scheme/></s>");
    // The command stores the file's path in the registry, and --none takes it out again. Both are
    // checked in the registry file itself.
    EXPECT_EQ(hs_test::RunHost({"scheme", file}).exitCode, 0);
    EXPECT_NE(hs_test::ReadFile(getenv("HOMESCREEN_REGISTRY")).find(file), std::string::npos);
    EXPECT_EQ(hs_test::RunHost({"scheme", "--none"}).exitCode, 0);
    EXPECT_EQ(hs_test::ReadFile(getenv("HOMESCREEN_REGISTRY")).find(file), std::string::npos);
    // With neither a file nor --none the command is incomplete, which is a usage error and gives
    // 2, not 1.
    EXPECT_EQ(hs_test::RunHost({"scheme"}).exitCode, 2);
}

// A damaged registry: one line naming the file, the line and the way out,
// which works; no command leaves a lock file behind.
TEST(HostRegistry, DamagedRegistryLeadsSomewhere) {
    // The folder is new and the registry file in it does not exist yet, which the first step below
    // relies on.
    const std::string registry = hs_test::MakeTempDir("registry-cases") + "/registry";
    const std::string saved = getenv("HOMESCREEN_REGISTRY");
    setenv("HOMESCREEN_REGISTRY", registry.c_str(), 1);
    const std::string bin = HS_BIN_DIR;
    const std::vector<std::string> modules = {bin + "/pennant.so", bin + "/gnomon.so"};

    // The result is left unchecked on purpose, as this step is about the lock file. A nonzero
    // result from access means that the lock is not there.
    hs_test::RunHost({"unregister", modules[0]});
    EXPECT_NE(access((registry + ".lock").c_str(), F_OK), 0) << "unregister on a missing registry";

    hs_test::WriteFile(registry, "homescreen-registry 1\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:zz\n");
    // Two modules are registered in one command, so a single line on stderr shows that the damage
    // is reported once and not once per module.
    std::vector<std::string> args = {"register"};
    args.insert(args.end(), modules.begin(), modules.end());
    hs_test::ProcessResult damaged = hs_test::RunHost(args);
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_EQ(std::count(damaged.err.begin(), damaged.err.end(), '\n'), 1) << damaged.err;
    EXPECT_NE(damaged.err.find(registry + " is damaged at line 3"), std::string::npos) << damaged.err;
    EXPECT_NE(damaged.err.find("move it aside"), std::string::npos) << damaged.err;
    // Failure codes such as 0x80004005 begin with these characters.
    EXPECT_EQ(damaged.err.find("0x8"), std::string::npos) << "no error code that says less: " << damaged.err;
    EXPECT_NE(access((registry + ".lock").c_str(), F_OK), 0);

    // Render and check say no more than that: registering is no way out
    // while the file is there.
    const std::string dir = hs_test::MakeTempDir("registry-cases-render");
    // A valid store without any tasks, so that the registry remains the cause of the failure when
    // the example layout is rendered.
    const std::string store = hs_test::WriteFile(dir + "/tasks.ics", "BEGIN:VCALENDAR\nVERSION:2.0\nEND:VCALENDAR\n");
    const std::string layout = std::string(HS_SOURCE_DIR) + "/examples/home.xml";
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"render", layout, "--tasks", store, "-o", dir + "/home.png"},
          std::vector<std::string>{"check", layout}}) {
        const hs_test::ProcessResult r = hs_test::RunHost(command);
        EXPECT_NE(r.exitCode, 0) << command[0];
        EXPECT_NE(r.err.find(registry + " is damaged at line 3"), std::string::npos) << r.err;
        // Looks for a piece of the advice to register a module, which would fail on the same
        // damaged file.
        EXPECT_EQ(r.err.find("register MODULE)"), std::string::npos) << "no advice that cannot work: " << r.err;
    }

    // The advice, followed, works.
    ASSERT_EQ(std::rename(registry.c_str(), (registry + ".damaged").c_str()), 0);
    hs_test::ProcessResult again = hs_test::RunHost(args);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(access((registry + ".lock").c_str(), F_OK), 0);
    setenv("HOMESCREEN_REGISTRY", saved.c_str(), 1);
}

}  // namespace
