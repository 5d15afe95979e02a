// Icon directories under each caller's policies: the reader never reads past
// the input, keeps no more entries than the header counts, and what it keeps
// agrees with what it says about the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/picture/ico_directory.h"

namespace {

void Check(const uint8_t* data, size_t size, const hs::IcoDirectoryQuirks& quirks) {
    hs::BoundedReader reader(data, size);
    hs::IcoDirectory directory;
    const hs::DecodeResult result = hs::ReadIcoDirectory(reader, quirks, directory);
    if (directory.entries.size() > directory.header.count) std::abort();
    const size_t entryBytes = hs::IcoEntryBytes(quirks.shape);
    // A complete directory was all there; an incomplete one was not.
    const bool allThere =
        size >= hs::kIcoHeaderBytes && (size - hs::kIcoHeaderBytes) / entryBytes >= directory.header.count;
    if (result == hs::DecodeResult::kComplete && !allThere) std::abort();
    if (result == hs::DecodeResult::kIncomplete && allThere) std::abort();
    if (result == hs::DecodeResult::kComplete && !quirks.dropEntriesOutsideInput &&
        directory.entries.size() != directory.header.count)
        std::abort();
    for (const hs::IcoDirectoryEntry& e : directory.entries)
        if (quirks.dropEntriesOutsideInput && !hs::RangeFits(e.imageOffset, e.bytesInRes, size)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const hs::IcoDirectoryQuirks* quirks :
         {&hs::kIcoQuirksForImages, &hs::kIcoQuirksForExtractedFiles, &hs::kIcoQuirksForGroupResources})
        Check(data, size, *quirks);
    return 0;
}
