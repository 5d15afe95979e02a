// Answers kept between runs: a render keeps fontconfig's font matches and
// ICU's date and time formats, the next one uses them, and anything they
// depend on that changed (or a damaged file) sends the request to the
// library again.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/homescreen/host_fixture.h"
#include "tests/homescreen/host_process.h"
#include "tests/support/test_env.h"

namespace {

// The two faces draw the digits differently, so the pixels of a render tell which of these paths
// the kept file made it use.
constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// Replaces every `from` in `text` with `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text. Replacing "\nV\t" with "\nV\t0." puts the
    // searched text back in, and a search from the same place would find it again without end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Renders of a clock band with a cache folder of the test's own; `file` is
// the kept file under test.
class KeptAnswers : public ::testing::Test {
protected:
    // Only the pointers are kept, so both arguments must outlive the fixture; the derived classes
    // pass string literals.
    KeptAnswers(const char* fileName, const char* clockElements) : m_fileName(fileName), m_elements(clockElements) {}

    void SetUp() override {
        setenv("TZ", "UTC", 1);
        unsetenv("FONTCONFIG_FILE");
        std::string error;
        ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
        dir = hs_test::MakeTempDir("kept-answers");
        cacheHome = dir + "/cache";
        // The host inherits this environment. The folder does not exist yet, so the first render
        // of a test finds no kept file and has to ask the library.
        setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
        file = cacheHome + "/homescreen/" + m_fileName;
        layout = hs_test::WriteFile(dir + "/home.xml",
                                    std::string("<home bgcolor='#FFFFFF'><default/><plugin clsid='") + hs_test::kClockClsid +
                                        "' height='40' font-face='DejaVu Sans' font-size='20' fgcolor='#000000'>" +
                                        m_elements + "</plugin></home>");
    }
    void TearDown() override {
        // The variables belong to the whole test process, so they are put back here, which also
        // runs after a failed assertion, before another test renders.
        unsetenv("FONTCONFIG_FILE");
        unsetenv("ICU_DATA");
        setenv("XDG_CACHE_HOME", (hs_test::ProcessTempDir() + "/cache").c_str(), 1);
    }

