/*
 * Turns the bytes of an icon directory into a header and a list of entries, advancing the caller's
 * reader along the way. The header must be read first, since its count sets how many entries
 * follow it. Between calls the only state is the reader's position.
 */
#include "platform/picture/ico_directory.h"

#include <algorithm>

namespace hs {
namespace {

// Fields are read in stored order; the shape decides the last one, and the other of imageOffset
// and resourceId keeps its 0.
bool ReadEntry(BoundedReader& r, IcoEntryShape shape, IcoDirectoryEntry& e) {
    if (!r.U8(e.width) || !r.U8(e.height) || !r.U8(e.colorCount) || !r.U8(e.reserved) || !r.U16(e.planes) ||
        !r.U16(e.bitCount) || !r.U32(e.bytesInRes))
        return false;
    return shape == IcoEntryShape::kFileEntry ? r.U32(e.imageOffset) : r.U16(e.resourceId);
}

}  // namespace

size_t IcoEntryBytes(IcoEntryShape shape) { return shape == IcoEntryShape::kFileEntry ? 16 : 14; }

DecodeResult ReadIcoDirectoryHeader(BoundedReader& reader, const IcoDirectoryQuirks& quirks, IcoDirectoryHeader& out) {
    if (reader.Remaining() < kIcoHeaderBytes) return DecodeResult::kIncomplete;
    // These results can go unchecked because six bytes are known to remain.
    reader.U16(out.reserved);
    reader.U16(out.type);
    reader.U16(out.count);
    if (quirks.requireZeroReserved && out.reserved != 0) return DecodeResult::kInvalid;
    const bool typeTaken = out.type == kIcoTypeIcon || (quirks.acceptCursors && out.type == kIcoTypeCursor);
    return typeTaken ? DecodeResult::kComplete : DecodeResult::kInvalid;
}

DecodeResult ReadIcoDirectoryEntries(BoundedReader& reader, const IcoDirectoryQuirks& quirks, uint16_t count,
                                     std::vector<IcoDirectoryEntry>& out) {
    out.clear();
    // Sized by what the input can hold, not by the count it claims.
    out.reserve(std::min<size_t>(count, reader.Remaining() / IcoEntryBytes(quirks.shape)));
    for (uint16_t i = 0; i < count; ++i) {
        IcoDirectoryEntry e;
        if (!ReadEntry(reader, quirks.shape, e)) return DecodeResult::kIncomplete;
        // Offsets count from the directory's start, hence Size() and not what remains. A dropped
        // entry still uses up its turn: count 3 with one outside yields two entries and kComplete.
        if (quirks.dropEntriesOutsideInput && !RangeFits(e.imageOffset, e.bytesInRes, reader.Size())) continue;
        out.push_back(e);
    }
    return DecodeResult::kComplete;
}

DecodeResult ReadIcoDirectory(BoundedReader& reader, const IcoDirectoryQuirks& quirks, IcoDirectory& out) {
    // Cleared first, so a refused header leaves no entries from an earlier call.
    out.entries.clear();
    const DecodeResult header = ReadIcoDirectoryHeader(reader, quirks, out.header);
    if (header != DecodeResult::kComplete) return header;
    return ReadIcoDirectoryEntries(reader, quirks, out.header.count, out.entries);
}

}  // namespace hs
