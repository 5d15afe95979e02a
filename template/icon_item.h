// Icon items: the `icon` and `image` elements of a row, completed with their
// image, which the ImageCache creates from the file name's extension.
#pragma once

#include "platform/base/types.h"

struct IXMLDOMNode;
struct TemplateNode;
class ImageCache;

inline constexpr int32_t kDefaultIconSize = 16;
inline constexpr int32_t kLargeIconSize = 32;

// "large" and "small" name their sizes; other text is read as "%d" would: a
// leading decimal number counts, anything else leaves the size as it is.
int32_t IconSizeFromText(const WCHAR* text, int32_t current);

// Reads "iconsize"/"icon-size", "filename"/"icon-file" and
// "iconindex"/"icon-index", resolves the file name against the home-screen
// folder and creates and loads the image through the cache. S_OK, or the error
// of fetching the attributes (the node then has size 16, an empty name and no
// image).
HRESULT ParseIconItem(IXMLDOMNode* element, TemplateNode* node, ImageCache* cache);
