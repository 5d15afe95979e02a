#include "template/icon_item.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "image/image_cache.h"
#include "image/px_image.h"
#include "platform/base/wide_string.h"
#include "platform/xml/xml_dom.h"
#include "template/attributes.h"
#include "template/template_tree.h"

namespace {

// "large" and "small" name their sizes; other text is read as "%d" would: a
// leading decimal number counts, anything else leaves the size as it is.
int32_t IconSizeFromText(const WCHAR* text, int32_t current) {
    if (!text[0]) return current;
    if (lstrcmpW(text, u"large") == 0) return kLargeIconSize;
    if (lstrcmpW(text, u"small") == 0) return kDefaultIconSize;
    std::string narrow = hs::ToUtf8(text);
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(narrow.c_str(), &end, 10);
    if (end == narrow.c_str()) return current;
    if (errno == ERANGE || value > INT32_MAX || value < INT32_MIN) return current;
    return static_cast<int32_t>(value);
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
    if (!ReadStringAttribute(attributes, u"iconsize", sizeText)) ReadStringAttribute(attributes, u"icon-size", sizeText);
    node->size = IconSizeFromText(sizeText, node->size);

    // One unit more than the node's text holds tells a name that fits from one
    // that would be cut, and a cut name would load some other file.
    WCHAR name[kNodeTextCapacity + 1] = {};
    if (!ReadStringAttribute(attributes, u"filename", name)) ReadStringAttribute(attributes, u"icon-file", name);
    bool fits = hs::WideLength(name) < kNodeTextCapacity;
    hs::CopyWide(node->text, kNodeTextCapacity, fits ? name : u"");
    LONG index = node->iconIndex;
    if (!ReadIntAttribute(attributes, u"iconindex", &index)) ReadIntAttribute(attributes, u"icon-index", &index);
    node->iconIndex = index;

    // An empty name resolves to the home-screen folder itself, which no image
    // class takes; a name too long for the node resolves to nothing.
    bool resolved = ResolveHomePath(node->text, kNodeTextCapacity) && fits;
    node->imageType = resolved ? ImageCache::TypeFromFileName(node->text) : IMAGE_TYPE_NONE;
    node->image = (cache && node->imageType != IMAGE_TYPE_NONE) ? cache->Create(node->imageType) : nullptr;
    if (node->image) {
        node->image->SetFrame(node->iconIndex);
        node->image->SetRequestedSize(node->size);
        node->image->Load(node->text);  // a failed load leaves an empty image with the node
    }
    return S_OK;
}
