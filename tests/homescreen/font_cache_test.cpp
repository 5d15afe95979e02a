// The font matches kept between runs: a render keeps fontconfig's answers,
// the next one uses them, and anything they depend on that changed (or a
// damaged file) sends the request to fontconfig again.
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

// Checks the file of font matches that the host keeps under XDG_CACHE_HOME, by looking at both the
// file and the rendered pictures. The tests share one method: render once to fill the file, alter
// it, render again and compare the pixels. Swapping the sans path for the serif one makes the use
// of a kept answer visible, as the picture then changes. The fixture gives each test a new folder,
// so its first render starts without a kept file.
constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// Replaces every `from` in `text` with `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again: "a" to "aa" turns "aba" into "aabaa". `from` must not be empty, as it would
    // match at every position and the loop would not end. Text without a match comes back
    // unchanged.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class FontCache : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        unsetenv("FONTCONFIG_FILE");
        std::string error;
        ASSERT_TRUE(hs_test::RegisterPlugins(&error)) << error;
        dir = hs_test::MakeTempDir("font-cache");
        cacheHome = dir + "/cache";
        setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
        cache = cacheHome + "/homescreen/font-matches";
        layout = hs_test::WriteFile(dir + "/home.xml",
                                    std::string("<home bgcolor='#FFFFFF'><default/><plugin clsid='") + hs_test::kClockClsid +
                                        "' height='40' font-face='DejaVu Sans' font-size='20' fgcolor='#000000'>"
                                        "<clock mode='24' x='4' y='4'/></plugin></home>");
    }
    void TearDown() override {
        unsetenv("FONTCONFIG_FILE");
        // The environment belongs to the whole test process, so the cache folder is pointed away
        // from this test's own before another test runs.
        setenv("XDG_CACHE_HOME", (hs_test::ProcessTempDir() + "/cache").c_str(), 1);
    }

    // The picture of one render, or an empty one when it failed.
    std::vector<uint8_t> Render() {
        const std::string out = dir + "/out.png";
        // The fixed time keeps the clock's digits the same in every run, so two pictures can
        // differ by the font alone.
        hs_test::ProcessResult r =
            hs_test::RunHost({"render", layout, "-o", out, "--now", "2026-12-22T09:41", "--quiet"});
        // EXPECT and not ASSERT, because googletest's ASSERT macros need a function that returns
        // void. The exit code is looked at again below: out.png may still be there from an earlier
        // render. Callers reject an empty result first, or two failures would compare as equal.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        hs_test::Picture p;
        if (r.exitCode != 0 || !hs_test::ReadPng(out, &p)) return {};
        return p.rgba;
    }

    std::string dir, cacheHome, cache, layout;
};

TEST_F(FontCache, KeepsTheAnswersAndUsesThemInTheNextRun) {
    const std::vector<uint8_t> sans = Render();
    ASSERT_FALSE(sans.empty());
    const std::string kept = hs_test::ReadFile(cache);
    // Fields are separated by tabs, with the font file last. The damaged texts further down are
    // made by replacing parts of this very line, so a change of the format has to be carried over
    // to them.
    EXPECT_NE(kept.find(std::string("M\tDejaVu Sans\t400\t0\t") + kSans), std::string::npos) << kept;

    // A kept answer is taken as it stands: pointed at another face, the next
    // render draws with that face without asking fontconfig.
    hs_test::WriteFile(cache, Replaced(kept, kSans, kSerif));
    const std::vector<uint8_t> serif = Render();
    ASSERT_FALSE(serif.empty());
    EXPECT_NE(serif, sans) << "the kept (serif) answer was not used";

    // Nothing it depends on changed, so the file is left as it is.
    EXPECT_EQ(hs_test::ReadFile(cache), Replaced(kept, kSans, kSerif));
    EXPECT_EQ(Render(), serif);
}

