// The icon directory reader and the table of picture kinds: input cut short
// against input that contradicts the format, under each caller's quirks.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixtures.h"
#include "platform/picture/ico_directory.h"
#include "platform/picture/picture_readers.h"

using namespace fixtures;
using hs::DecodeResult;

namespace {

Bytes Header(uint16_t reserved, uint16_t type, uint16_t count) {
    Bytes b;
    Put16(b, reserved);
    Put16(b, type);
    Put16(b, count);
    return b;
}

// A 16-byte file entry: width, height, colours, reserved, planes, bits, size, offset.
Bytes FileEntry(uint8_t width, uint32_t size, uint32_t offset) {
    Bytes b = {width, width, 0, 0};
    Put16(b, 1);
    Put16(b, 8);
    Put32(b, size);
    Put32(b, offset);
    return b;
}

// A 14-byte group-resource entry: the same up to the size, then the icon's ID.
Bytes ResourceEntry(uint8_t width, uint16_t id) {
    Bytes b = {width, width, 0, 0};
    Put16(b, 1);
    Put16(b, 32);
    Put32(b, 1000);
    Put16(b, id);
    return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 6 + 2 * 16 bytes of directory, then 8 bytes standing for images.
const Bytes kTwoEntries = Header(0, 1, 2) + FileEntry(16, 4, 38) + FileEntry(32, 4, 42) + Bytes(8, 0xAB);

}  // namespace

TEST(IcoDirectory, TellsInputCutShortFromInvalidInput) {
    const auto& images = hs::kIcoQuirksForImages;
    const auto& files = hs::kIcoQuirksForExtractedFiles;
    const auto& groups = hs::kIcoQuirksForGroupResources;
    struct Case {
        const char* name;
        Bytes bytes;
        const hs::IcoDirectoryQuirks& quirks;
        DecodeResult result;
        size_t entries;
    } cases[] = {
        {"empty", {}, images, DecodeResult::kIncomplete, 0},
        {"header cut", Bytes{0, 0, 1, 0, 1}, files, DecodeResult::kIncomplete, 0},
        {"two entries", kTwoEntries, images, DecodeResult::kComplete, 2},
        {"no entries", Header(0, 1, 0), files, DecodeResult::kComplete, 0},
        {"second entry missing", Header(0, 1, 2) + FileEntry(16, 4, 0), images, DecodeResult::kIncomplete, 1},
        {"entry cut", Header(0, 1, 1) + Bytes(10, 0), images, DecodeResult::kIncomplete, 0},
        {"65535 claimed, one stored", Header(0, 1, 0xFFFF) + FileEntry(16, 0, 0), files, DecodeResult::kIncomplete, 1},
        {"type 0", Header(0, 0, 0), images, DecodeResult::kInvalid, 0},
        {"type 3", Header(0, 3, 1) + FileEntry(16, 0, 0), images, DecodeResult::kInvalid, 0},
        // Cursors: read as images, refused by icon extraction.
        {"cursor as image", Header(0, 2, 1) + FileEntry(16, 0, 0), images, DecodeResult::kComplete, 1},
        {"cursor extracted", Header(0, 2, 1) + FileEntry(16, 0, 0), files, DecodeResult::kInvalid, 0},
        // The reserved word: checked in files, not in resources.
        {"reserved 1 in a file", Header(1, 1, 0), files, DecodeResult::kInvalid, 0},
        {"reserved 1 in a resource", Header(1, 1, 1) + ResourceEntry(32, 7), groups, DecodeResult::kComplete, 1},
        {"resource entries are 14 bytes", Header(0, 1, 2) + ResourceEntry(16, 1) + ResourceEntry(32, 2), groups,
         DecodeResult::kComplete, 2},
        {"resource entry cut", Header(0, 1, 2) + ResourceEntry(16, 1) + Bytes(13, 0), groups, DecodeResult::kIncomplete,
         1},
        // Images outside the bytes: kept at their index for the image library, left out for extraction.
        {"image past the end kept", Header(0, 1, 1) + FileEntry(16, 4, 200), images, DecodeResult::kComplete, 1},
        {"image past the end dropped", Header(0, 1, 2) + FileEntry(16, 4, 200) + FileEntry(32, 2, 0), files,
         DecodeResult::kComplete, 1},
        {"offset plus size wraps", Header(0, 1, 1) + FileEntry(16, 0x20, 0xFFFFFFF0u), files, DecodeResult::kComplete,
         0},
        {"image ends at the last byte", Header(0, 1, 1) + FileEntry(16, 2, 20), files, DecodeResult::kComplete, 1},
    };
    for (const Case& c : cases) {
        hs::BoundedReader reader(c.bytes.data(), c.bytes.size());
        hs::IcoDirectory directory;
        EXPECT_EQ(hs::ReadIcoDirectory(reader, c.quirks, directory), c.result) << c.name;
        EXPECT_EQ(directory.entries.size(), c.entries) << c.name;
    }
}

TEST(IcoDirectory, EntriesKeepTheirStoredFields) {
    hs::BoundedReader reader(kTwoEntries.data(), kTwoEntries.size());
    hs::IcoDirectory directory;
    ASSERT_EQ(hs::ReadIcoDirectory(reader, hs::kIcoQuirksForImages, directory), DecodeResult::kComplete);
    EXPECT_EQ(directory.header.count, 2);
    const hs::IcoDirectoryEntry& second = directory.entries[1];
    EXPECT_EQ(second.width, 32);
    EXPECT_EQ(second.bitCount, 8);
    EXPECT_EQ(second.bytesInRes, 4u);
    EXPECT_EQ(second.imageOffset, 42u);

    const Bytes group = Header(0, 1, 1) + ResourceEntry(0, 0x1234);
    hs::BoundedReader groupReader(group.data(), group.size());
    ASSERT_EQ(hs::ReadIcoDirectory(groupReader, hs::kIcoQuirksForGroupResources, directory), DecodeResult::kComplete);
    ASSERT_EQ(directory.entries.size(), 1u);
    EXPECT_EQ(directory.entries[0].resourceId, 0x1234);
    EXPECT_EQ(directory.entries[0].width, 0);  // stored as written; 256 pixels to the shell
    EXPECT_EQ(directory.entries[0].PixelWidth(), 256u);
}

TEST(PictureKinds, EachKindIsFoundByItsSignatureAndItsNames) {
    struct Case {
        Bytes start;
        hs::PictureKind kind;
    } sniffed[] = {
        {{0xFF, 0xD8, 0xFF, 0xE0}, hs::PictureKind::kJpeg},
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, hs::PictureKind::kPng},
        {{'G', 'I', 'F', '8', '9', 'a'}, hs::PictureKind::kGif},
        {{'B', 'M', 0, 0}, hs::PictureKind::kBmp},
        {{0, 0, 1, 0, 1, 0}, hs::PictureKind::kIco},
        {{0, 0, 2, 0, 1, 0}, hs::PictureKind::kIco},
        {{'M', 'Z', 0x90, 0}, hs::PictureKind::kIconResource},
        {{0x89, 'P', 'N', 'G'}, hs::PictureKind::kNone},  // a signature cut short
        {{0, 0, 3, 0}, hs::PictureKind::kNone},
        {{}, hs::PictureKind::kNone},
    };
    for (const Case& c : sniffed)
        EXPECT_EQ(hs::SniffPictureKind(c.start.data(), c.start.size()), c.kind) << c.start.size();

