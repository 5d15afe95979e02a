// Format records of the layout template: the item format that every node of
// the template tree carries per state, the band format of the plug-in's band,
// the plug-in's default formats, and the font cache that turns a format's font
// description into a shared font handle.
#pragma once

#include <vector>

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"

struct IXMLDOMNode;
class ImageCache;
class PxImage;

inline constexpr size_t kImagePathCapacity = 128;  // background image paths, terminator included

enum Alignment : int32_t {
    ALIGN_NEAR = 0,    // left or top
    ALIGN_CENTER = 1,
    ALIGN_FAR = 2,     // right or bottom
};

// Every attribute has a present flag next to its value; the flags are part of
// the record and are copied with it. Images belong to the ImageCache; a format
// only refers to them.
struct ItemFormat {
    bool langPresent;
    LONG lang;  // "lang" read as hexadecimal; carried and inherited, never painted

    bool textBackgroundSet;           // "bgtext" gave a colour
    COLORREF textBackgroundColor;
    bool bgtextPresent;
    bool textBackgroundTransparent;   // text drawn in transparent background mode

    bool fillSet;                     // "bgcolor" gave a colour
    COLORREF fillColor;
    bool bgcolorPresent;
    bool fillTransparent;             // the rectangle is not filled

    bool fgcolorPresent;
    COLORREF textColor;

    bool backgroundImageLoaded;       // a load was attempted
    PxImage* backgroundImage;
    bool bgimagePresent;
    WCHAR backgroundImagePath[kImagePathCapacity];

    bool paddingLeftPresent;
    LONG paddingLeft;
    bool paddingRightPresent;
    LONG paddingRight;
    bool paddingTopPresent;
    LONG paddingTop;
    bool paddingBottomPresent;
    LONG paddingBottom;
    bool xPresent;
    LONG x;
    bool yPresent;
    LONG y;
    bool wPresent;
    LONG w;
    bool hPresent;
    LONG h;

    bool fontFacePresent;
    bool fontSizePresent;
    bool fontStylePresent;
    bool fontWeightPresent;
    LOGFONTW fontDescription;
    HFONT font;  // from the FontCache; 0 until the tree's fonts are created

    bool halignPresent;
    LONG halign;  // Alignment
    bool valignPresent;
    LONG valign;  // Alignment
};

struct BandFormat {
    bool fillSet;
    COLORREF fillColor;
    bool bgcolorPresent;
    bool fillTransparent;

    bool backgroundImageLoaded;
    PxImage* backgroundImage;  // drawn once, at its own size
    bool bgimagePresent;
    WCHAR backgroundImagePath[kImagePathCapacity];

    bool halignPresent;
    LONG halign;  // placement of the background image
    bool valignPresent;
    LONG valign;

    bool leftBorderWidthPresent;
    LONG leftBorderWidth;  // pen width; 0 or less draws no border
    bool topBorderWidthPresent;
    LONG topBorderWidth;
    bool rightBorderWidthPresent;
    LONG rightBorderWidth;
    bool bottomBorderWidthPresent;
    LONG bottomBorderWidth;

    bool leftBorderColorPresent;
    COLORREF leftBorderColor;
    bool topBorderColorPresent;
    COLORREF topBorderColor;
    bool rightBorderColorPresent;
    COLORREF rightBorderColor;
    bool bottomBorderColorPresent;
    COLORREF bottomBorderColor;
};

struct DefaultFormats {
    ItemFormat normalItem;
    ItemFormat selectedItem;
    BandFormat normalBand;
    BandFormat selectedBand;
};

inline constexpr int kFontCacheCapacity = 50;
struct FontCacheEntry {
    // The description inside the format that first asked for the font (a
    // node's format in the node heap, which lives as long as the fonts).
    const LOGFONTW* description;
    hs::GdiObject font;
};

// The fonts of the template; they belong to the cache, which deletes them all
// in ClearFontCache or, at the latest, when it goes. Entries 0 to
// count - 1 are the shared fonts. A template that needs more distinct
// descriptions than the table holds gets its further fonts unshared; they are
// kept in `uncached` so that they are deleted too.
struct FontCache {
    LONG count = 0;
    FontCacheEntry entries[kFontCacheCapacity] = {};
    std::vector<hs::GdiObject> uncached;
};

// How a format attribute's text is read: a size or a position in pixels, a
// colour (or "transparent"), an alignment keyword, a picture's name, the
// language, or one of the font's description.
enum class FormatValue {
    kSize,
    kPosition,
    kColor,
    kColorOrTransparent,
    kHorizontal,
    kVertical,
    kBackgroundImage,
    kLang,
    kFontFace,
    kFontSize,
    kFontStyle,
    kFontWeight,
};
struct FormatAttributeName {
    LPCWSTR name;
    FormatValue value;
};
// The rows ParseItemFormat and ParseBandFormat read, in their order: every
// name they look up, and no other.
std::vector<FormatAttributeName> ItemFormatAttributes();
std::vector<FormatAttributeName> BandFormatAttributes();

HRESULT InitItemFormat(ItemFormat* format);
HRESULT InitBandFormat(BandFormat* band);
// S_OK; E_FAIL without an element or a format; the attribute collection's
// error when it cannot be fetched. Absent attributes leave their fields.
HRESULT ParseItemFormat(IXMLDOMNode* element, ItemFormat* format, ImageCache* cache);
HRESULT ParseBandFormat(IXMLDOMNode* element, BandFormat* band, ImageCache* cache);
// Copies lang, the text background colour and its transparent flag, the fill
// colour and its transparent flag, the text colour, the font description and
// the font handle; nothing else.
void InheritItemFormat(ItemFormat* child, const ItemFormat* parent);
// Builds the defaults from the `default` element and the `plugin` element's
// `background` and `format` children. Always S_OK.
HRESULT BuildDefaultFormats(IXMLDOMNode* defaultElement, IXMLDOMNode* pluginElement, DefaultFormats* defaults,
                            ImageCache* cache);

// The font of an equal description (byte for byte over the whole LOGFONTW),
// created on first use. 0 without a description or when creation fails.
HFONT GetCachedFont(FontCache* cache, const LOGFONTW* description);
// Deletes every font of the cache and empties it.
void ClearFontCache(FontCache* cache);
