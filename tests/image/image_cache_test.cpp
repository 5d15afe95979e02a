/*
 * Checks how ImageCache picks an image type from a file name, creates the class for that type and
 * counts what it holds. Create and CreateFromFile hand out plain pointers to images the cache
 * keeps and frees, so the tests delete nothing. The count tells a request that was refused
 * outright, which adds no entry, from a load that failed, which does.
 */
#include "image/image_cache.h"

#include <gtest/gtest.h>

#include "image/px_image_bmp.h"
#include "image/px_image_gif.h"
#include "image/px_image_ico.h"
#include "image/px_image_icr.h"
#include "image/px_image_jpg.h"
#include "image/px_image_png.h"

namespace {

// Only the last extension counts, in either case, and it needs its dot: ".gif" has a type while
// "gif" and "j.gif.txt" have none.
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
    // One past the last type; the loop below runs through all the valid ones, 1 to 6.
    EXPECT_EQ(cache.Create(7), nullptr);
    EXPECT_EQ(cache.GetCount(), 0);

    PxImage* bmp = cache.Create(IMAGE_TYPE_BMP);
    PxImage* gif = cache.Create(IMAGE_TYPE_GIF);
    PxImage* jpg = cache.Create(IMAGE_TYPE_JPG);
    PxImage* ico = cache.Create(IMAGE_TYPE_ICO);
    PxImage* icr = cache.Create(IMAGE_TYPE_ICR);
    PxImage* png = cache.Create(IMAGE_TYPE_PNG);
    // The casts check the real class, which GetType alone would not prove.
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
        EXPECT_FALSE(image->IsValid());
    }
    // Six images made by name and six by the loop; asking for a type again does not reuse an
    // earlier image.
    EXPECT_EQ(cache.GetCount(), 12);
    // The cache owns them: filling one with pixels leaks nothing at teardown.
    EXPECT_NE(gif->Create(16, 16, 8, IMAGE_TYPE_GIF), nullptr);
}

TEST(ImageCacheTest, EveryRequestMakesANewImageAndFailuresStay) {
    ImageCache cache;
    EXPECT_EQ(cache.CreateFromFile(u"/no/such/picture.gif"), nullptr);
    // The entry outlives the failed load, and the same name asked for again adds another one.
    EXPECT_EQ(cache.GetCount(), 1);
    EXPECT_EQ(cache.CreateFromFile(u"/no/such/picture.gif"), nullptr);
    EXPECT_EQ(cache.GetCount(), 2);
    EXPECT_EQ(cache.CreateFromFile(u"picture.svg"), nullptr);  // unknown: nothing added
    EXPECT_EQ(cache.CreateFromFile(nullptr), nullptr);
    EXPECT_EQ(cache.GetCount(), 2);
    // Both images stay alive in the cache, so equal pointers could only mean that one was handed
    // out twice.
    EXPECT_NE(cache.Create(IMAGE_TYPE_ICO), cache.Create(IMAGE_TYPE_ICO));
}

}  // namespace