    // Every name of every row leads back to that row, in either case: no
    // extension shadows another.
    for (const hs::PictureFormatRow& row : hs::PictureFormats()) {
        EXPECT_EQ(hs::FindPictureFormat(row.kind), &row) << row.name;
        for (const char16_t* ending : row.extensions) {
            if (!ending) continue;
            std::u16string upper = u"A";
            for (const char16_t* p = ending; *p; ++p) upper += char16_t(*p >= u'a' && *p <= u'z' ? *p - 32 : *p);
            EXPECT_EQ(hs::PictureKindFromFileName((u"a" + std::u16string(ending)).c_str()), row.kind) << row.name;
            EXPECT_EQ(hs::PictureKindFromFileName(upper.c_str()), row.kind) << row.name;
        }
    }
    EXPECT_EQ(hs::FindPictureFormat(hs::PictureKind::kNone), nullptr);
}

TEST(PictureKinds, KindsWithoutAReaderHereAreRefusedByTheDispatcher) {
    // An icon file and a program are kinds the table knows, but no picture
    // service decodes them whole; the reason stays the one for unknown bytes.
    for (const Bytes& bytes : {Header(0, 1, 0), Bytes{'M', 'Z', 0, 0}, Bytes{1, 2, 3}}) {
        hs::Picture picture;
        std::string error;
        EXPECT_FALSE(hs::DecodePicture(bytes.data(), bytes.size(), picture, error));
        EXPECT_EQ(error, "not a picture format the decompressor knows");
    }
}
