#include "image/image_cache.h"

#include <sys/stat.h>

#include <iterator>
#include <map>
#include <new>
#include <string>
#include <tuple>
#include <utility>

#include "image/px_image_bmp.h"
#include "image/px_image_gif.h"
#include "image/px_image_ico.h"
#include "image/px_image_icr.h"
#include "image/px_image_jpg.h"
#include "image/px_image_png.h"
#include "platform/kernel/file_stamp.h"
#include "platform/kernel/files.h"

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

// A file as the system knows it, whatever name reaches it: a layout may name
// one picture through several paths (links, "." and ".."), and a file
// rewritten since has another stamp.
auto StampKey(const hs::FileStamp& s) { return std::make_tuple(s.device, s.inode, s.size, s.mtimeNs, s.ctimeNs); }

// Only regular files: what else a name may stand for has no identity that
// stays with its bytes.
bool IdentityOf(const WCHAR* name, hs::FileStamp* identity) {
    struct stat st {};
    if (stat(hs::HostPath(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *identity = hs::StampOf(st);
    return true;
}

}  // namespace

struct ImageCache::SharedImages {
    using Key = std::tuple<decltype(StampKey(hs::FileStamp())), DWORD, bool, LONG, DWORD, DWORD, LONG>;
    struct Entry {
        PxImage* image;  // owned by the cache's list
        bool loaded;
    };
    std::map<Key, Entry> images;

    static Key KeyOf(const hs::FileStamp& file, const LoadSettings& s) {
        return {StampKey(file), s.type, s.sized, s.sized ? s.frame : 0, s.sized ? s.size : 0, s.fitSize, s.pixelScale};
    }
};

ImageCache::ImageCache() : m_first(nullptr), m_last(nullptr), m_count(0) {}

ImageCache::~ImageCache() {
    // m_first moves on before node leaves scope, which deletes the entry together with its image.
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
    // An unknown ending gives IMAGE_TYPE_NONE, which Create refuses before adding a node, so the
    // count stays unchanged.
    if (!image) return nullptr;
    return image->Load(name) ? image : nullptr;
}

PxImage* ImageCache::LoadShared(const LoadSettings& settings, const WCHAR* name, bool* loaded) {
    *loaded = false;
    hs::FileStamp before;
    const bool known = name && IdentityOf(name, &before);
    if (known && !m_shared) m_shared.reset(new (std::nothrow) SharedImages);
    const bool sharing = known && m_shared;
    if (sharing) {
        const auto found = m_shared->images.find(SharedImages::KeyOf(before, settings));
        if (found != m_shared->images.end()) {
            *loaded = found->second.loaded;
            return found->second.image;
        }
    }
    PxImage* image = Create(settings.type);
    if (!image) return nullptr;
    if (settings.sized) {
        image->SetFrame(settings.frame);
        image->SetRequestedSize(settings.size);
    }
    if (settings.type == IMAGE_TYPE_PNG && settings.fitSize)
        static_cast<PxImagePNG*>(image)->SetFitSize(settings.fitSize);
    *loaded = image->Load(name);
    if (*loaded && image->GetBitmap()) image->SetPixelScale(settings.pixelScale);
    // A file changed while it was read is not known by the identity taken
    // before: the next request reads it again.
    hs::FileStamp after;
    if (sharing && IdentityOf(name, &after) && after == before) {
        try {
            m_shared->images.emplace(SharedImages::KeyOf(before, settings), SharedImages::Entry{image, *loaded});
        } catch (const std::bad_alloc&) {
            // Unshared, the image still serves this request.
        }
    }
    return image;
}
