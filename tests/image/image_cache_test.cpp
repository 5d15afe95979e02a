/*
 * Checks how ImageCache chooses a type from a file name, makes the matching image class, and
 * shares decoded pictures between requests. GetCount is the main probe: it rises with each image
 * the cache takes in, failed loads included, so an unchanged count shows that an image was reused
 * or that none was made. The sharing tests work on files in temporary directories, since they
 * link, copy and rewrite them.
 */
#include "image/image_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "image/px_image_bmp.h"
#include "image/px_image_gif.h"
#include "image/px_image_ico.h"
#include "image/px_image_icr.h"
#include "image/px_image_jpg.h"
#include "image/px_image_png.h"
#include "platform/base/wide_string.h"
#include "platform/kernel/files.h"
#include "tests/support/test_env.h"

namespace {

// The type follows from the last extension, without regard to case, and the dot is required:
// "j.gif.txt" and a bare "gif" have no type, while ".gif" does. Names ending in exe, dll and lnk
// all give the ICR type.
TEST(ImageCacheTest, TypeFromFileNameByExtension) {
    struct Case {
        const WCHAR* name;
        ImageType type;
    } cases[] = {
        {u"\\Windows\\a.JPG", IMAGE_TYPE_JPG},
        {u"b.gif", IMAGE_TYPE_GIF},
        {u"c.Bmp", IMAGE_TYPE_BMP},
        {u"d.Ico", IMAGE_TYPE_ICO},
        {u"e.EXE", IMAGE_TYPE_ICR},
        {u"f.dll", IMAGE_TYPE_ICR},
        {u"g.lnk", IMAGE_TYPE_ICR},
        {u".gif", IMAGE_TYPE_GIF},
        {u"h.png", IMAGE_TYPE_PNG},
        {u"H.PNG", IMAGE_TYPE_PNG},
        {u"h.svg", IMAGE_TYPE_NONE},
        {u"jpg", IMAGE_TYPE_NONE},
        {u"i.jpeg", IMAGE_TYPE_NONE},
        {u"", IMAGE_TYPE_NONE},
        {u"gif", IMAGE_TYPE_NONE},
        {u"j.gif.txt", IMAGE_TYPE_NONE},
        {nullptr, IMAGE_TYPE_NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageCache::TypeFromFileName(c.name), c.type)
            << (c.name ? std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) : "null");
    }
}

TEST(ImageCacheTest, CreateMakesTheClassOfTheType) {
    ImageCache cache;
    EXPECT_EQ(cache.Create(IMAGE_TYPE_NONE), nullptr);
    // 7 is the first number past the six types.
    EXPECT_EQ(cache.Create(7), nullptr);
    EXPECT_EQ(cache.GetCount(), 0);

    PxImage* bmp = cache.Create(IMAGE_TYPE_BMP);
    PxImage* gif = cache.Create(IMAGE_TYPE_GIF);
    PxImage* jpg = cache.Create(IMAGE_TYPE_JPG);
    PxImage* ico = cache.Create(IMAGE_TYPE_ICO);
    PxImage* icr = cache.Create(IMAGE_TYPE_ICR);
    PxImage* png = cache.Create(IMAGE_TYPE_PNG);
    // The casts check the class of the object itself, which GetType alone would not show.
    EXPECT_NE(dynamic_cast<PxImageBMP*>(bmp), nullptr);
    EXPECT_NE(dynamic_cast<PxImageGIF*>(gif), nullptr);
    EXPECT_NE(dynamic_cast<PxImageJPG*>(jpg), nullptr);
    EXPECT_NE(dynamic_cast<PxImageICO*>(ico), nullptr);
    EXPECT_NE(dynamic_cast<PxImageICR*>(icr), nullptr);
    EXPECT_NE(dynamic_cast<PxImagePNG*>(png), nullptr);
    for (DWORD type = 1; type <= 6; ++type) {
        PxImage* image = cache.Create(type);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetType(), type);
        // A created image has its type but no pixels until something is loaded or created in it.
        EXPECT_FALSE(image->IsValid());
    }
    // Six images made by name and six by the loop; the two refused types added none.
    EXPECT_EQ(cache.GetCount(), 12);
    // The cache owns them: filling one with pixels leaks nothing at teardown.
    EXPECT_NE(gif->Create(16, 16, 8, IMAGE_TYPE_GIF), nullptr);
}

