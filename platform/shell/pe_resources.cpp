#include "platform/shell/internal/pe_resources.h"

#include <algorithm>
#include <set>

#include "platform/base/bounded_reader.h"

namespace hs {
namespace {

constexpr uint32_t kRtIcon = 3;
constexpr uint32_t kRtGroupIcon = 14;
// Directories deeper than type, name and language are not followed, and no
// directory is entered twice, so a tree whose offsets point back at itself
// cannot make the walk loop.
constexpr int kMaxDepth = 3;

bool Fail(std::string& error, const char* text) {
    error = text;
    return false;
}

struct Section {
    uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

class ResourceTree {
public:
    ResourceTree(const uint8_t* data, size_t size, size_t base, size_t limit, const std::vector<Section>& sections)
        : m_data(data), m_size(size), m_base(base), m_limit(limit), m_sections(sections) {}

    // Leaf data (offset and size in the file) under the entries of a type directory.
    bool Collect(uint32_t type, std::vector<ByteRange>& ranges, std::vector<uint32_t>& ids, std::string& error) {
        // Each call walks from the root again; without this the second call would find the root
        // already visited and report a loop.
        m_visited.clear();
        std::vector<Entry> types;
        if (!ReadDirectory(0, types, error)) return false;
        for (const Entry& t : types) {
            // A named entry's id is the offset of its name, so it must not be compared with a type
            // number. A type that is absent adds nothing and is no error.
            if (t.named || t.id != type) continue;
            if (!t.subdirectory) return Fail(error, "resource type entry is not a directory");
            std::vector<Entry> names;
            if (!ReadDirectory(t.offset, names, error)) return false;
            for (const Entry& n : names) {
                ByteRange range;
                // The name entry counts as depth 2, so one more directory, the languages, may
                // follow; another below that would be depth 4 and fails.
                if (!FirstLeaf(n, 2, range, error)) return false;
                ranges.push_back(range);
                ids.push_back(n.named ? 0 : n.id);
            }
        }
        return true;
    }

private:
    struct Entry {
        bool named;
        uint32_t id;
        bool subdirectory;
        uint32_t offset;
    };

    // Reads a 16-byte header, whose last two fields count the named and the numbered entries, then
    // 8 bytes for each entry. The top bit of an entry's first word marks a name, that of the
    // second a subdirectory: a target of 0x80000018 is a directory at offset 0x18.
    bool ReadDirectory(uint32_t offset, std::vector<Entry>& entries, std::string& error) {
        if (!m_visited.insert(offset).second) return Fail(error, "resource directory loops");
        BoundedReader r(m_data + m_base, m_limit);
        uint16_t named, ids;
        if (!r.Seek(offset) || !r.Skip(12) || !r.U16(named) || !r.U16(ids))
            return Fail(error, "resource directory beyond the section");
        size_t count = size_t(named) + ids;
        // Checked before the loop, whose reads ignore their results: 3 entries need 24 bytes left.
        if (count > r.Remaining() / 8) return Fail(error, "resource directory entries beyond the section");
        for (size_t i = 0; i < count; ++i) {
            uint32_t name = 0, target = 0;
            r.U32(name);
            r.U32(target);
            entries.push_back({(name & 0x80000000u) != 0, name & 0x7FFFFFFFu, (target & 0x80000000u) != 0,
                               target & 0x7FFFFFFFu});
        }
        return true;
    }

    // The first leaf below an entry (the first language of a resource).
    bool FirstLeaf(Entry e, int depth, ByteRange& range, std::string& error) {
        while (e.subdirectory) {
            if (++depth > kMaxDepth) return Fail(error, "resource tree too deep");
            std::vector<Entry> children;
            if (!ReadDirectory(e.offset, children, error)) return false;
            if (children.empty()) return Fail(error, "resource directory empty");
            e = children[0];
        }
        BoundedReader r(m_data + m_base, m_limit);
        uint32_t rva, length;
        if (!r.Seek(e.offset) || !r.U32(rva) || !r.U32(length)) return Fail(error, "resource data entry beyond the section");
        size_t fileOffset;
        if (!RvaToFile(rva, length, fileOffset)) return Fail(error, "resource data beyond the file");
        range = {fileOffset, length};
        return true;
    }

