// Dense variants of pictures: where NAME@Nx.EXT is looked for, and which of
// the files beside a picture a screen of each scale takes.
#include "platform/picture/dense_pictures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/base/wide_string.h"
#include "tests/support/test_env.h"

namespace {

TEST(DensePictures, TheScaleGoesBeforeTheExtensionOfTheFileItself) {
    const struct {
        const char16_t* name;
        const char16_t* dense;
    } cases[] = {
        {u"\\Home\\icons\\mail.ico", u"\\Home\\icons\\mail@2x.ico"},
        {u"face.tar.bmp", u"face.tar@2x.bmp"},              // the last dot only
        {u"\\Home\\v1.2\\face", u"\\Home\\v1.2\\face@2x"},  // a folder's dot is not an extension
        {u"/data/v1.2/face", u"/data/v1.2/face@2x"},
        {u".face", u"@2x.face"},
        {u"", u"@2x"},
    };
    for (const auto& c : cases) EXPECT_EQ(hs::DensePictureName(c.name, 2), c.dense) << hs::ToUtf8(c.name);
    EXPECT_EQ(hs::DensePictureName(u"a.gif", 4), u"a@4x.gif");
}

TEST(DensePictures, TheScalesOwnThenTheNearestDenserElseNone) {
    const struct {
        const char* name;
        std::vector<int> there;  // the variants beside the picture
        int scale;
        int found;  // 0: none, the plain picture is shown
    } cases[] = {
        {"AtScaleOneNeverAVariant", {2}, 1, 0}, {"ItsOwn", {2, 3}, 2, 2}, {"TheNearestDenser", {3, 4}, 2, 3},
        {"NeverALesserOne", {2}, 3, 0},         {"NoneThere", {}, 2, 0},  {"BeyondTheLargestScale", {4}, 5, 4},
    };
    for (const auto& c : cases) {
        const std::string dir = hs_test::MakeTempDir(c.name);
        for (int s : c.there) hs_test::WriteFile(dir + "/pic@" + std::to_string(s) + "x.gif", "GIF89a");
        const std::u16string plain = hs::ToUtf16(dir + "/pic.gif");
        const hs::DensePicture found = hs::FindDensePicture(plain.c_str(), c.scale);
        if (c.found == 0) {
            EXPECT_TRUE(found.name.empty()) << c.name << ": " << hs::ToUtf8(found.name);
            continue;
        }
        EXPECT_EQ(found.name, hs::DensePictureName(plain.c_str(), c.found)) << c.name;
        EXPECT_EQ(found.scale, c.found) << c.name;
    }
}

TEST(DensePictures, AFolderOfThatNameIsNoPicture) {
    const std::string dir = hs_test::MakeTempDir("folder");
    ASSERT_EQ(mkdir((dir + "/pic@2x.gif").c_str(), 0755), 0);
    hs_test::WriteFile(dir + "/pic@3x.gif", "GIF89a");
    const hs::DensePicture found = hs::FindDensePicture(hs::ToUtf16(dir + "/pic.gif").c_str(), 2);
    EXPECT_EQ(found.scale, 3);
}

}  // namespace
