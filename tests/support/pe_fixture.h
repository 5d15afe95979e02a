// A minimal PE file (PE32 or PE32+) with one resource section, built in code:
// DOS header, PE signature, COFF header, optional header with the resource
// data directory, one section header, and the resource tree type / name /
// language with the data after it.
#pragma once

#include <cstring>
#include <map>

#include "tests/support/fixtures.h"

namespace fixtures {

// Builds a small program file around a resource tree, and the icon resources to put in it. BuildPe
// first gives every directory, data entry and data block its offset, then fills the section, and
// last puts the headers in front. The icon helpers turn a colour and size into icon data and tie
// icons into groups by id; TwoGroupProgram joins both halves into a ready sample.
struct PeResource {
    uint32_t type;
    uint32_t id;
    Bytes data;
};

inline void PutAt(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// `loop` makes the first language directory point back at the root.
inline Bytes BuildPe(bool pe64, const std::vector<PeResource>& resources, bool loop = false) {
    constexpr uint32_t kSectionRva = 0x1000, kSectionFile = 0x200;
    std::map<uint32_t, std::vector<const PeResource*>> byType;
    // Pointers into `resources` serve as keys below, so two entries with equal ids stay apart. The
    // map sorts the types; ids within a type keep the caller's order.
    for (const auto& r : resources) byType[r.type].push_back(&r);

    // Offsets inside the section.
    uint32_t at = 16 + 8 * uint32_t(byType.size());
    std::map<uint32_t, uint32_t> typeDir;
    for (auto& [type, list] : byType) {
        typeDir[type] = at;
        at += 16 + 8 * uint32_t(list.size());
    }
    // Offsets are settled before writing because entries point forward. A single resource of 5
    // bytes has its type directory at 24, language directory at 48, data entry at 72 and data at
    // 88, and the section ends at 96.
    std::map<const PeResource*, uint32_t> langDir, dataEntry, dataAt;
    for (auto& [type, list] : byType)
        for (auto* r : list) langDir[r] = at, at += 16 + 8;
    for (auto& [type, list] : byType)
        for (auto* r : list) dataEntry[r] = at, at += 16;
    for (auto& [type, list] : byType)
        for (auto* r : list) {
            dataAt[r] = at;
            at += (uint32_t(r->data.size()) + 3) & ~3u;
        }
    Bytes sec(at, 0);
    auto dir = [&](uint32_t off, uint16_t ids) { sec[off + 14] = uint8_t(ids), sec[off + 15] = uint8_t(ids >> 8); };
    dir(0, uint16_t(byType.size()));
    uint32_t e = 16;
    for (auto& [type, list] : byType) {
        PutAt(sec, e, type);
        // The high bit says that the offset leads to another directory, not to a data entry; it
        // counts from the section's start.
        PutAt(sec, e + 4, 0x80000000u | typeDir[type]);
        e += 8;
        dir(typeDir[type], uint16_t(list.size()));
        uint32_t n = typeDir[type] + 16;
        for (auto* r : list) {
            PutAt(sec, n, r->id);
            PutAt(sec, n + 4, 0x80000000u | langDir[r]);
            n += 8;
            dir(langDir[r], 1);
            PutAt(sec, langDir[r] + 16, 1033);
            // With `loop` the high bit and offset 0 name the root, so a reader without a depth
            // limit would go round forever.
            PutAt(sec, langDir[r] + 20, loop ? 0x80000000u : dataEntry[r]);
            // Unlike the tree's offsets this is an address in the loaded image: data at 88 becomes
            // 0x1058.
            PutAt(sec, dataEntry[r], kSectionRva + dataAt[r]);
            PutAt(sec, dataEntry[r] + 4, uint32_t(r->data.size()));
            std::copy(r->data.begin(), r->data.end(), sec.begin() + dataAt[r]);
        }
    }

    // The headers end at byte 368 at most, so they fit in these 512 bytes; fields not set below
    // stay zero.
    Bytes file(kSectionFile, 0);
    file[0] = 'M';
    file[1] = 'Z';
    PutAt(file, 0x3C, 0x40);
    size_t pe = 0x40;
    std::memcpy(&file[pe], "PE\0\0", 4);
    const uint16_t optionalSize = pe64 ? 240 : 224;
    file[pe + 4] = pe64 ? 0x64 : 0x4C;  // machine
    file[pe + 5] = pe64 ? 0x86 : 0x01;
    file[pe + 6] = 1;  // one section
    file[pe + 20] = uint8_t(optionalSize);
    file[pe + 21] = uint8_t(optionalSize >> 8);
    size_t opt = pe + 24;
    file[opt] = 0x0B;
    file[opt + 1] = pe64 ? 0x02 : 0x01;
    size_t dirs = opt + (pe64 ? 112 : 96);
    PutAt(file, dirs - 4, 16);  // number of data directories
    PutAt(file, dirs + 2 * 8, kSectionRva);
    PutAt(file, dirs + 2 * 8 + 4, uint32_t(sec.size()));
    size_t section = opt + optionalSize;
    std::memcpy(&file[section], ".rsrc", 5);
    PutAt(file, section + 8, uint32_t(sec.size()));
    PutAt(file, section + 12, kSectionRva);
    PutAt(file, section + 16, uint32_t(sec.size()));
    // A reader subtracts the section's address and adds this file position: 0x1058 is found at
    // 0x258.
    PutAt(file, section + 20, kSectionFile);
    file.insert(file.end(), sec.begin(), sec.end());
    return file;
}

// A solid square icon image of one colour (24 bits, nothing transparent).
inline IconImage SolidIconImage(uint8_t size, uint32_t rgb) {
    IconImage img{size, size, 24, {}, {}, {}};
    size_t stride = Stride(size, 24);
    img.xorRows.assign(stride * size, 0);
    for (size_t y = 0; y < size; ++y)
        for (size_t x = 0; x < size; ++x) {
            img.xorRows[y * stride + 3 * x] = uint8_t(rgb);
            img.xorRows[y * stride + 3 * x + 1] = uint8_t(rgb >> 8);
            img.xorRows[y * stride + 3 * x + 2] = uint8_t(rgb >> 16);
        }
    // A zero mask bit means opaque. Size 16 takes 16 mask rows of 4 bytes, beside 768 colour
    // bytes.
    img.maskRows.assign(Stride(size, 1) * size, 0);
    return img;
}

inline Bytes SolidIconDib(uint8_t size, uint32_t rgb) { return IconDib(SolidIconImage(size, rgb)); }

// A group-icon directory naming icon resources by ID.
inline Bytes GroupIcon(const std::vector<std::pair<uint8_t, uint16_t>>& sizeAndId,
                       const std::map<uint16_t, size_t>& lengths) {
    Bytes b;
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, uint16_t(sizeAndId.size()));
    for (auto [size, id] : sizeAndId) {
        b.push_back(size);
        b.push_back(size);
        b.push_back(0);
        b.push_back(0);
        Put16(b, 1);
        Put16(b, 24);
        Put32(b, uint32_t(lengths.at(id)));
        // An .ico entry ends in a 4-byte file offset; here the 2-byte resource id takes its place,
        // so entries are 14 bytes, not 16.
        Put16(b, id);
    }
    return b;
}

// Two icon groups: index 0 has red 16 and green 32, index 1 blue 16 and yellow 32.
inline Bytes TwoGroupProgram(bool pe64) {
    std::map<uint16_t, Bytes> icons = {{1, SolidIconDib(16, 0xFF0000)}, {2, SolidIconDib(32, 0x00FF00)},
                                       {3, SolidIconDib(16, 0x0000FF)}, {4, SolidIconDib(32, 0xFFFF00)}};
    std::map<uint16_t, size_t> lengths;
    std::vector<PeResource> res;
    for (auto& [id, data] : icons) {
        lengths[id] = data.size();
        res.push_back({3, id, data});
    }
    res.push_back({14, 100, GroupIcon({{16, 1}, {32, 2}}, lengths)});
    // The larger icon comes first here, so a choice made by position instead of size shows up.
    res.push_back({14, 101, GroupIcon({{32, 4}, {16, 3}}, lengths)});
    return BuildPe(pe64, res);
}

}  // namespace fixtures