    // Maps an address range through the first section that contains its start: with a section at
    // 0x2000 stored at 0x600, address 0x2010 becomes 0x610. The range must lie wholly in the
    // section's stored bytes, so data in a tail that exists only in memory is refused.
    bool RvaToFile(uint32_t rva, uint32_t length, size_t& fileOffset) const {
        for (const Section& s : m_sections) {
            uint32_t span = s.virtualSize ? s.virtualSize : s.rawSize;
            if (rva < s.virtualAddress || rva - s.virtualAddress >= span) continue;
            uint32_t inside = rva - s.virtualAddress;
            if (inside > s.rawSize || length > s.rawSize - inside) return false;
            if (!RangeFits(size_t(s.rawOffset) + inside, length, m_size)) return false;
            fileOffset = size_t(s.rawOffset) + inside;
            return true;
        }
        return false;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_base;
    size_t m_limit;
    // A reference, not a copy: the section list must outlive the tree.
    const std::vector<Section>& m_sections;
    std::set<uint32_t> m_visited;
};

}  // namespace

// The first of duplicate IDs wins, and named icons are stored under 0. The pointer leads into
// icons and holds only until that vector changes.
const ByteRange* PeIconResources::FindIcon(uint32_t id) const {
    for (const auto& icon : icons)
        if (icon.first == id) return &icon.second;
    return nullptr;
}

bool ReadPeIconResources(const uint8_t* data, size_t size, PeIconResources& out, std::string& error) {
    out = PeIconResources();
    BoundedReader r(data, size);
    uint16_t mz;
    uint32_t peOffset, signature;
    if (!r.U16(mz) || mz != 0x5A4D) return Fail(error, "not a PE file");
    if (!r.Seek(0x3C) || !r.U32(peOffset) || !r.Seek(peOffset) || !r.U32(signature) || signature != 0x00004550)
        return Fail(error, "not a PE file");
    uint16_t machine, sectionCount, optionalSize, characteristics, magic;
    if (!r.U16(machine) || !r.U16(sectionCount) || !r.Skip(12) || !r.U16(optionalSize) || !r.U16(characteristics))
        return Fail(error, "PE header truncated");
    size_t optionalStart = r.Position();
    if (!r.U16(magic)) return Fail(error, "PE header truncated");
    // The data directories start at 96 (PE32) or 112 (PE32+) bytes into the optional header.
    size_t directoriesAt;
    if (magic == 0x10B) directoriesAt = 96;
    else if (magic == 0x20B) directoriesAt = 112;
    else return Fail(error, "PE optional header kind unknown");
    uint32_t directoryCount, resourceRva = 0, resourceSize = 0;
    // The directory count is the 4 bytes just before the directories, at 92 or 108.
    if (optionalSize < directoriesAt || !r.Seek(optionalStart + directoriesAt - 4) || !r.U32(directoryCount))
        return Fail(error, "PE optional header truncated");
    // The resource directory is the third, after two of 8 bytes each. When the header has no room
    // for it, the address stays 0 and the file counts as one without icons.
    if (directoryCount > 2 && size_t(optionalSize) >= directoriesAt + 3 * 8) {
        if (!r.Skip(16) || !r.U32(resourceRva) || !r.U32(resourceSize)) return Fail(error, "PE optional header truncated");
    }
    if (!r.Seek(optionalStart + optionalSize)) return Fail(error, "PE section table beyond the file");
    // A section header takes 40 bytes; this check lets the loop below read without testing each
    // result.
    if (sectionCount > r.Remaining() / 40) return Fail(error, "PE section table beyond the file");
    std::vector<Section> sections;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        Section s;
        r.Skip(8);
        r.U32(s.virtualSize);
        r.U32(s.virtualAddress);
        r.U32(s.rawSize);
        r.U32(s.rawOffset);
        r.Skip(16);
        sections.push_back(s);
    }
    if (resourceRva == 0 || resourceSize == 0) return true;
    // The tree is read inside what the file holds of the resource section,
    // which may be less than the directory claims.
    size_t base = 0, limit = 0;
    bool found = false;
    for (const Section& s : sections) {
        uint32_t span = s.virtualSize ? s.virtualSize : s.rawSize;
        if (resourceRva < s.virtualAddress || resourceRva - s.virtualAddress >= span) continue;
        uint32_t inside = resourceRva - s.virtualAddress;
        if (inside >= s.rawSize || s.rawOffset >= size) break;
        base = size_t(s.rawOffset) + inside;
        if (base >= size) break;
        // With 0x1000 bytes claimed, 0x800 stored in the section and 0x500 left in the file, the
        // limit is 0x500.
        limit = std::min<size_t>({size_t(resourceSize), size_t(s.rawSize - inside), size - base});
        found = true;
        break;
    }
    if (!found) return Fail(error, "PE resources beyond the file");
    ResourceTree tree(data, size, base, limit, sections);
    std::vector<uint32_t> ids;
    std::vector<ByteRange> iconRanges;
    // Groups may already be filled in when a later step fails, so out counts only when the result
    // is true.
    if (!tree.Collect(kRtGroupIcon, out.groups, out.groupIds, error)) return false;
    if (!tree.Collect(kRtIcon, iconRanges, ids, error)) return false;
    for (size_t i = 0; i < iconRanges.size(); ++i) out.icons.push_back({ids[i], iconRanges[i]});
    return true;
}

}  // namespace hs