// CreateFromFile puts the image into the cache before loading it, so a failed load returns null
// yet still raises the count, and asking again adds another.
TEST(ImageCacheTest, EveryRequestMakesANewImageAndFailuresStay) {
    ImageCache cache;
    EXPECT_EQ(cache.CreateFromFile(u"/no/such/picture.gif"), nullptr);
    EXPECT_EQ(cache.GetCount(), 1);
    EXPECT_EQ(cache.CreateFromFile(u"/no/such/picture.gif"), nullptr);
    EXPECT_EQ(cache.GetCount(), 2);
    EXPECT_EQ(cache.CreateFromFile(u"picture.svg"), nullptr);  // unknown: nothing added
    EXPECT_EQ(cache.CreateFromFile(nullptr), nullptr);
    EXPECT_EQ(cache.GetCount(), 2);
    // Create shares nothing: two calls for one type give two images.
    EXPECT_NE(cache.Create(IMAGE_TYPE_ICO), cache.Create(IMAGE_TYPE_ICO));
}

// One picture file drawn as many icons is decoded once: the requests that
// would give the same picture share its image, and those that would not
// (another file, other settings, the file rewritten) have their own.
TEST(ImageCacheTest, LoadSharedDecodesAFileOnceForTheSameSettings) {
    const std::string dir = hs_test::MakeTempDir("shared-images");
    const std::string picture = hs_test::ReadFile(std::string(HS_TEST_DATA_DIR) + "/png/opaque_3x2.png");
    const std::string path = hs_test::WriteFile(dir + "/icon.png", picture);
    hs_test::WriteFile(dir + "/copy.png", picture);
    // The link's target is relative, so it resolves within the directory the link is in.
    ASSERT_EQ(symlink("icon.png", (dir + "/link.png").c_str()), 0);
    const std::u16string name = hs::PlatformPath(path);
    ImageCache::LoadSettings icon;
    icon.type = IMAGE_TYPE_PNG;
    icon.sized = true;
    icon.size = 16;

    ImageCache cache;
    bool loaded = false;
    PxImage* first = cache.LoadShared(icon, name.c_str(), &loaded);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(loaded) << first->GetLastError();
    // The layout width is the picture's own 3 pixels, not the 16 asked for in the settings.
    EXPECT_EQ(first->GetLayoutWidth(), 3u);
    for (int i = 0; i < 19; ++i) {
        // Reset before each request, so that a shared answer has to report success by itself.
        loaded = false;
        EXPECT_EQ(cache.LoadShared(icon, name.c_str(), &loaded), first);
        EXPECT_TRUE(loaded);
    }
    // The path differs but the file behind it is the same, so the key must be the file's identity
    // and not its name.
    EXPECT_EQ(cache.LoadShared(icon, hs::PlatformPath(dir + "/link.png").c_str(), &loaded), first)
        << "another name of the same file";
    EXPECT_EQ(cache.GetCount(), 1);

    struct Case {
        const char* what;
        // Changes a single field of a fresh copy of the icon settings, so each case shows that
        // this field alone separates two requests.
        void (*change)(ImageCache::LoadSettings&);
    } const others[] = {
        {"another size", [](ImageCache::LoadSettings& s) { s.size = 32; }},
        {"another frame", [](ImageCache::LoadSettings& s) { s.frame = 1; }},
        {"unsized", [](ImageCache::LoadSettings& s) { s.sized = false; }},
        {"fitted", [](ImageCache::LoadSettings& s) { s.fitSize = 2; }},
        {"dense", [](ImageCache::LoadSettings& s) { s.pixelScale = 2; }},
    };
    LONG count = cache.GetCount();
    for (const Case& c : others) {
        ImageCache::LoadSettings settings = icon;
        c.change(settings);
        PxImage* image = cache.LoadShared(settings, name.c_str(), &loaded);
        EXPECT_NE(image, first) << c.what;
        // Each variant must add exactly one image; the repeated request below must add none, or
        // the next round's count would be off.
        EXPECT_EQ(cache.GetCount(), ++count) << c.what;
        EXPECT_EQ(cache.LoadShared(settings, name.c_str(), &loaded), image) << c.what << ", asked again";
    }
    // The copy holds the same bytes but is a file of its own, and contents are not compared, so it
    // gets its own image.
    EXPECT_EQ(cache.LoadShared(icon, hs::PlatformPath(dir + "/copy.png").c_str(), &loaded)->GetLayoutWidth(), 3u);
    EXPECT_EQ(cache.GetCount(), ++count) << "another file of the same bytes";

    // Rewritten with another picture, the file is read again.
    hs_test::WriteFile(path, hs_test::ReadFile(std::string(HS_TEST_DATA_DIR) + "/png/palette_trns_3x3.png"));
    // Settings and path are unchanged here, so only the state of the file can tell this request
    // from the first. The new picture is 3 x 3 where the old one was 3 x 2, so the heights below
    // tell them apart.
    PxImage* rewritten = cache.LoadShared(icon, name.c_str(), &loaded);
    EXPECT_NE(rewritten, first);
    EXPECT_EQ(rewritten->GetLayoutHeight(), 3u);
    EXPECT_EQ(first->GetLayoutHeight(), 2u) << "the earlier image is kept for those that hold it";
}

