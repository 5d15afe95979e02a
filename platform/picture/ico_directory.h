// The directory of an icon: a 6-byte header (reserved word, type, count) and
// `count` entries, one per image. Icon and cursor files store 16-byte entries
// that end in the image's offset; a program's group-icon resource stores the
// same entries two bytes shorter, ending in the ID of the icon resource that
// holds the image. One reader serves the image library's ICO decoder and the
// shell's icon extraction; each says which of the policies below it needs.
//
// Policies (quirk settings), each a field of IcoDirectoryQuirks:
//
// - acceptCursors: type 2 (cursor) is read as well as type 1 (icon). The
//   image library reads cursors, whose images are laid out as icons' are;
//   browsers' icon decoders take both types too. Icon extraction refuses
//   them: ExtractIconExW answers for icons, and a cursor's entries hold its
//   hot spot where an icon's hold planes and depth, which the extractor
//   ranks entries by.
// - requireZeroReserved: the first word must be 0. In a file it is what tells
//   an icon from other bytes given an .ico name, and every reader of icon
//   files checks it. A group-icon resource is already known for what it is by
//   its place in the resource tree, so there the word is not looked at.
// - dropEntriesOutsideInput: entries whose image (offset and size) does not lie
//   inside the reader's bytes are left out, and the others kept. Icon
//   extraction picks among the images that are there. The image library keeps
//   every entry: an entry's index is the frame its caller asked for, so
//   leaving one out would shift the others, and its image is refused only
//   when it is asked for ("ICO image beyond the end of the file."). LibGfx's
//   ICO loader refuses the whole file instead.
//
// Not a policy: a directory whose entries do not all fit in the input is
// incomplete, and every caller refuses it; the entries read are kept in the
// result for those who want to know what was there. Width and height bytes
// stay as stored (0 means 256 to the shell, but the image library creates
// its images from the bytes unchanged); PixelWidth and PixelHeight read them
// the shell's way.
#pragma once

#include <vector>

#include "platform/base/bounded_reader.h"
#include "platform/base/types.h"
#include "platform/picture/decode_result.h"

namespace hs {

enum class IcoEntryShape {
    kFileEntry,      // 16 bytes, ending in the image's offset from the directory's start
    kResourceEntry,  // 14 bytes, ending in the 16-bit ID of the icon resource
};

struct IcoDirectoryQuirks {
    IcoEntryShape shape;
    bool acceptCursors;
    bool requireZeroReserved;
    bool dropEntriesOutsideInput;
};

// The image library's ICO decoder: icons and cursors, every entry kept in its place.
inline constexpr IcoDirectoryQuirks kIcoQuirksForImages = {IcoEntryShape::kFileEntry, true, true, false};
// ExtractIconExW over an .ico file: icons only, the images that are there.
inline constexpr IcoDirectoryQuirks kIcoQuirksForExtractedFiles = {IcoEntryShape::kFileEntry, false, true, true};
// ExtractIconExW over a group-icon resource of a PE file.
inline constexpr IcoDirectoryQuirks kIcoQuirksForGroupResources = {IcoEntryShape::kResourceEntry, false, false, false};

inline constexpr size_t kIcoHeaderBytes = 6;
inline constexpr uint16_t kIcoTypeIcon = 1;
inline constexpr uint16_t kIcoTypeCursor = 2;

struct IcoDirectoryHeader {
    uint16_t reserved = 0;
    uint16_t type = 0;  // 1 icon, 2 cursor
    uint16_t count = 0;
};

struct IcoDirectoryEntry {
    uint8_t width = 0;  // 0 stands for 256
    uint8_t height = 0;
    uint8_t colorCount = 0;
    uint8_t reserved = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t bytesInRes = 0;
    uint32_t imageOffset = 0;  // file entries: from the directory's first byte
    uint16_t resourceId = 0;   // resource entries

    uint32_t PixelWidth() const { return width ? width : 256u; }
    uint32_t PixelHeight() const { return height ? height : 256u; }
};

struct IcoDirectory {
    IcoDirectoryHeader header;
    std::vector<IcoDirectoryEntry> entries;
};

// Bytes one entry of the shape takes.
HS_EXPORT size_t IcoEntryBytes(IcoEntryShape shape);

// The header at the reader's position: incomplete when fewer than 6 bytes are
// left, invalid when the quirks refuse its reserved word or type.
HS_EXPORT DecodeResult ReadIcoDirectoryHeader(BoundedReader& reader, const IcoDirectoryQuirks& quirks,
                                              IcoDirectoryHeader& out);
// `count` entries at the reader's position into `out` (emptied first):
// incomplete when the input ends before the last, with those read kept. The
// reader's bytes start with the directory, so its size bounds the images.
HS_EXPORT DecodeResult ReadIcoDirectoryEntries(BoundedReader& reader, const IcoDirectoryQuirks& quirks, uint16_t count,
                                               std::vector<IcoDirectoryEntry>& out);
// The header and its entries.
HS_EXPORT DecodeResult ReadIcoDirectory(BoundedReader& reader, const IcoDirectoryQuirks& quirks, IcoDirectory& out);

}  // namespace hs