    // The picture of one render, or an empty one when it failed.
    std::vector<uint8_t> Render() {
        const std::string out = dir + "/out.png";
        hs_test::ProcessResult r =
            hs_test::RunHost({"render", layout, "-o", out, "--now", "2026-12-22T09:41", "--quiet"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // This holds for every render here, so a stale or damaged kept file must neither fail the
        // run nor write a message.
        EXPECT_EQ(r.err, "");
        hs_test::Picture p;
        // Two failed renders would compare equal as empty vectors, which is why the tests first
        // assert that their reference picture is not empty.
        if (r.exitCode != 0 || !hs_test::ReadPng(out, &p)) return {};
        return p.rgba;
    }

    std::string dir, cacheHome, file, layout;

private:
    const char* m_fileName;
    const char* m_elements;
};

class FontCache : public KeptAnswers {
protected:
    FontCache() : KeptAnswers("font-matches", "<clock mode='24' x='4' y='4'/>") {}
};

TEST_F(FontCache, KeepsTheAnswersAndUsesThemInTheNextRun) {
    const std::vector<uint8_t> sans = Render();
    ASSERT_FALSE(sans.empty());
    const std::string kept = hs_test::ReadFile(file);
    // The fields of a line are separated by tabs, and the path of the face follows the family name
    // and two numbers.
    EXPECT_NE(kept.find(std::string("M\tDejaVu Sans\t400\t0\t") + kSans), std::string::npos) << kept;

    // A kept answer is taken as it stands: pointed at another face, the next
    // render draws with that face without asking fontconfig.
    hs_test::WriteFile(file, Replaced(kept, kSans, kSerif));
    const std::vector<uint8_t> serif = Render();
    ASSERT_FALSE(serif.empty());
    EXPECT_NE(serif, sans) << "the kept (serif) answer was not used";

    // Nothing it depends on changed, so the file is left as it is.
    EXPECT_EQ(hs_test::ReadFile(file), Replaced(kept, kSans, kSerif));
    // A further run gives the same picture, so using the kept answer once does not wear it out.
    EXPECT_EQ(Render(), serif);
}

// Each of these changes what fontconfig would answer, so a kept answer from
// before it no longer counts.
TEST_F(FontCache, AsksAgainWhenWhatTheAnswersDependOnChanged) {
    // `make` gets the round's own home folder and runs between the render that fills the file and
    // the one that must distrust it.
    struct Change {
        const char* name;
        std::function<void(const std::string& dir)> make;
    };
    const std::vector<Change> changes = {
        {"fontconfig's own setting in the environment",
         [](const std::string&) { setenv("FONTCONFIG_FILE", "/etc/fonts/fonts.conf", 1); }},
        {"a user configuration file made",
         [](const std::string& dir) {
             // The configuration holds no rules, so the right answer stays the sans face and only
             // the appearance of the file is under test.
             hs_test::WriteFile(dir + "/config/fontconfig/fonts.conf",
                                "<?xml version='1.0'?><!DOCTYPE fontconfig SYSTEM 'urn:fontconfig:fonts.dtd'>"
                                "<fontconfig></fontconfig>");
         }},
        {"a font folder made", [](const std::string& dir) { mkdir((dir + "/data/fonts").c_str(), 0755); }},
    };
    // These are copies, because the setenv calls below may invalidate what getenv returned. Both
    // variables must be set on entry, as a string cannot be made from a null pointer.
    const std::string savedConfig = getenv("XDG_CONFIG_HOME"), savedData = getenv("XDG_DATA_HOME");
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // A new home for each round keeps the files and folders made by one change from being
        // there already in the next.
        const std::string home = hs_test::MakeTempDir("font-cache-change");
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        // The parent folders exist before the first render, so that `make` alters one thing only.
        // mkdir creates a single level and needs them too.
        mkdir((home + "/config").c_str(), 0755);
        mkdir((home + "/data").c_str(), 0755);
        unsetenv("FONTCONFIG_FILE");
        // Without last round's file the reference picture and the kept answer both come from
        // fontconfig under the new folders.
        unlink(file.c_str());
        const std::vector<uint8_t> sans = Render();
        ASSERT_FALSE(sans.empty());
        // The serif path marks the answer as the old one: if it is used the picture changes, and
        // if it is kept the path stays in the file.
        hs_test::WriteFile(file, Replaced(hs_test::ReadFile(file), kSans, kSerif));

        change.make(home);
        EXPECT_EQ(Render(), sans) << "the stale answer was used";
        EXPECT_EQ(hs_test::ReadFile(file).find(kSerif), std::string::npos) << "the stale answer was kept";
    }
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    setenv("XDG_DATA_HOME", savedData.c_str(), 1);
}

TEST_F(FontCache, ADamagedFileIsNoAnswer) {
    const std::vector<uint8_t> sans = Render();
    ASSERT_FALSE(sans.empty());
    const std::string kept = hs_test::ReadFile(file);
    const std::string fifo = dir + "/fifo.ttf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)},
        {"cut short in a line", kept.substr(0, kept.size() - 5)},
        {"a kept face whose file is gone", Replaced(kept, kSans, dir + "/gone.ttf")},
        // Opened for reading, a FIFO waits for a writer for good.
        {"a kept face whose file is a FIFO", Replaced(kept, kSans, fifo)},
        {"an escape of no meaning", Replaced(kept, "DejaVu Sans\t400", "DejaVu\\q Sans\t400")},
        {"a number out of range", Replaced(kept, "\t400\t0\t", "\t99999999999\t0\t")},
        {"empty", ""},
    };
    for (const auto& [name, text] : damaged) {
        SCOPED_TRACE(name);
        hs_test::WriteFile(file, text);
        EXPECT_EQ(Render(), sans);
        EXPECT_NE(hs_test::ReadFile(file).find(std::string("\t") + kSans), std::string::npos)
            << "fontconfig's answer was not kept again";
    }
}

TEST_F(FontCache, ACacheFolderThatCannotBeMadeKeepsNothing) {
    // A regular file stands at the cache path, so no folder can be made below it. Render still
    // demands exit code 0 and an empty stderr, so the host has to go on silently.
    hs_test::WriteFile(cacheHome, "a file where the folder would be");
    EXPECT_FALSE(Render().empty());
}

// A cache folder that someone else can write in may hold a link planted
// under a kept file's name, pointing at a file of the user's: nothing is
// read from there or written through it, and the render says why once.
TEST_F(FontCache, AFolderOthersControlKeepsNothingAndSaysSoOnce) {
    struct Folder {
        const char* name;
        const char* cause;
        std::function<int(const std::string& folder)> make;
    };
    const std::vector<Folder> folders = {
        {"writable by others", "writable by others", [](const std::string& f) { return chmod(f.c_str(), 0777); }},
        {"owned by another user", "owned by another user",
         [](const std::string& f) { return geteuid() == 0 ? chown(f.c_str(), 65534, 65534) : -1; }},
    };
    const std::string own = hs_test::WriteFile(dir + "/own.txt", "the user's own file\n");
    std::vector<std::string> unmade;
    for (const Folder& folder : folders) {
        SCOPED_TRACE(folder.name);
        const std::string home = hs_test::MakeTempDir("foreign-cache");
        setenv("XDG_CACHE_HOME", home.c_str(), 1);
        const std::string cache = home + "/homescreen";
        ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
        if (folder.make(cache) != 0) {
            unmade.push_back(folder.name);  // giving a folder away takes root
            continue;
        }
        ASSERT_EQ(symlink(own.c_str(), (cache + "/font-matches").c_str()), 0);
        const hs_test::ProcessResult r = hs_test::RunHost(
            {"render", layout, "-o", dir + "/out.png", "--now", "2026-12-22T09:41", "--quiet"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "homescreen: " + cache + ": the cache folder is " + folder.cause +
                             ": fonts and date formats are not kept there\n");
        EXPECT_EQ(hs_test::ReadFile(own), "the user's own file\n") << "written through the planted link";
        struct stat st;
        EXPECT_TRUE(lstat((cache + "/font-matches").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    }
    if (!unmade.empty()) GTEST_SKIP() << "not tried: a folder " << unmade.front();
}

class DateFormatCache : public KeptAnswers {
protected:
    DateFormatCache()
        : KeptAnswers("date-formats", "<clock mode='24' x='4' y='2'/><date mode='long' x='64' y='2'/>") {}

    // Both are ICU date patterns, with their tabs so that only a whole field matches. For the
    // pinned day the first writes "Tuesday, December 22, 2026" and the second "22 December", which
    // makes the pictures differ.
    static constexpr const char* kLongDate = "\tEEEE, MMMM d, y\t";
    static constexpr const char* kDayAndMonth = "\td MMMM\t";
};

TEST_F(DateFormatCache, KeepsTheFormatsAndUsesThemInTheNextRun) {
    const std::vector<uint8_t> icu = Render();
    ASSERT_FALSE(icu.empty());
    const std::string kept = hs_test::ReadFile(file);
    ASSERT_NE(kept.find(kLongDate), std::string::npos) << kept;
    ASSERT_NE(kept.find("\xff" "HH':'mm\tHH':'mm\t"), std::string::npos) << kept;
    // Equal pixels show that the kept formats are right, not that they were used; the doctored
    // file below shows that.
    EXPECT_EQ(Render(), icu) << "the kept formats write another picture than ICU's formatters";

    // A kept format is taken as it stands: made the day and month alone, the
    // next render writes that, without ICU's formatters.
    const std::string doctored = Replaced(kept, kLongDate, kDayAndMonth);
    hs_test::WriteFile(file, doctored);
    const std::vector<uint8_t> dayAndMonth = Render();
    ASSERT_FALSE(dayAndMonth.empty());
    EXPECT_NE(dayAndMonth, icu) << "the kept (day and month) format was not used";
    EXPECT_EQ(hs_test::ReadFile(file), doctored);
}

// Each of these may change what ICU writes, so formats kept before it no
// longer count.
TEST_F(DateFormatCache, FormatsAgainWhenIcuChanged) {
    ASSERT_FALSE(Render().empty());
    const std::string kept = hs_test::ReadFile(file);
    const std::vector<uint8_t> icu = Render();
    const size_t library = kept.find("\nP\t");
    ASSERT_NE(library, std::string::npos) << kept;
    // The first field of the P line starts 3 characters after `library`, and `state` is the tab
    // that ends it. In "\nP\tx\t5" these are 0 and 4, and a "1" put in behind the tab turns the 5
    // into 15. The offset is measured in `kept` but used after the long date was shortened, so it
    // holds while this line stands ahead of the date format.
    const size_t state = kept.find('\t', library + 3);
    struct Change {
        const char* name;
        std::function<std::string(const std::string&)> apply;  // on the file's text
    };
    const std::vector<Change> changes = {
        {"ICU's data folder set",
         [this](const std::string& text) {
             // This change is made in the environment, and the text goes back as it came.
             setenv("ICU_DATA", dir.c_str(), 1);
             return text;
         }},
        {"written by another version of ICU",
         [](const std::string& text) { return Replaced(text, "\nV\t", "\nV\t0."); }},
        {"one of ICU's libraries changed since",
         [state](const std::string& text) { return text.substr(0, state + 1) + "1" + text.substr(state + 1); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Takes back the first change, so that each later round tests its own change alone.
        unsetenv("ICU_DATA");
        hs_test::WriteFile(file, change.apply(Replaced(kept, kLongDate, kDayAndMonth)));
        EXPECT_EQ(Render(), icu) << "the stale format was used";
        EXPECT_EQ(hs_test::ReadFile(file).find(kDayAndMonth), std::string::npos) << "the stale format was kept";
    }
}

TEST_F(DateFormatCache, ADamagedFileIsNoAnswer) {
    const std::vector<uint8_t> icu = Render();
    ASSERT_FALSE(icu.empty());
    const std::string kept = hs_test::ReadFile(file);
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)},
        {"cut short in a line", kept.substr(0, kept.size() - 5)},
        {"an escape of no meaning", Replaced(kept, "\tDecember\t", "\tDecem\\qber\t")},
        {"a field not written without ICU", Replaced(kept, kLongDate, "\tG EEEE\t")},
        {"an open quote", Replaced(kept, kLongDate, "\t'EEEE\t")},
        {"a name missing", Replaced(kept, "\tDecember\t", "\t")},
        // Texts no locale has, whose date would be too long to draw.
        {"a pattern of 900 KB", Replaced(kept, kLongDate, "\t" + std::string(900 << 10, ' ') + "EEEE, MMMM d, y\t")},
        {"a name of 900 KB", Replaced(kept, "\tDecember\t", "\tDecember" + std::string(900 << 10, 'r') + "\t")},
        {"empty", ""},
    };
    for (const auto& [name, text] : damaged) {
        SCOPED_TRACE(name);
        hs_test::WriteFile(file, text);
        EXPECT_EQ(Render(), icu);
        EXPECT_NE(hs_test::ReadFile(file).find(kLongDate), std::string::npos) << "ICU's format was not kept again";
    }
}

}  // namespace