// Each of these changes what fontconfig would answer, so a kept answer from
// before it no longer counts.
TEST_F(FontCache, AsksAgainWhenWhatTheAnswersDependOnChanged) {
    struct Change {
        const char* name;
        std::function<void(const std::string& dir)> make;
    };
    const std::vector<Change> changes = {
        {"fontconfig's own setting in the environment",
         [](const std::string&) { setenv("FONTCONFIG_FILE", "/etc/fonts/fonts.conf", 1); }},
        {"a user configuration file made",
         [](const std::string& dir) {
             hs_test::WriteFile(dir + "/config/fontconfig/fonts.conf",
                                "<?xml version='1.0'?><!DOCTYPE fontconfig SYSTEM 'urn:fontconfig:fonts.dtd'>"
                                "<fontconfig></fontconfig>");
         }},
        {"a font folder made", [](const std::string& dir) { mkdir((dir + "/data/fonts").c_str(), 0755); }},
    };
    // Copied into strings, since a later setenv may invalidate the pointers getenv returned.
    const std::string savedConfig = getenv("XDG_CONFIG_HOME"), savedData = getenv("XDG_DATA_HOME");
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const std::string home = hs_test::MakeTempDir("font-cache-change");
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        // Both folders are made before the first render of the round, so that the change itself is
        // the one thing that differs between the two renders.
        mkdir((home + "/config").c_str(), 0755);
        mkdir((home + "/data").c_str(), 0755);
        unsetenv("FONTCONFIG_FILE");
        // Undoes the earlier round: without the setting and the kept file, the next render has to
        // ask fontconfig and gives the sans picture to compare with. In the first round there may
        // be no file to remove, which does no harm.
        unlink(cache.c_str());
        const std::vector<uint8_t> sans = Render();
        ASSERT_FALSE(sans.empty());
        hs_test::WriteFile(cache, Replaced(hs_test::ReadFile(cache), kSans, kSerif));

        change.make(home);
        // Fontconfig is expected to answer sans after every one of the changes, so a serif picture
        // can only come from the altered file.
        EXPECT_EQ(Render(), sans) << "the stale answer was used";
        EXPECT_EQ(hs_test::ReadFile(cache).find(kSerif), std::string::npos) << "the stale answer was kept";
    }
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    setenv("XDG_DATA_HOME", savedData.c_str(), 1);
}

TEST_F(FontCache, ADamagedFileIsNoAnswer) {
    const std::vector<uint8_t> sans = Render();
    ASSERT_FALSE(sans.empty());
    const std::string kept = hs_test::ReadFile(cache);
    // The explicit length of 11, 8 bytes of PNG signature and 3 zero bytes, keeps the zeros;
    // without it the string would end at the first one.
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)},
        {"cut short in a line", kept.substr(0, kept.size() - 5)},
        {"a kept face whose file is gone", Replaced(kept, kSans, dir + "/gone.ttf")},
        {"an escape of no meaning", Replaced(kept, "DejaVu Sans\t400", "DejaVu\\q Sans\t400")},
        {"a number out of range", Replaced(kept, "\t400\t0\t", "\t99999999999\t0\t")},
        {"empty", ""},
    };
    for (const auto& [name, text] : damaged) {
        SCOPED_TRACE(name);
        hs_test::WriteFile(cache, text);
        // Render also expects exit code 0 and an empty standard error, so a damaged file must be
        // passed over without a word.
        EXPECT_EQ(Render(), sans);
        EXPECT_NE(hs_test::ReadFile(cache).find(std::string("\t") + kSans), std::string::npos)
            << "fontconfig's answer was not kept again";
    }
}

TEST_F(FontCache, ACacheFolderThatCannotBeMadeKeepsNothing) {
    // A plain file at the place of XDG_CACHE_HOME makes it impossible to create the homescreen
    // folder below it; the render must succeed all the same.
    hs_test::WriteFile(cacheHome, "a file where the folder would be");
    EXPECT_FALSE(Render().empty());
}

}  // namespace
