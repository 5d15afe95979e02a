// ExtractIconExW: icons of .ico files and of the icon resources of PE files.
//
// An .ico file is one icon group; a PE file has one group per RT_GROUP_ICON
// resource, in resource order. From a group the image closest to the size
// asked for (32 large, 16 small) is taken, the deepest of equal sizes, and
// scaled when no image has the exact size. On a scaled screen the size asked
// for is the size times the screen's scale: a 16-pixel icon on a screen of
// scale 2 takes the group's 32-pixel image (or a larger one) when it has one,
// and keeps all its pixels (the icon still covers 16 layout pixels). A group
// without so large an image gives the icon it gives at scale 1, enlarged
// pixel by pixel.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/bounded_reader.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_host.h"
#include "platform/kernel/files.h"
#include "platform/picture/dib_conversion.h"
#include "platform/picture/ico_directory.h"
#include "platform/picture/picture_readers.h"
#include "platform/shell/internal/pe_resources.h"
#include "platform/shell/shell_images.h"

namespace hs {
namespace {

constexpr size_t kMaxFileBytes = 128u << 20;

struct GroupEntry {
    uint32_t width;  // 0 in the directory means 256
    uint32_t height;
    uint16_t bitCount;
    ByteRange data;
};

using Group = std::vector<GroupEntry>;

GroupEntry FromDirectory(const IcoDirectoryEntry& e, ByteRange data) {
    return {e.PixelWidth(), e.PixelHeight(), e.bitCount, data};
}

// An .ico file: its directory, without the entries whose image is not inside the file.
bool ReadIcoFileGroup(const std::vector<uint8_t>& file, Group& group) {
    BoundedReader r(file.data(), file.size());
    IcoDirectory directory;
    if (ReadIcoDirectory(r, kIcoQuirksForExtractedFiles, directory) != DecodeResult::kComplete) return false;
    for (const IcoDirectoryEntry& e : directory.entries)
        group.push_back(FromDirectory(e, {e.imageOffset, e.bytesInRes}));
    return !group.empty();
}

// A group-icon resource: the same directory, its entries naming icon IDs.
bool ReadGroupResource(const std::vector<uint8_t>& file, const PeIconResources& res, const ByteRange& range,
                       Group& group) {
    BoundedReader r(file.data() + range.offset, range.size);
    IcoDirectory directory;
    if (ReadIcoDirectory(r, kIcoQuirksForGroupResources, directory) != DecodeResult::kComplete) return false;
    for (const IcoDirectoryEntry& e : directory.entries) {
        const ByteRange* icon = res.FindIcon(e.resourceId);
        if (icon) group.push_back(FromDirectory(e, *icon));
    }
    return !group.empty();
}

// Candidates best first: exact size (deepest first), then larger ones from
// the smallest, then smaller ones from the largest.
std::vector<const GroupEntry*> Ranked(const Group& group, uint32_t size) {
    std::vector<const GroupEntry*> order;
    for (const auto& e : group) order.push_back(&e);
    auto rank = [size](const GroupEntry* e) {
        if (e->width == size) return std::make_pair(0, -int(e->bitCount));
        if (e->width > size) return std::make_pair(1, int(e->width));
        return std::make_pair(2, -int(e->width));
    };
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return rank(a) < rank(b); });
    return order;
}

