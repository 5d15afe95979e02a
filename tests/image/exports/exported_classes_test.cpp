// Links pennant.so and nothing of its objects: every call here must resolve
// through the module's exports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "image/image_cache.h"
#include "image/px_file.h"
#include "image/px_image.h"
#include "image/px_image_bmp.h"
#include "image/px_image_gif.h"
#include "image/px_image_ico.h"
#include "image/px_image_icr.h"
#include "image/px_image_jpg.h"
#include "image/px_image_png.h"

namespace {

TEST(ExportedImageClassesTest, StreamsThroughTheModule) {
    PxMemFile memory;
    ASSERT_TRUE(memory.Open());
    EXPECT_EQ(memory.Write("GIF89a", 1, 6), 6u);
    EXPECT_TRUE(memory.Seek(0, SEEK_SET));
    EXPECT_EQ(memory.GetC(), 'G');
    // Through the base pointer the calls go by the vtable, not by the name of the derived method.
    PxFile* file = &memory;
    // GetC left the position at 1, so this overwrites the 'I': the size stays 6 and the position
    // becomes 2, which the copy below inherits.
    EXPECT_TRUE(file->PutC('!'));
    EXPECT_EQ(file->Size(), 6);
    // The copy takes over the position and the buffer pointer, not a second set of bytes.
    PxMemFile copy(memory);
    EXPECT_EQ(copy.Tell(), 2);
    copy.GetBuffer(true);  // only one of the two may free the buffer

    PxIOFile io;
    // No stream is open, hence -1; Close on the copy still succeeds.
    EXPECT_EQ(io.Size(), -1);
    PxIOFile ioCopy = io;
    EXPECT_TRUE(ioCopy.Close());
}

TEST(ExportedImageClassesTest, ImagesThroughTheModule) {
    EXPECT_EQ(std::u16string(PxImage::GetVersion()), u"PxImage 1.0");
    PxImageGIF gif;
    EXPECT_EQ(gif.GetType(), IMAGE_TYPE_GIF);
    EXPECT_EQ(gif.GetXDPI(), 96);
    ASSERT_NE(gif.Create(4, 4, 8, IMAGE_TYPE_GIF), nullptr);
    gif.SetTransIndex(3);
    // Copy construction and assignment are separate functions, so each has to be called once here.
    PxImageGIF copy(gif);
    EXPECT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.GetTransIndex(), 3);
    EXPECT_EQ(copy.GetNumColors(), 256u);
    PxImageGIF assigned;
    assigned = copy;
    EXPECT_EQ(assigned.GetWidth(), 4u);

    PxImageICO ico;
    PxImageJPG jpg;
    PxImageBMP bmp;
    PxImageICR icr;
    PxImagePNG png;
    PxImagePNG pngCopy(png);
    PxImage* images[] = {&ico, &jpg, &bmp, &icr, &pngCopy};
    DWORD types[] = {IMAGE_TYPE_ICO, IMAGE_TYPE_JPG, IMAGE_TYPE_BMP, IMAGE_TYPE_ICR, IMAGE_TYPE_PNG};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(images[i]->GetType(), types[i]);
    EXPECT_FALSE(png.HasAlpha());

    PxImage plain;
    // The missing type is reported before the file is looked at, so x.gif need not exist.
    EXPECT_FALSE(plain.Load(u"x.gif"));
    EXPECT_STREQ(plain.GetLastError(), "Not initialized for any type.");
    // Decode also takes a PxFile*, so a bare nullptr would be ambiguous.
    EXPECT_FALSE(gif.Decode(static_cast<FILE*>(nullptr)));
}

TEST(ExportedImageClassesTest, CacheThroughTheModule) {
    ImageCache cache;
    EXPECT_EQ(ImageCache::TypeFromFileName(u"a.ICO"), IMAGE_TYPE_ICO);
    PxImage* image = cache.Create(IMAGE_TYPE_JPG);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetType(), IMAGE_TYPE_JPG);
    EXPECT_EQ(cache.CreateFromFile(u"/missing/x.gif"), nullptr);
    // The JPG image and the entry left behind by the failed load.
    EXPECT_EQ(cache.GetCount(), 2);
}

}  // namespace
