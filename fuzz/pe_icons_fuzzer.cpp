// PE files into the icon-resource reader, and every icon image it finds into
// the icon image reader.
#include "platform/pe_resources.h"
#include "platform/picture_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    hs::PeIconResources resources;
    std::string error;
    if (!hs::ReadPeIconResources(data, size, resources, error)) return 0;
    for (const auto& icon : resources.icons) {
        hs::Picture picture;
        hs::DecodeIconImage(data + icon.second.offset, icon.second.size, picture, error);
    }
    return 0;
}
