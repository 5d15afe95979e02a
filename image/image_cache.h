// ImageCache: the one owner of every image the tasks plug-in uses. Every
// request makes a new image; all of them live, loaded or not, until the
// cache is destroyed.
#pragma once

#include <memory>

#include "image/image_type.h"
#include "image/px_export.h"
#include "image/px_image.h"
#include "platform/base/types.h"

class PX_EXPORT ImageCache {
public:
    ImageCache();
    virtual ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // By extension, case-insensitive, as the platform's table of picture
    // kinds has them: .jpg 3, .gif 2, .bmp 1, .ico 4, .exe/.dll/.lnk 5,
    // .png 6, anything else 0.
    static ImageType TypeFromFileName(const WCHAR* name);
    // A new, empty image of the class for the type; null for 0 or codes above
    // IMAGE_TYPE_LAST (6).
    PxImage* Create(DWORD type);
    // Create(TypeFromFileName(name)) and Load; null when either fails (a
    // failed image stays in the cache).
    PxImage* CreateFromFile(const WCHAR* name);

    LONG GetCount() const { return m_count; }

private:
    // The list owns its nodes and every node its image.
    struct Node {
        std::unique_ptr<PxImage> image;  // may be null when its allocation failed
        Node* next;
    };

    Node* m_first;
    Node* m_last;
    LONG m_count;
};
