#include "image/image_cache.h"

#include <iterator>
#include <new>
#include <utility>

#include "image/px_image_bmp.h"
#include "image/px_image_gif.h"
#include "image/px_image_ico.h"
#include "image/px_image_icr.h"
#include "image/px_image_jpg.h"
#include "image/px_image_png.h"

namespace {

template <class Image>
PxImage* NewImage() {
    return new (std::nothrow) Image;
}

// The image class of every picture kind, by its code; kinds and their
// recognition are the platform's table.
using ImageMaker = PxImage* (*)();
constexpr ImageMaker kImageClasses[] = {
    nullptr,               // IMAGE_TYPE_NONE
    NewImage<PxImageBMP>,  // IMAGE_TYPE_BMP
    NewImage<PxImageGIF>,  // IMAGE_TYPE_GIF
    NewImage<PxImageJPG>,  // IMAGE_TYPE_JPG
    NewImage<PxImageICO>,  // IMAGE_TYPE_ICO
    NewImage<PxImageICR>,  // IMAGE_TYPE_ICR
    NewImage<PxImagePNG>,  // IMAGE_TYPE_PNG
};
static_assert(std::size(kImageClasses) == IMAGE_TYPE_LAST + 1, "an image class for every picture kind");

}  // namespace

ImageCache::ImageCache() : m_first(nullptr), m_last(nullptr), m_count(0) {}

ImageCache::~ImageCache() {
    while (m_first) {
        std::unique_ptr<Node> node(m_first);
        m_first = node->next;
    }
}

ImageType ImageCache::TypeFromFileName(const WCHAR* name) { return ImageType(hs::PictureKindFromFileName(name)); }

PxImage* ImageCache::Create(DWORD type) {
    if (type == IMAGE_TYPE_NONE || type > IMAGE_TYPE_LAST) return nullptr;
    // A failed image allocation still takes its place in the list.
    std::unique_ptr<PxImage> owned(kImageClasses[type]());
    PxImage* image = owned.get();
    Node* node = new (std::nothrow) Node{std::move(owned), nullptr};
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
    if (!image) return nullptr;
    return image->Load(name) ? image : nullptr;
}
