#include "template/icon_item.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "image/dense_images.h"
#include "image/image_cache.h"
#include "image/px_image.h"
#include "platform/base/trace.h"
#include "platform/base/wide_string.h"
#include "platform/picture/svg_icons.h"
#include "platform/xml/xml_dom.h"
#include "template/attributes.h"
#include "template/icon_theme.h"
#include "template/template_grammar.h"
#include "template/template_tree.h"

int32_t IconSizeFromText(const WCHAR* text, int32_t current) {
    if (!text[0]) return current;
    if (lstrcmpW(text, kLargeIconKeyword) == 0) return kLargeIconSize;
    if (lstrcmpW(text, kSmallIconKeyword) == 0) return kDefaultIconSize;
    std::string narrow = hs::ToUtf8(text);
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(narrow.c_str(), &end, 10);
    if (end == narrow.c_str()) return current;
    if (errno == ERANGE || value > INT32_MAX || value < INT32_MIN) return current;
    return static_cast<int32_t>(value);
}

namespace {

// An icon named by the icon themes instead of a file: the PNG they give, or
// when they give only an SVG, that drawn out at the icon's size and the
// screen's scale (`drawn` says so), into `name` (left empty when none is
// found or the path does not fit); true when one was found. What the lookup passed over, and a
// name it could not find, are traced: layouts are written by hand and the
// trace is where their author looks.
bool NameFromIconTheme(IXMLDOMNamedNodeMap* attributes, int32_t size, WCHAR (&name)[kNodeTextCapacity + 1],
                       bool* drawn) {
    WCHAR iconName[kNodeTextCapacity + 1] = {};
    if (!ReadStringAttribute(attributes, kIconThemeNameAttribute, iconName) || !iconName[0]) return false;
    const std::string wanted = hs::ToUtf8(iconName);
    const IconThemeLookup found = FindThemeIcon(wanted, size);
    std::string picture = found.path, refused;
    if (picture.empty() && !found.svg.empty()) {
        const hs::SvgIconPicture drawn = hs::DrawSvgIcon(found.svg, size, ScreenPictureScale());
        picture = drawn.path;
        refused = drawn.refused;
    }
    for (const std::string& path : found.passedOver) {
        if (path == found.svg && !picture.empty() && found.path.empty()) continue;  // drawn
        if (path == found.svg && !refused.empty())
            hs::TraceFormat("Icon %s: %s passed over: only PNG icons are read, and SVG icons that draw (%s)",
                            wanted.c_str(), path.c_str(), refused.c_str());
        else
            hs::TraceFormat("Icon %s: %s passed over: only PNG icons are read, and SVG icons", wanted.c_str(),
                            path.c_str());
    }
    if (picture.empty()) {
        hs::TraceFormat("Icon %s: no PNG icon of that name in the icon themes", wanted.c_str());
        return false;
    }
    const std::u16string path = hs::ToUtf16(picture);
    if (path.size() >= kNodeTextCapacity) return false;
    hs::CopyWide(name, kNodeTextCapacity + 1, path.c_str());
    *drawn = found.path.empty();
    return true;
}

}  // namespace

HRESULT ParseIconItem(IXMLDOMNode* element, TemplateNode* node, ImageCache* cache) {
    if (!node) return E_FAIL;
    node->size = kDefaultIconSize;
    node->text[0] = 0;
    node->iconIndex = 0;
    node->image = nullptr;
    node->imageType = IMAGE_TYPE_NONE;
    if (!element) return E_FAIL;
    AttributeScope scope(element);
    if (scope.Result() != S_OK) return FAILED(scope.Result()) ? scope.Result() : E_FAIL;
    IXMLDOMNamedNodeMap* attributes = scope.Get();

    WCHAR sizeText[kKeywordCapacity] = {};
    if (!ReadStringAttribute(attributes, kIconSizeAttributes[0], sizeText))
        ReadStringAttribute(attributes, kIconSizeAttributes[1], sizeText);
    node->size = IconSizeFromText(sizeText, node->size);

    // One unit more than the node's text holds tells a name that fits from one
    // that would be cut, and a cut name would load some other file.
    WCHAR name[kNodeTextCapacity + 1] = {};
    if (!ReadStringAttribute(attributes, kIconFileAttributes[0], name))
        ReadStringAttribute(attributes, kIconFileAttributes[1], name);
    bool drawn = false;
    const bool themed = !name[0] && NameFromIconTheme(attributes, node->size, name, &drawn);
    bool fits = hs::WideLength(name) < kNodeTextCapacity;
    hs::CopyWide(node->text, kNodeTextCapacity, fits ? name : u"");
    LONG index = node->iconIndex;
    if (!ReadIntAttribute(attributes, kIconIndexAttributes[0], &index))
        ReadIntAttribute(attributes, kIconIndexAttributes[1], &index);
    node->iconIndex = index;

    // An empty name resolves to the home-screen folder itself, which no image
    // class takes; a name too long for the node resolves to nothing.
    bool resolved = ResolveHomePath(node->text, kNodeTextCapacity) && fits;
    node->imageType = resolved ? ImageCache::TypeFromFileName(node->text) : IMAGE_TYPE_NONE;
    if (cache && node->imageType != IMAGE_TYPE_NONE) {
        ImageRequest request;
        request.type = DWORD(node->imageType);
        request.sized = true;
        request.frame = node->iconIndex;
        request.size = DWORD(node->size);
        // The theme's closest folder may hold a larger icon than the one asked
        // for; it is shown at the size asked, as icon themes intend, and is
        // taken as it is on any screen.
        // One drawn from an SVG is of the size asked, with its dense picture
        // beside it as any picture's.
        const bool themeFile = themed && !drawn;
        if (themeFile && node->imageType == IMAGE_TYPE_PNG && node->size > 0) request.fitSize = DWORD(node->size);
        const DenseImage taken = CreateForScale(*cache, node->text, request, themeFile ? 1 : ScreenPictureScale());
        node->image = taken.image;
        if (!taken.refusedName.empty())
            hs::TraceFormat("Icon %s: %s", hs::ToUtf8(taken.refusedName).c_str(), taken.refusedReason.c_str());
        // A failed load leaves an empty image with the node; its reason goes to
        // the trace, and so does that of a picture that loaded but cannot be drawn.
        if (node->image && (!taken.loaded || (node->imageType != IMAGE_TYPE_ICR && !node->image->GetBitmap())))
            hs::TraceFormat("Icon %s: %s", hs::ToUtf8(node->text).c_str(), node->image->GetLastError());
    }
    return S_OK;
}