// What cannot be known by its identity is loaded anew, as Create and Load
// would; what does not decode is shared with its reason like any picture.
TEST(ImageCacheTest, LoadSharedFailures) {
    const std::string dir = hs_test::MakeTempDir("shared-failures");
    // The signature is a valid PNG one and what follows is not, so the failure comes from decoding
    // and not from opening the file.
    const std::u16string damaged = hs::PlatformPath(hs_test::WriteFile(dir + "/damaged.png", "\x89PNG\r\n\x1a\nnot"));
    const std::u16string missing = hs::PlatformPath(dir + "/missing.png");
    ImageCache::LoadSettings png;
    png.type = IMAGE_TYPE_PNG;
    ImageCache cache;
    bool loaded = true;
    PxImage* failed = cache.LoadShared(png, damaged.c_str(), &loaded);
    // Unlike CreateFromFile, LoadShared hands back the failed image, so the caller can read its
    // error; success is told only through `loaded`.
    ASSERT_NE(failed, nullptr);
    EXPECT_FALSE(loaded);
    EXPECT_STRNE(failed->GetLastError(), "");
    // Set to true again, so that the shared failure has to write false itself.
    loaded = true;
    EXPECT_EQ(cache.LoadShared(png, damaged.c_str(), &loaded), failed);
    EXPECT_FALSE(loaded);

    PxImage* absent = cache.LoadShared(png, missing.c_str(), &loaded);
    ASSERT_NE(absent, nullptr);
    EXPECT_FALSE(loaded);
    // A missing file has no identity to be found by, so each request makes a new failed image.
    EXPECT_NE(cache.LoadShared(png, missing.c_str(), &loaded), absent);
    // One image for the damaged file, asked for twice, and two for the missing one.
    EXPECT_EQ(cache.GetCount(), 3);

    // With the type left at its default there is no class to make, so the result is null even
    // though the file exists.
    ImageCache::LoadSettings none;
    EXPECT_EQ(cache.LoadShared(none, damaged.c_str(), &loaded), nullptr);
    EXPECT_FALSE(loaded);
}

}  // namespace
