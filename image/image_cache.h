// ImageCache: the one owner of every image the tasks plug-in uses. Create
// makes a new image at every request; LoadShared decodes a file once however
// many items draw it. All of them live, loaded or not, until the cache is
// destroyed.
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

    // What an image is set up with before it loads: requests that differ in
    // any of these give pictures that differ, and so images of their own.
    struct LoadSettings {
        DWORD type = IMAGE_TYPE_NONE;
        bool sized = false;  // frame and size are set (SetFrame, SetRequestedSize)
        LONG frame = 0;
        DWORD size = 0;
        DWORD fitSize = 0;    // PNG only: scaled down to fit side x side (0: kept)
        LONG pixelScale = 1;  // set on the image when it loads a picture to draw
    };
    // An image of `settings` loaded from `name`. A layout that draws one
    // picture file as many icons would otherwise decode it as many times (a
    // small file can promise a huge picture), so the image an earlier call
    // loaded from the same file, unchanged since (its device, inode, size and
    // times), with the same settings, is handed out again: callers
    // only draw and measure it, and the cache owns it. A file that cannot be
    // looked at is loaded anew each time. `loaded` gets what Load gave; a
    // failed image keeps its last error. Null only when no image could be
    // made.
    PxImage* LoadShared(const LoadSettings& settings, const WCHAR* name, bool* loaded);

    LONG GetCount() const { return m_count; }

private:
    struct SharedImages;

    // The list owns its nodes and every node its image.
    struct Node {
        std::unique_ptr<PxImage> image;  // may be null when its allocation failed
        Node* next;
    };

    Node* m_first;
    Node* m_last;
    LONG m_count;
    std::unique_ptr<SharedImages> m_shared;  // made at the first LoadShared
};
