// `homescreen check`: each mistake a layout author makes is one line that
// names its place, FILE:LINE:COLUMN; render says the same on stderr.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

// Opening tag of the tasks band that the cases build on. Its length enters the expected columns:
// 15 characters before the class id, 38 for the id and 14 after it make 67, so what follows starts
// at column 68, and an element right after <label> at 68 + 7 = 75. Changing the tag, even the
// digits of the height, moves those columns. The height itself matters too: in IconIntoTheNextBand
// a 16 pixel icon at y 30 ends at 46, 6 below 40.
const std::string kTasks = std::string("<plugin clsid='") + hs_test::kTasksClsid + "' height='40'>";
// Two digits of height keep this tag as long as the tasks one, 67 characters, so clock columns are
// counted the same way: in ClockMode <analogueclock/> fills columns 68 to 83, "<clock " 84 to 90,
// and mode stands at 91.
const std::string kClock = std::string("<plugin clsid='") + hs_test::kClockClsid + "' height='70'>";

// Joins copies of a text and gives an empty string for zero or fewer. NestedTooDeep builds its
// 100000 nested elements with it. The expected column there comes from the depth limit: the first
// <text> is at column 75 and each takes 6 characters, so the 199th starts at 75 + 198 * 6 = 1263,
// and with the <label> around it that is the 200th level.
std::string Repeat(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// One layout with the single finding expected of it. The later members have defaults, so a case
// names them just when it needs them; NoScheme passes an empty extra to reach the flag behind it.
struct CheckCase {
    // Becomes the last part of the test's name, so it has to be unique in the list and made of
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::string layout;   // the second line of a layout whose first is "<home>"
    // Compared as the start of the output line, so a case can stop before text that depends on the
    // machine, such as the folders searched or the font that fontconfig substitutes.
    std::string finding;  // "LINE:COLUMN: start of the text"; empty: clean
    std::vector<std::string> extra = {};  // further arguments
    // True adds the element just when the case's layout holds no "<scheme" of its own;
    // UnknownSchemeName brings one and so gets no second.
    bool scheme = true;                    // an empty <scheme/> after the default, unless the case has its own
};

// Fixture that prepares the environment, the registry and the icons before every case. A fatal
// assertion in SetUp keeps the test body from running, so a case is not judged against a half
// prepared host.
class Check : public ::testing::TestWithParam<CheckCase> {
protected:
    void SetUp() override {
        // Pictures such as icons/today.gif, which several cases take as present, are looked for
        // under this folder.
        setenv("HOMESCREEN_DATA", (std::string(HS_SOURCE_DIR) + "/examples/data").c_str(), 1);
        // Each band's plug-in checks its content.
        std::string error;
        ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
        // Names are looked up in a registered scheme file when there is one.
        ASSERT_EQ(hs_test::RunHost({"scheme", "--none"}).exitCode, 0);
        // Icons by name: one PNG, and one name that only an SVG answers.
        const std::string icons = std::string(getenv("XDG_DATA_HOME")) + "/icons";
        std::filesystem::create_directories(icons);
        // A real PNG under an icon's name, so IconByName can be clean; its content is copied from
        // the test data.
        hs_test::WriteFile(icons + "/found-icon-17.png",
                           hs_test::ReadFile(std::string(HS_SOURCE_DIR) + "/tests/data/png/opaque_3x2.png"));
        // This SVG has no shapes in it, unlike drawn-icon-17 below. The pair separates a name that
        // is reported although a file answers it from one that is accepted: IconNameOnlyAnSvg
        // expects a finding, IconNameADrawnSvg none.
        hs_test::WriteFile(icons + "/svg-icon-17.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
        // And one that only an SVG that draws answers.
        hs_test::WriteFile(icons + "/drawn-icon-17.svg",
                           "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><rect width='16' height='16'/></svg>");
    }
};

// Runs check on the case's layout and compares exit code and standard output: 0 and the "no
// problems" line for a clean layout, 1 and one finding otherwise.
TEST_P(Check, FindsTheMistakeWhereItIs) {
    const CheckCase& c = GetParam();
    const std::string dir = hs_test::MakeTempDir("check");
    // The case's text gets the second line to itself, and whatever the test adds comes on the
    // first or third. That is why findings start with "2:" and why the added default and scheme
    // elements never shift a column.
    const std::string layout = hs_test::WriteFile(
        dir + "/home.xml", "<home>\n" + c.layout + "\n<default><format state='selected'/></default>" +
                               (c.scheme && c.layout.find("<scheme") == std::string::npos ? "<scheme/>" : "") +
                               "</home>\n");
    std::vector<std::string> args = {"check", layout};
    // Extra arguments follow the layout's path; SelectTheClock becomes check LAYOUT --select 1.
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const hs_test::ProcessResult r = hs_test::RunHost(args);
    // An empty finding asks for the exact output, so even a harmless extra line fails a clean
    // case.
    if (c.finding.empty()) {
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out, layout + ": no problems\n");
        return;
    }
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string expected = layout + ":" + c.finding;
    // rfind with position 0 tests a prefix without searching further: it returns 0 if the output
    // starts with the expected text and npos if not.
    EXPECT_EQ(r.out.rfind(expected, 0), 0u) << "expected: " << expected << "\ngot: " << r.out;
    // One newline means one finding. This catches a mistake that is reported twice, or that draws
    // a second complaint after it; a case's layout may therefore contain just the one mistake it
    // is about.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

// The columns count from the start of the layout's second line. In UnknownSchemeName the scheme
// takes 59 characters, the plug-in tag 67 and "<label " 7, so fgcolor starts at 59 + 67 + 7 + 1 =
// 134. Whoever edits a layout has to recount the finding next to it. An attribute's finding points
// at the attribute's name, an element's at its opening bracket. The function at the end names each
// test after its case.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Check,
    ::testing::Values(
        CheckCase{"Clean", kTasks + "<label><icon filename='icons/today.gif'/><text>Open: </text><pendingTasks/></label></plugin>", ""},
        CheckCase{"MissingIcon", kTasks + "<label><icon filename='icons/none.gif'/></label></plugin>",
                  "2:81: filename='icons/none.gif': no such picture (looked for "},
        CheckCase{"JpegEnding", kTasks + "<label><icon filename='icons/tasks.jpeg'/></label></plugin>",
                  "2:81: filename='icons/tasks.jpeg': the tasks band reads pictures by their ending"},
        CheckCase{"IconByName", kTasks + "<label><icon name='found-icon-17'/></label></plugin>", ""},
        CheckCase{"IconNameOnlyAnSvg", kTasks + "<label><icon name='svg-icon-17'/></label></plugin>",
                  "2:81: name='svg-icon-17': no PNG icon of that name in the icon themes (only "},
        CheckCase{"IconNameADrawnSvg", kTasks + "<label><icon name='drawn-icon-17'/></label></plugin>", ""},
        CheckCase{"IconNameNotInTheThemes", kTasks + "<label><icon name='no-such-icon-17'/></label></plugin>",
                  "2:81: name='no-such-icon-17': no PNG icon of that name in the icon themes; nothing is drawn"},
        CheckCase{"FieldTypo", kTasks + "<label><todayTasks/></label></plugin>",
                  "2:75: unknown element <todayTasks> in a row (did you mean 'todaysTasks'?)"},
        CheckCase{"ShortHex", kTasks + "<label fgcolor='#12345'/></plugin>",
                  "2:75: fgcolor='#12345': a colour is #RRGGBB with six hexadecimal digits; the tasks band reads it as #123450"},
        CheckCase{"ShortHexInTheClock", kClock + "<analogueclock><hourhand fill-color='#12345'/></analogueclock></plugin>",
                  "2:93: fill-color='#12345': a colour is #RRGGBB with six hexadecimal digits; the clock band reads it as #123405"},
        CheckCase{"UnknownSchemeName",
                  "<scheme><color name='COLOR_WARN' value='#C82828'/></scheme>" + kTasks + "<label fgcolor='COLOR_WRAN'/></plugin>",
                  "2:134: fgcolor='COLOR_WRAN': no colour of that name in the layout's scheme (did you mean 'COLOR_WARN'?)"},
        CheckCase{"HeightWithUnit", std::string("<plugin clsid='") + hs_test::kTasksClsid + "' height='30px'/>",
                  "2:56: height='30px': not a number (pixels and sizes are written without a unit); the tasks band reads 0"},
        CheckCase{"HeightZero", std::string("<plugin clsid='") + hs_test::kTasksClsid + "' height='0'/>",
                  "2:56: height='0': a band of height 0 does not show"},
        CheckCase{"FontSizeWithUnit", kTasks + "<label font-size='14px'/></plugin>",
                  "2:75: font-size='14px': not a number"},
        CheckCase{"ClockMode", kClock + "<analogueclock/><clock mode='13'/></plugin>",
                  "2:91: mode='13': not one of 12, 24; no time is shown"},
        CheckCase{"LargeIconOfSmallGif", kTasks + "<label><icon filename='icons/today.gif' iconsize='large'/></label></plugin>",
                  "2:108: iconsize='large': icons/today.gif is a 16x16 GIF picture, drawn at its own size"},
        CheckCase{"LiteralTextInAFixedWidthRow", kTasks + "<label w='100'>Open: <pendingTasks/></label></plugin>",
                  "2:83: literal text inside <label w=\"100\"> takes that w as its own width"},
        // Only the five names XML predefines are read; a comment holds no references.
        CheckCase{"LiteralEntity", kTasks + "<label><text>&copy; &amp;amp; &#169;<!-- &note; --></text></label></plugin>",
                  "2:81: '&copy;': no entity of that name (only &lt; &gt; &amp; &apos; &quot; and &#...; are read); it is drawn as written"},
        CheckCase{"DroppedBlank", kTasks + "<label><text>a</text> <pendingTasks/></label></plugin>",
                  "2:89: the blank between <text> and <pendingTasks> is dropped"},
        CheckCase{"UnknownAttribute", kTasks + "<label><icon filename='icons/today.gif' icon_size='16'/></label></plugin>",
                  "2:108: unknown attribute 'icon_size' on <icon> (did you mean 'iconsize'?)"},
        CheckCase{"MissingFont", kTasks + "<label font-face='No Such Face 17'/></plugin>",
                  "2:75: font-face='No Such Face 17': no installed font of that family; fontconfig substitutes '"},
        CheckCase{"IconIntoTheNextBand", kTasks + "<label y='30'><icon filename='icons/today.gif'/></label></plugin>" + kClock + "<analogueclock/></plugin>",
                  "2:82: icons/today.gif reaches 6 pixels below the band's height of 40: it is drawn into the next band"},
        CheckCase{"ClockWithoutFace", kClock + "</plugin>",
                  "2:1: the clock band has no <analogueclock>: its hands are still drawn"},
        // Far deeper than the band reads: said once where it stops, and no
        // stack runs out.
        CheckCase{"NestedTooDeep", kTasks + "<label>" + Repeat("<text>", 100000) + "x" + Repeat("</text>", 100000) + "</label></plugin>",
                  "2:1263: nested 200 elements deep: the tasks band reads nothing inside this one"},
        // Without a scheme element the tasks band does not start at all.
        CheckCase{"NoScheme", kTasks + "<label><pendingTasks/></label></plugin>",
                  "2:1: the tasks band does not start: the layout has no <scheme> element and no colour scheme file is named", {}, false},
        // The action key's program, looked for as the shell looks for it.
        CheckCase{"ActionProgramMissing", kTasks + "<action target='no-such-program-17'/></plugin>",
                  "2:76: target='no-such-program-17': no such program, file or desktop entry; the action key starts nothing"},
        CheckCase{"ActionTerminalRunsNoProgram", kTasks + "<action target='sh -e no-such-program-17'/></plugin>",
                  "2:76: target='sh -e no-such-program-17': 'sh' is asked to run 'no-such-program-17', which is no program"},
        CheckCase{"ActionCommandLine", kTasks + "<action target='sh -c true'/></plugin>", ""},
        CheckCase{"SelectTheClock", kClock + "<analogueclock/></plugin>",
                  "2:1: --select 1: the clock band is not selectable", {"--select", "1"}}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// Ties the shipped example to the checker: a new rule that the example breaks, or an edit to the
// example that breaks a rule, fails here.
TEST(CheckCommand, TheWorkedExampleIsClean) {
    setenv("HOMESCREEN_DATA", (std::string(HS_SOURCE_DIR) + "/examples/data").c_str(), 1);
    std::string error;
    ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
    const std::string example = std::string(HS_SOURCE_DIR) + "/examples/home.xml";
    const hs_test::ProcessResult r = hs_test::RunHost({"check", example});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, example + ": no problems\n");
}

// One picture of the user's own hides nothing: the example's icons and the
// clock's face are still found in the installed data folder, and the example
// paints as it does from that folder alone. A missing picture names every
// place it was looked for.
TEST(CheckCommand, PicturesAreFoundPerFileThroughTheDataFolders) {
    // The folder is used in two ways: first named directly through HOMESCREEN_DATA for the
    // reference picture, then reached through a link as an installed data folder.
    const std::string stock = std::string(HS_SOURCE_DIR) + "/examples/data";
    setenv("HOMESCREEN_DATA", stock.c_str(), 1);
    std::string error;
    ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
    const std::string dir = hs_test::MakeTempDir("check-per-file");
    const std::string example = std::string(HS_SOURCE_DIR) + "/examples/home.xml";
    // A calendar without entries, so the tasks shown are the same in both renders.
    const std::string tasks = hs_test::WriteFile(dir + "/tasks.ics", "BEGIN:VCALENDAR\nVERSION:2.0\nEND:VCALENDAR\n");
    // The fixed --now holds the clock still. Without it the two pictures could differ by the time
    // between the runs, and the byte comparison at the end would mean nothing.
    const std::vector<std::string> render = {"render", example, "--tasks", tasks, "--now", "2026-03-04T10:08"};
    // Copies the shared arguments on each call, so the two renders differ in their output path
    // alone.
    auto withOutput = [&](const std::string& out) {
        std::vector<std::string> args = render;
        args.insert(args.end(), {"-o", out});
        return args;
    };
    // The reference has to be painted while HOMESCREEN_DATA still names the stock folder, before
    // the environment changes below.
    ASSERT_EQ(hs_test::RunHost(withOutput(dir + "/stock.png")).exitCode, 0);

    // Both values are copied into strings because setenv may invalidate what getenv returned. An
    // unset XDG_DATA_DIRS is kept as an empty string.
    const std::string savedHome = getenv("XDG_DATA_HOME"), savedDirs = getenv("XDG_DATA_DIRS") ? getenv("XDG_DATA_DIRS") : "";
    std::filesystem::create_directories(dir + "/installed");
    // A link is enough to make the stock data look installed: the host looks for
    // homescreen/Home/icons below an XDG data folder.
    std::filesystem::create_symlink(stock, dir + "/installed/homescreen");
    std::filesystem::create_directories(dir + "/user/homescreen/Home/icons");
    // The user's folder now has a Home/icons of its own but none of the example's pictures. A
    // lookup that settled on the first folder that exists, instead of trying each file in turn,
    // would lose them all.
    hs_test::WriteFile(dir + "/user/homescreen/Home/icons/mine.png",
                       hs_test::ReadFile(std::string(HS_SOURCE_DIR) + "/tests/data/png/opaque_3x2.png"));
    // With the direct setting gone, the pictures have to come through the two XDG folders set
    // next.
    unsetenv("HOMESCREEN_DATA");
    setenv("XDG_DATA_HOME", (dir + "/user").c_str(), 1);
    setenv("XDG_DATA_DIRS", (dir + "/installed").c_str(), 1);
    const hs_test::ProcessResult checked = hs_test::RunHost({"check", example});
    const hs_test::ProcessResult rendered = hs_test::RunHost(withOutput(dir + "/layered.png"));
    const std::string missing = hs_test::WriteFile(
        dir + "/missing.xml", "<home><scheme/><default/>\n" + kTasks + "<label><icon filename='icons/none.gif'/></label></plugin></home>");
    const hs_test::ProcessResult looked = hs_test::RunHost({"check", missing});
    // All three runs are done, so the environment is put back before the expectations are judged.
    setenv("HOMESCREEN_DATA", stock.c_str(), 1);
    setenv("XDG_DATA_HOME", savedHome.c_str(), 1);
    setenv("XDG_DATA_DIRS", savedDirs.c_str(), 1);

    EXPECT_EQ(checked.out, example + ": no problems\n") << checked.err;
    EXPECT_EQ(rendered.exitCode, 0) << rendered.err;
    // Render puts its warnings on stderr, so an empty one shows that it missed no picture either.
    EXPECT_EQ(rendered.err, "");
    EXPECT_EQ(hs_test::ReadFile(dir + "/layered.png"), hs_test::ReadFile(dir + "/stock.png"));
    // The order is part of the test: the user's folder is named before the installed one.
    EXPECT_NE(looked.out.find("(looked for " + dir + "/user/homescreen/Home/icons/none.gif, " + dir +
                              "/installed/homescreen/Home/icons/none.gif"),
              std::string::npos)
        << looked.out;
}

// With a colour scheme file named in the registry the tasks band reads its
// colours there, and the clock band reads names only there: check says so
// where the layout's own scheme would mislead, and nowhere else.
TEST(CheckCommand, SaysWhichSchemeEachBandReads) {
    // One layout is checked twice, with a scheme file named in the registry and without, since the
    // same colours are judged differently in the two states.
    setenv("HOMESCREEN_DATA", (std::string(HS_SOURCE_DIR) + "/examples/data").c_str(), 1);
    std::string error;
    ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
    const std::string dir = hs_test::MakeTempDir("check-scheme");
    // The file lacks COLOR_NEW and gives COLOR_ALERT another value than the layout does; these two
    // differences lead to the findings below.
    const std::string file = hs_test::WriteFile(
        dir + "/scheme.xml", "<s><scheme><color name='COLOR_HOMETEXT' value='#1C2430'/>"
                             "<color name='COLOR_ALERT' value='#C82828'/></scheme></s>");
    // COLOR_HOMETEXT differs from the file just in the case of its hexadecimal letters and must
    // not be reported. The label's COLOR_ALERT is silent too, because the file has that name. Each
    // colour has its own line so that the line number in a finding tells them apart.
    const std::string layout = hs_test::WriteFile(
        dir + "/home.xml",
        "<home><default/>\n"
        "<scheme><color name='COLOR_HOMETEXT' value='#1c2430'/>\n"
        "<color name='COLOR_ALERT' value='#FF0000'/>\n"
        "<color name='COLOR_NEW' value='#00FF00'/></scheme>\n" +
            kTasks + "<label fgcolor='COLOR_ALERT'/></plugin>\n" + kClock +
            "<analogueclock><hourhand fill-color='COLOR_NEW'/></analogueclock></plugin></home>\n");
    // The registry keeps the name between runs, so the order counts: set the file, check, clear
    // it, check again.
    ASSERT_EQ(hs_test::RunHost({"scheme", file}).exitCode, 0);
    const hs_test::ProcessResult named = hs_test::RunHost({"check", layout});
    ASSERT_EQ(hs_test::RunHost({"scheme", "--none"}).exitCode, 0);
    const hs_test::ProcessResult none = hs_test::RunHost({"check", layout});

    const std::string takes = ": the tasks band takes its colours from the colour scheme file " + file +
                              " that the registry names, ";
    // Ends the clock's finding in both states, and is therefore written once.
    const std::string onlyTasks = "; the layout's <scheme> has this name, but only the tasks band reads that scheme\n";
    EXPECT_EQ(named.out,
              layout + ":3:27: value='#FF0000'" + takes + "which has #C82828, not from the layout's <scheme>: " +
                  "this colour has no effect (change it in that file, or let the layout's scheme apply with " +
                  "homescreen scheme --none)\n" +
                  layout + ":4:25: value='#00FF00'" + takes + "which has no colour of that name, not from the " +
                  "layout's <scheme>: this colour has no effect (change it in that file, or let the layout's " +
                  "scheme apply with homescreen scheme --none)\n" +
                  layout + ":6:93: fill-color='COLOR_NEW': no colour of that name in the colour scheme file " + file +
                  "; the clock band paints the system's fallback colour" + onlyTasks)
        << named.err;
    // Without a scheme file the tasks band reads the layout's scheme, so its two findings go and
    // the clock's alone remains.
    ASSERT_EQ(std::count(none.out.begin(), none.out.end(), '\n'), 1) << none.out;
    EXPECT_EQ(none.out.rfind(layout + ":6:93: fill-color='COLOR_NEW': the clock band looks colour names up only", 0), 0u)
        << none.out;
    EXPECT_NE(none.out.find(onlyTasks), std::string::npos) << none.out;
}

// The starter layout's action key opens the desktop's task program by its
// desktop entry, else todoman in a terminal; with neither, check says what
// is missing. Each case is a fresh user with only these programs.
TEST(CheckCommand, TheStarterLayoutsActionIsARealTaskProgram) {
    // Each case sets up its own programs, configuration and registry, runs init to write the
    // starter layout, then checks that layout. RegisterPlugins is not called here: init is the one
    // command that runs on the new registry before check.
    setenv("HOMESCREEN_DATA", (std::string(HS_SOURCE_DIR) + "/examples/data").c_str(), 1);
    // Copies to restore from, as the loop replaces all four variables in every round.
    const std::string savedConfig = getenv("XDG_CONFIG_HOME"), savedRegistry = getenv("HOMESCREEN_REGISTRY"),
                      savedDirs = getenv("XDG_DATA_DIRS"), savedPath = getenv("PATH");
    struct Case {
        const char* name;
        bool taskEntry, todoman;
        std::string target, finding;  // finding: what check says of the target, empty: no problems
    };
    const Case cases[] = {
        {"entry", true, true, "org.gnome.Todo.desktop", ""},
        {"todoman", false, true, "x-terminal-emulator -e todo new -i", ""},
        {"neither", false, false, "x-terminal-emulator -e todo new -i",
         "'x-terminal-emulator' is asked to run 'todo', which is no program; the action key starts nothing"},
    };
    for (const Case& c : cases) {
        const std::string dir = hs_test::MakeTempDir(std::string("starter-") + c.name);
        // Programs that only need to be there; the system's folders stay
        // off PATH so that an installed todoman does not count.
        const std::string bin = dir + "/bin";
        std::filesystem::create_directories(bin);
        for (const char* program : {"x-terminal-emulator", "true"}) {
            hs_test::WriteFile(bin + "/" + program, "#!/bin/sh\n");
            // A file counts as a program on PATH by its execute permission, which writing it does
            // not give.
            std::filesystem::permissions(bin + "/" + program, std::filesystem::perms::owner_all);
        }
        if (c.todoman) {
            hs_test::WriteFile(bin + "/todo", "#!/bin/sh\n");
            std::filesystem::permissions(bin + "/todo", std::filesystem::perms::owner_all);
        }
        // Exec names the stub by its full path, so the entry leads to a program that exists.
        if (c.taskEntry)
            hs_test::WriteFile(dir + "/share/applications/org.gnome.Todo.desktop",
                               "[Desktop Entry]\nType=Application\nName=To Do\nExec=" + bin + "/true\n");
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        setenv("HOMESCREEN_REGISTRY", (dir + "/registry").c_str(), 1);
        setenv("XDG_DATA_DIRS", (dir + "/share").c_str(), 1);
        // Replaces PATH instead of adding to it, and comes after the stubs are written.
        setenv("PATH", bin.c_str(), 1);
        const hs_test::ProcessResult init = hs_test::RunHost({"init"});
        const std::string layout = dir + "/config/homescreen/layout.xml";
        const hs_test::ProcessResult checked = hs_test::RunHost({"check", layout});
        // PATH goes back in every round, right after the two runs that need it short. The other
        // three are overwritten by the next round and restored after the loop.
        setenv("PATH", savedPath.c_str(), 1);
        EXPECT_EQ(init.exitCode, 0) << c.name << init.err;
        EXPECT_NE(hs_test::ReadFile(layout).find("<action target=\"" + c.target + "\"/>"), std::string::npos)
            << c.name;
        // What init tells the user has to agree with what it wrote into the layout.
        EXPECT_NE(init.out.find("action:     " + c.target), std::string::npos) << c.name << init.out;
        if (c.finding.empty()) {
            EXPECT_EQ(checked.out, layout + ": no problems\n") << c.name << checked.err;
        } else {
            // Searched for anywhere in the line, so that the starter layout can change without a
            // new line and column here.
            EXPECT_NE(checked.out.find(": target='" + c.target + "': " + c.finding), std::string::npos)
                << c.name << checked.out;
            EXPECT_EQ(std::count(checked.out.begin(), checked.out.end(), '\n'), 1) << c.name << checked.out;
        }
    }
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    setenv("HOMESCREEN_REGISTRY", savedRegistry.c_str(), 1);
    setenv("XDG_DATA_DIRS", savedDirs.c_str(), 1);
}

// Columns as an editor counts them, a byte order mark not among them; a
// selection past the last band is refused as render refuses it.
TEST(CheckCommand, CountsAsAnEditorAndRefusesWhatRenderRefuses) {
    setenv("HOMESCREEN_DATA", (std::string(HS_SOURCE_DIR) + "/examples/data").c_str(), 1);
    std::string error;
    ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
    const std::string dir = hs_test::MakeTempDir("check-edges");
    // The typo's column shows both rules: 16 characters for <home><default/>, 67 for the tag, 7
    // for <label> and 1 for the accented letter put it at 92. Counting bytes would give 93 for the
    // letter's two bytes, and 96 with the three of the mark.
    const std::string marked = hs_test::WriteFile(
        dir + "/marked.xml", "\xEF\xBB\xBF<home><default/>" + kTasks + "<label>\xC3\xA9<todayTasks/></label></plugin><scheme/></home>");
    const hs_test::ProcessResult r = hs_test::RunHost({"check", marked});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.rfind(marked + ":1:92: unknown element <todayTasks>", 0), 0u) << r.out;

    const hs_test::ProcessResult past =
        hs_test::RunHost({"check", std::string(HS_SOURCE_DIR) + "/examples/home.xml", "--select", "4"});
    EXPECT_EQ(past.exitCode, 1);
    // Nothing on standard output: the bad selection is refused on stderr and no verdict on the
    // layout is given.
    EXPECT_EQ(past.out, "");
    EXPECT_NE(past.err.find("--select 4: the layout has 3 plugin elements"), std::string::npos) << past.err;
}

// A task store render refuses, check refuses in render's words, and still
// checks the layout.
TEST(CheckCommand, RefusesTheTaskStoreRenderRefuses) {
    // Render runs first and supplies the wording, so the test holds check to render's message
    // without spelling out its reason.
    setenv("HOMESCREEN_DATA", (std::string(HS_SOURCE_DIR) + "/examples/data").c_str(), 1);
    std::string error;
    ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
    const std::string dir = hs_test::MakeTempDir("check-store");
    // The misspelt element gives check something to find in the layout besides the refused store.
    const std::string layout =
        hs_test::WriteFile(dir + "/home.xml", "<home><scheme/><default/>\n" + kTasks + "<label><todayTasks/></label></plugin></home>");
    const std::string missing = dir + "/nonexistent";
    const hs_test::ProcessResult rendered = hs_test::RunHost({"render", layout, "--tasks", missing, "-o", dir + "/out.png"});
    ASSERT_EQ(rendered.exitCode, 1);
    // Keeps the first line with its newline, as render may say more after it. If stderr had no
    // newline, npos + 1 wraps to 0, the refusal is empty and the assertion below fails.
    const std::string refusal = rendered.err.substr(0, rendered.err.find('\n') + 1);
    ASSERT_EQ(refusal.rfind("homescreen: " + missing + ": ", 0), 0u) << rendered.err;

    const hs_test::ProcessResult checked = hs_test::RunHost({"check", layout, "--tasks", missing});
    EXPECT_EQ(checked.exitCode, 1);
    // The refusal is all that stderr holds; the layout's findings go to standard output.
    EXPECT_EQ(checked.err, refusal);
    EXPECT_EQ(checked.out.rfind(layout + ":2:", 0), 0u) << checked.out;
    EXPECT_EQ(checked.out.find("no problems"), std::string::npos) << checked.out;
}

// What check finds, render says once on stderr and still paints; --quiet
// keeps it to itself. A layout that does not load is the load's one line.
TEST(CheckCommand, RenderWarnsTheSameAndPaints) {
    // The output of check is the yardstick: the warnings expected of render are built from it, so
    // a finding can be reworded without touching this test.
    setenv("HOMESCREEN_DATA", (std::string(HS_SOURCE_DIR) + "/examples/data").c_str(), 1);
    std::string error;
    ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
    const std::string dir = hs_test::MakeTempDir("check-render");
    // Two mistakes in one layout, a misspelt element and a missing picture, so that the order of
    // the warnings is tested as well.
    const std::string layout = hs_test::WriteFile(
        dir + "/home.xml", "<home><scheme/><default/>\n" + kTasks + "<label><todayTasks/><icon filename='icons/none.gif'/></label></plugin></home>");
    const hs_test::ProcessResult checked = hs_test::RunHost({"check", layout});
    ASSERT_EQ(checked.exitCode, 1);
    const std::string tasks = dir + "/tasks";
    const std::string out = dir + "/home.png";
    // The calendar does not exist yet, so this run may fail; it just must not fail with exit code
    // 2 for the way the option is written.
    const hs_test::ProcessResult r = hs_test::RunHost({"render", layout, "--tasks=" + tasks + ".ics", "-o", out});
    EXPECT_NE(r.exitCode, 2) << r.err;  // --tasks=PATH is taken as --tasks PATH
    hs_test::WriteFile(tasks + ".ics", "BEGIN:VCALENDAR\nVERSION:2.0\nEND:VCALENDAR\n");
    const hs_test::ProcessResult rendered = hs_test::RunHost({"render", layout, "--tasks=" + tasks + ".ics", "-o", out});
    EXPECT_EQ(rendered.exitCode, 0) << rendered.err;
    std::string expected;
    std::string::size_type start = 0;
    // Puts the warning prefix before each line and keeps its newline. For "a\nb\n" the first end
    // is 1 and "a\n" is taken, start moves to 2, end becomes 3 and "b\n" is taken, then find
    // returns npos.
    for (std::string::size_type end; (end = checked.out.find('\n', start)) != std::string::npos; start = end + 1)
        expected += "homescreen: warning: " + checked.out.substr(start, end + 1 - start);
    // Equality means that each warning comes once, in check's order, with nothing else on stderr.
    EXPECT_EQ(rendered.err, expected);
    // Writes to the same path again, so the file compared below is the one from this quiet run.
    const hs_test::ProcessResult quiet =
        hs_test::RunHost({"render", layout, "--tasks", tasks + ".ics", "-o", out, "--quiet"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");

    // -o - sends the picture, and only the picture, to standard output.
    const hs_test::ProcessResult piped =
        hs_test::RunHost({"render", layout, "--tasks", tasks + ".ics", "-o", "-", "--quiet"});
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    // The output opens with the eight byte PNG signature, so no text precedes the picture.
    EXPECT_EQ(piped.out.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
    // Equal to the last byte, which also rules out text after the picture.
    EXPECT_EQ(piped.out, hs_test::ReadFile(out));
}

}  // namespace