HICON MakeIcon(const Picture& picture, uint32_t size) {
    std::vector<uint8_t> rgba = ResampleRgba(picture.rgba, picture.width, picture.height, size, size);
    // Colour: 32 bits with the alpha in the fourth byte; mask: 1 where transparent.
    DibBuffer color;
    PackRgbaDib(rgba, size, size, 32, 0xFFFFFFFFu, color);
    size_t stride = size_t(size) * 4, maskStride = (size_t(size) + 31) / 32 * 4;
    DibBuffer mask;
    mask.header = color.header;
    mask.header.biBitCount = 1;
    mask.header.biClrUsed = 2;
    mask.header.biSizeImage = DWORD(maskStride * size);
    mask.palette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    mask.bits.assign(maskStride * size, 0);
    bool partial = false;
    for (uint32_t y = 0; y < size; ++y) {
        uint32_t row = size - 1 - y;  // DIB rows are bottom-up
        for (uint32_t x = 0; x < size; ++x) {
            const uint8_t* p = &rgba[(size_t(y) * size + x) * 4];
            uint8_t* d = &color.bits[row * stride + x * 4];
            // Straight colour, not blended over white: the alpha travels with it.
            d[0] = p[2];
            d[1] = p[1];
            d[2] = p[0];
            d[3] = p[3];
            if (p[3] != 0 && p[3] != 255) partial = true;
            if (p[3] < 128) mask.bits[row * maskStride + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    // Icons whose alpha is only on or off are drawn through the mask alone.
    if (!partial)
        for (size_t i = 3; i < color.bits.size(); i += 4) color.bits[i] = 0;
    HBITMAP colorBitmap = SectionFromDib(0, color);
    HBITMAP maskBitmap = SectionFromDib(0, mask);
    HICON icon = 0;
    if (colorBitmap && maskBitmap) {
        ICONINFO info = {TRUE, size / 2, size / 2, maskBitmap, colorBitmap};
        icon = CreateIconIndirect(&info);
    }
    if (colorBitmap) DeleteObject(colorBitmap);
    if (maskBitmap) DeleteObject(maskBitmap);
    return icon;
}

HICON IconFromGroup(const std::vector<uint8_t>& file, const Group& group, uint32_t size) {
    const uint32_t scale = uint32_t(std::max(1, ScreenScale()));
    const uint32_t deviceSize = size * scale;
    auto holdsDevicePixels = [&](const GroupEntry* e) {
        return scale > 1 && e->width >= deviceSize && e->height >= deviceSize;
    };
    // Entries with a pixel for every device pixel first; then the entries as
    // the layout size ranks them, so that a group without a large enough
    // entry gives the icon it gives at scale 1 (not a smaller entry scaled
    // down, nor a 24-pixel one squeezed into 16).
    std::vector<const GroupEntry*> order;
    for (const GroupEntry* e : Ranked(group, deviceSize))
        if (holdsDevicePixels(e)) order.push_back(e);
    const size_t detailedCount = order.size();
    for (const GroupEntry* e : Ranked(group, size))
        if (!holdsDevicePixels(e)) order.push_back(e);
    for (size_t i = 0; i < order.size(); ++i) {
        const GroupEntry* e = order[i];
        Picture picture;
        std::string error;
        if (!DecodeIconImage(file.data() + e->data.offset, e->data.size, picture, error)) continue;
        const bool detailed = i < detailedCount;
        HICON icon = MakeIcon(picture, detailed ? deviceSize : size);
        if (!icon) continue;
        if (detailed) SetIconLayoutSize(icon, int(size), int(size));
        return icon;
    }
    return 0;
}

struct IconSource {
    std::vector<uint8_t> file;
    std::vector<Group> groups;
};

bool OpenIconSource(LPCWSTR fileName, IconSource& source) {
    if (!fileName || !*fileName) return false;
    if (!ReadWholeFile(HostPath(fileName), kMaxFileBytes, source.file)) return false;
    const auto& f = source.file;
    if (SniffPictureKind(f.data(), f.size()) == PictureKind::kIconResource) {
        PeIconResources res;
        std::string error;
        if (!ReadPeIconResources(f.data(), f.size(), res, error)) return false;
        for (const auto& range : res.groups) {
            Group g;
            // A damaged group keeps its place, so the indices of the others stay right.
            ReadGroupResource(f, res, range, g);
            source.groups.push_back(std::move(g));
        }
        return true;
    }
    Group g;
    if (!ReadIcoFileGroup(f, g)) return false;
    source.groups.push_back(std::move(g));
    return true;
}

}  // namespace
}  // namespace hs

extern "C" HS_EXPORT UINT ExtractIconExW(LPCWSTR fileName, int iconIndex, HICON* large, HICON* small, UINT count) {
    hs::IconSource source;
    if (!hs::OpenIconSource(fileName, source)) return 0;
    if (iconIndex == -1 && !large && !small) return UINT(source.groups.size());
    if (iconIndex < 0 || count == 0) return 0;
    UINT extracted = 0;
    for (UINT i = 0; i < count; ++i) {
        size_t index = size_t(iconIndex) + i;
        if (index >= source.groups.size()) break;
        const hs::Group& group = source.groups[index];
        bool any = false;
        if (large) {
            large[i] = hs::IconFromGroup(source.file, group, 32);
            any = any || large[i];
        }
        if (small) {
            small[i] = hs::IconFromGroup(source.file, group, 16);
            any = any || small[i];
        }
        if (any) ++extracted;
    }
    return extracted;
}
