/*
 * Picks an image class by the ending of a file name, creates the object and appends it to a singly
 * linked list that owns it. CreateFromFile chains the steps: type, Create, then Load. Callers
 * receive plain pointers that stay valid only as long as the cache and must not be deleted.
 */
#include "image/image_cache.h"

#include <new>
#include <utility>

#include "image/px_image_bmp.h"
#include "image/px_image_gif.h"
#include "image/px_image_ico.h"
#include "image/px_image_icr.h"
#include "image/px_image_jpg.h"
#include "image/px_image_png.h"
#include "platform/base/wide_string.h"

namespace {

// The size test must come first: for a name shorter than the ending, the unsigned subtraction
// would wrap.
bool EndsWithIgnoreCase(hs::u16string_view name, hs::u16string_view ending) {
    return name.size() >= ending.size() && hs::EqualsIgnoreCase(name.substr(name.size() - ending.size()), ending);
}

PxImage* NewImage(DWORD type) {
    switch (type) {
        case IMAGE_TYPE_BMP:
            return new (std::nothrow) PxImageBMP;
        case IMAGE_TYPE_GIF:
            return new (std::nothrow) PxImageGIF;
        case IMAGE_TYPE_JPG:
            return new (std::nothrow) PxImageJPG;
        case IMAGE_TYPE_ICO:
            return new (std::nothrow) PxImageICO;
        case IMAGE_TYPE_ICR:
            return new (std::nothrow) PxImageICR;
        case IMAGE_TYPE_PNG:
            return new (std::nothrow) PxImagePNG;
        default:
            return nullptr;
    }
}

}  // namespace

ImageCache::ImageCache() : m_first(nullptr), m_last(nullptr), m_count(0) {}

ImageCache::~ImageCache() {
    // m_first moves on before node leaves scope, which deletes the entry together with its image.
    while (m_first) {
        std::unique_ptr<Node> node(m_first);
        m_first = node->next;
    }
}

ImageType ImageCache::TypeFromFileName(const WCHAR* name) {
    if (!name) return IMAGE_TYPE_NONE;
    hs::u16string_view text(name, hs::WideLength(name));
    if (EndsWithIgnoreCase(text, u".jpg")) return IMAGE_TYPE_JPG;
    if (EndsWithIgnoreCase(text, u".gif")) return IMAGE_TYPE_GIF;
    if (EndsWithIgnoreCase(text, u".bmp")) return IMAGE_TYPE_BMP;
    if (EndsWithIgnoreCase(text, u".ico")) return IMAGE_TYPE_ICO;
    if (EndsWithIgnoreCase(text, u".png")) return IMAGE_TYPE_PNG;
    if (EndsWithIgnoreCase(text, u".exe") || EndsWithIgnoreCase(text, u".dll") || EndsWithIgnoreCase(text, u".lnk")) {
        return IMAGE_TYPE_ICR;
    }
    return IMAGE_TYPE_NONE;
}

PxImage* ImageCache::Create(DWORD type) {
    if (type == IMAGE_TYPE_NONE || type > IMAGE_TYPE_LAST) return nullptr;
    // A failed image allocation still takes its place in the list.
    std::unique_ptr<PxImage> owned(NewImage(type));
    PxImage* image = owned.get();
    Node* node = new (std::nothrow) Node{std::move(owned), nullptr};
    // When the nothrow new yields null, its initializer never runs, so owned still holds the image
    // and frees it on return.
    if (!node) return nullptr;
    if (m_last) {
        m_last->next = node;
    } else {
        m_first = node;
    }
    m_last = node;
    ++m_count;
    return image;
}

PxImage* ImageCache::CreateFromFile(const WCHAR* name) {
    PxImage* image = Create(TypeFromFileName(name));
    // An unknown ending gives IMAGE_TYPE_NONE, which Create refuses before adding a node, so the
    // count stays unchanged.
    if (!image) return nullptr;
    return image->Load(name) ? image : nullptr;
}
