#include "clock/clock_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "clock_test_support.h"
#include "platform/files.h"
#include "platform/wide_string.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

std::u16string Found(const std::u16string& name) {
    WCHAR path[262];
    for (WCHAR& c : path) c = u'?';
    path[261] = 0;
    if (!FindImageFile(name.c_str(), path, 262)) {
        EXPECT_EQ(path[0], u'?') << "destination touched";
        return u"<none>";
    }
    return path;
}

class FindImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dataHome_ = hs::AppDataFolder() + "/home";
        cwd_ = fs::current_path();
        work_ = hs_test::MakeTempDir("find-image-" + std::to_string(counter_++));
        fs::current_path(work_);
        unsetenv("HOMESCREEN_AUTORUN");
    }
    void TearDown() override {
        fs::current_path(cwd_);
        unsetenv("HOMESCREEN_AUTORUN");
        for (const std::string& f : cleanup_) fs::remove(f);
    }
    std::string dataHome_;
    fs::path cwd_;
    std::string work_;
    std::vector<std::string> cleanup_;
    static inline int counter_ = 0;
};

TEST_F(FindImageFileTest, CandidatesInOrder) {
    const std::string name = "face-" + std::to_string(getpid()) + ".png";
    const std::u16string wide = hs::ToUtf16(name);

    EXPECT_EQ(Found(wide), u"<none>");

    // Only in the "windows" folder (relative, as on the device's root).
    hs_test::WriteFile(work_ + "/windows/" + name, "w");
    EXPECT_EQ(Found(wide), u"windows\\" + wide);

    // The storage card's autorun folder, cut after its first folder.
    const std::string cardHome = "/tmp/home";
    setenv("HOMESCREEN_AUTORUN", ("/tmp/card-" + std::to_string(getpid()) + "/2577/autorun.exe").c_str(), 1);
    hs_test::WriteFile(cardHome + "/" + name, "c");
    cleanup_.push_back(cardHome + "/" + name);
    EXPECT_EQ(Found(wide), u"/tmp/home\\" + wide);

    // The application-data folder's "home" subfolder comes before both.
    hs_test::WriteFile(dataHome_ + "/" + name, "d");
    EXPECT_EQ(Found(wide), hs::ToUtf16(hs::AppDataFolder()) + u"\\home\\" + wide);

    // The name itself comes first of all.
    hs_test::WriteFile(work_ + "/" + name, "n");
    EXPECT_EQ(Found(wide), wide);
}

TEST_F(FindImageFileTest, AbsoluteNamesAndFolders) {
    std::string absolute = hs_test::WriteFile(work_ + "/faces/dial.bmp", "x");
    EXPECT_EQ(Found(hs::ToUtf16(absolute)), hs::ToUtf16(absolute));
    // Backslashed names reach the same file.
    hs_test::WriteFile(dataHome_ + "/sub/dial2.bmp", "x");
    EXPECT_EQ(Found(u"sub\\dial2.bmp"), hs::ToUtf16(hs::AppDataFolder()) + u"\\home\\sub\\dial2.bmp");
}

TEST_F(FindImageFileTest, LongNamesAreCutNotOverrun) {
    // A name of 300 units: every candidate is cut at 261 and none opens.
    EXPECT_EQ(Found(std::u16string(300, u'a')), u"<none>");
    // The destination's capacity bounds the copy.
    std::string name(250, 'b');
    hs_test::WriteFile(work_ + "/" + name, "x");
    WCHAR small[16];
    ASSERT_TRUE(FindImageFile(hs::ToUtf16(name).c_str(), small, 16));
    EXPECT_EQ(std::u16string(small), std::u16string(15, u'b'));
}

}  // namespace
