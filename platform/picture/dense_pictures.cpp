#include "platform/picture/dense_pictures.h"

#include "platform/base/wide_string.h"
#include "platform/kernel/files.h"

namespace hs {

namespace {

bool IsFolderSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

// A file that a picture can be read from: a directory by that name is none.
bool PictureFileThere(const std::u16string& name) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::u16string DensePictureName(const WCHAR* name, int scale) {
    std::u16string plain = name ? name : u"";
    size_t dot = std::u16string::npos;
    for (size_t i = plain.size(); i > 0; --i) {
        const WCHAR c = plain[i - 1];
        if (IsFolderSeparator(c)) break;
        if (c == u'.') {
            dot = i - 1;
            break;
        }
    }
    const std::u16string mark = u"@" + ToUtf16(std::to_string(scale)) + u"x";
    if (dot == std::u16string::npos) return plain + mark;
    return plain.substr(0, dot) + mark + plain.substr(dot);
}

DensePicture FindDensePicture(const WCHAR* name, int scale) {
    if (!name || !name[0] || scale <= 1) return {};
    for (int s = std::min(scale, kMaxPictureScale); s <= kMaxPictureScale; ++s) {
        std::u16string dense = DensePictureName(name, s);
        if (PictureFileThere(dense)) return {std::move(dense), s};
    }
    return {};
}

}  // namespace hs
