// The icon resources of a PE file (.exe, .dll; PE32 and PE32+): the group-icon
// directories and the icon images they name. Only the resource tree is read;
// nothing of the file is run or mapped.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace hs {

struct ByteRange {
    size_t offset = 0;
    size_t size = 0;
};

struct PeIconResources {
    std::vector<ByteRange> groups;  // RT_GROUP_ICON data, in resource order
    std::vector<uint32_t> groupIds; // their IDs (0 for named groups)
    std::vector<std::pair<uint32_t, ByteRange>> icons;  // RT_ICON data by ID
    const ByteRange* FindIcon(uint32_t id) const;
};

// False (with a reason) when the file is no PE file or its resource tree is
// damaged; a PE file without icons gives true and empty lists.
bool ReadPeIconResources(const uint8_t* data, size_t size, PeIconResources& out, std::string& error);

}  // namespace hs
