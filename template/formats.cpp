#include "template/formats.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "image/image_cache.h"
#include "platform/com/automation.h"
#include "platform/gdi/gdi.h"
#include "platform/base/wide_string.h"
#include "platform/xml/xml_dom.h"
#include "template/attributes.h"

namespace {

bool Equals(const WCHAR* a, const WCHAR* b) { return lstrcmpW(a, b) == 0; }

// "lang" is hexadecimal, read as a "%x" conversion would (blanks, an optional
// sign and "0x"); a text that is not hexadecimal stores 0. It is never used
// in painting.
LONG ParseHexadecimal(const WCHAR* text) {
    std::string narrow = hs::ToUtf8(text);
    errno = 0;
    unsigned long long value = std::strtoull(narrow.c_str(), nullptr, 16);
    return static_cast<LONG>(static_cast<uint32_t>(value));
}

// Horizontal keywords: "center" and "right"; vertical: "center" and "bottom".
LONG HorizontalAlignment(const WCHAR* text) {
    if (Equals(text, u"center")) return ALIGN_CENTER;
    if (Equals(text, u"right")) return ALIGN_FAR;
    return ALIGN_NEAR;
}

LONG VerticalAlignment(const WCHAR* text) {
    if (Equals(text, u"center")) return ALIGN_CENTER;
    if (Equals(text, u"bottom")) return ALIGN_FAR;
    return ALIGN_NEAR;
}

// "bgcolor" (items and the band) and "bgtext" (items): "transparent" only
// sets the transparent flag and keeps the colour; anything else is a colour.
void ReadColorOrTransparent(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, bool* present, bool* set,
                            COLORREF* color, bool* transparent) {
    WCHAR text[kKeywordCapacity] = {};
    if (!ReadStringAttribute(attributes, name, text)) return;
    *present = true;
    if (Equals(text, u"transparent")) {
        *transparent = true;
    } else {
        *set = true;
        *color = ParseColor(text);
        *transparent = false;
    }
}

void ReadBackgroundImage(IXMLDOMNamedNodeMap* attributes, ImageCache* cache, bool* present, bool* loaded,
                         PxImage** image, WCHAR (&path)[kImagePathCapacity]) {
    // One unit more than the path holds tells a name that fits from one that
    // would be cut, and a cut name would load some other file.
    WCHAR name[kImagePathCapacity + 1] = {};
    if (!ReadStringAttribute(attributes, u"bgimage", name)) return;
    *present = true;
    *loaded = true;
    *image = nullptr;
    bool fits = hs::WideLength(name) < kImagePathCapacity;
    hs::CopyWide(path, kImagePathCapacity, fits ? name : u"");
    if (fits && ResolveHomePath(path) && cache) *image = cache->CreateFromFile(path);
}

// "halign" and "valign" of items and the band.
void ReadAlignment(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, LONG (*keyword)(const WCHAR*), bool* present,
                   LONG* value) {
    WCHAR text[kKeywordCapacity] = {};
    if (!ReadStringAttribute(attributes, name, text)) return;
    *present = true;
    *value = keyword(text);
}

void ReadInt(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, bool* present, LONG* value) {
    if (ReadIntAttribute(attributes, name, value)) *present = true;
}

void ReadColor(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, bool* present, COLORREF* value) {
    if (ReadColorAttribute(attributes, name, value)) *present = true;
}

// Whether the element's "state" attribute is exactly "selected".
bool IsSelectedState(IXMLDOMNode* element) {
    AttributeScope attributes(element);
    if (attributes.result() != S_OK) return false;
    WCHAR state[kKeywordCapacity] = {};
    return ReadStringAttribute(attributes.get(), u"state", state) && Equals(state, u"selected");
}

// Applies `apply` to the element's first `format` child when it is marked
// selected.
template <class Apply>
void ApplySelectedFirstFormat(IXMLDOMNode* element, Apply apply) {
    IXMLDOMNode* format = SelectFirstNode(element, u"format");
    if (!format) return;
    if (IsSelectedState(format)) apply(format);
    format->Release();
}

}  // namespace

FontCache::~FontCache() { ClearFontCache(this); }

HRESULT InitItemFormat(ItemFormat* format) {
    if (!format) return E_FAIL;
    std::memset(format, 0, sizeof(*format));
    format->fillTransparent = true;
    format->textBackgroundTransparent = true;
    format->textColor = ParseColor(u"COLOR_HOMETEXT");
    format->fontDescription.lfCharSet = 1;  // DEFAULT_CHARSET
    return S_OK;
}

HRESULT InitBandFormat(BandFormat* band) {
    if (!band) return E_FAIL;
    std::memset(band, 0, sizeof(*band));
    // The fill colour is the scheme's highlight, but the band is filled only
    // once "bgcolor" gives a colour.
    band->fillColor = ParseColor(u"COLOR_HOMEHIGHLIGHT");
    band->fillTransparent = true;
    COLORREF rule = ParseColor(u"COLOR_HOMERULE");
    band->leftBorderColor = rule;
    band->topBorderColor = rule;
    band->rightBorderColor = rule;
    band->bottomBorderColor = rule;
    return S_OK;
}

HRESULT ParseItemFormat(IXMLDOMNode* element, ItemFormat* format, ImageCache* cache) {
    if (!element || !format) return E_FAIL;
    AttributeScope scope(element);
    if (scope.result() != S_OK) return scope.result();
    IXMLDOMNamedNodeMap* attributes = scope.get();
    WCHAR text[kKeywordCapacity] = {};

    if (ReadStringAttribute(attributes, u"lang", text)) {
        format->langPresent = true;
        format->lang = ParseHexadecimal(text);
    }
    ReadColorOrTransparent(attributes, u"bgcolor", &format->bgcolorPresent, &format->fillSet, &format->fillColor,
                           &format->fillTransparent);
    ReadColorOrTransparent(attributes, u"bgtext", &format->bgtextPresent, &format->textBackgroundSet,
                           &format->textBackgroundColor, &format->textBackgroundTransparent);
    ReadBackgroundImage(attributes, cache, &format->bgimagePresent, &format->backgroundImageLoaded,
                        &format->backgroundImage, format->backgroundImagePath);
    ReadColor(attributes, u"fgcolor", &format->fgcolorPresent, &format->textColor);
    ReadInt(attributes, u"padding-left", &format->paddingLeftPresent, &format->paddingLeft);
    ReadInt(attributes, u"padding-right", &format->paddingRightPresent, &format->paddingRight);
    ReadInt(attributes, u"padding-top", &format->paddingTopPresent, &format->paddingTop);
    ReadInt(attributes, u"padding-bottom", &format->paddingBottomPresent, &format->paddingBottom);
    ReadInt(attributes, u"x", &format->xPresent, &format->x);
    ReadInt(attributes, u"y", &format->yPresent, &format->y);
    ReadInt(attributes, u"w", &format->wPresent, &format->w);
    ReadInt(attributes, u"h", &format->hPresent, &format->h);

    LOGFONTW& font = format->fontDescription;
    WCHAR face[LF_FACESIZE] = {};
    if (ReadStringAttribute(attributes, u"font-face", face)) {
        // The whole face array is compared when fonts are shared, so what lay
        // after an inherited, longer name must not stay behind the new one.
        std::memcpy(font.lfFaceName, face, sizeof(face));
        format->fontFacePresent = true;
    }
    if (ReadLongAttribute(attributes, u"font-size", &font.lfHeight)) format->fontSizePresent = true;
    if (ReadStringAttribute(attributes, u"font-style", text)) {
        format->fontStylePresent = true;
        font.lfItalic = Equals(text, u"italics") ? 1 : 0;
    }
    if (ReadLongAttribute(attributes, u"font-weight", &font.lfWeight)) {
        // A number is the weight itself; the two keywords name theirs, and
        // any other text leaves 0, the default weight.
        format->fontWeightPresent = true;
        if (ReadStringAttribute(attributes, u"font-weight", text)) {
            if (Equals(text, u"bold")) font.lfWeight = 700;
            if (Equals(text, u"normal")) font.lfWeight = 400;
        }
    }
    ReadAlignment(attributes, u"halign", HorizontalAlignment, &format->halignPresent, &format->halign);
    ReadAlignment(attributes, u"valign", VerticalAlignment, &format->valignPresent, &format->valign);
    return S_OK;
}

HRESULT ParseBandFormat(IXMLDOMNode* element, BandFormat* band, ImageCache* cache) {
    if (!element || !band) return E_FAIL;
    AttributeScope scope(element);
    if (scope.result() != S_OK) return scope.result();
    IXMLDOMNamedNodeMap* attributes = scope.get();

    ReadColorOrTransparent(attributes, u"bgcolor", &band->bgcolorPresent, &band->fillSet, &band->fillColor,
                           &band->fillTransparent);
    ReadBackgroundImage(attributes, cache, &band->bgimagePresent, &band->backgroundImageLoaded,
                        &band->backgroundImage, band->backgroundImagePath);
    ReadAlignment(attributes, u"halign", HorizontalAlignment, &band->halignPresent, &band->halign);
    ReadAlignment(attributes, u"valign", VerticalAlignment, &band->valignPresent, &band->valign);
    ReadInt(attributes, u"l-border-width", &band->leftBorderWidthPresent, &band->leftBorderWidth);
    ReadInt(attributes, u"t-border-width", &band->topBorderWidthPresent, &band->topBorderWidth);
    ReadInt(attributes, u"r-border-width", &band->rightBorderWidthPresent, &band->rightBorderWidth);
    ReadInt(attributes, u"b-border-width", &band->bottomBorderWidthPresent, &band->bottomBorderWidth);
    ReadColor(attributes, u"l-border-color", &band->leftBorderColorPresent, &band->leftBorderColor);
    ReadColor(attributes, u"t-border-color", &band->topBorderColorPresent, &band->topBorderColor);
    ReadColor(attributes, u"r-border-color", &band->rightBorderColorPresent, &band->rightBorderColor);
    ReadColor(attributes, u"b-border-color", &band->bottomBorderColorPresent, &band->bottomBorderColor);
    return S_OK;
}

void InheritItemFormat(ItemFormat* child, const ItemFormat* parent) {
    if (!child || !parent) return;
    child->lang = parent->lang;
    child->textBackgroundColor = parent->textBackgroundColor;
    child->textBackgroundTransparent = parent->textBackgroundTransparent;
    child->fillColor = parent->fillColor;
    child->fillTransparent = parent->fillTransparent;
    child->textColor = parent->textColor;
    child->fontDescription = parent->fontDescription;
    child->font = parent->font;
}

HRESULT BuildDefaultFormats(IXMLDOMNode* defaultElement, IXMLDOMNode* pluginElement, DefaultFormats* defaults,
                            ImageCache* cache) {
    if (!defaults) return S_OK;
    IXMLDOMNode* background = SelectFirstNode(pluginElement, u"background");

    InitBandFormat(&defaults->normalBand);
    if (defaultElement) ParseBandFormat(defaultElement, &defaults->normalBand, cache);
    if (background) ParseBandFormat(background, &defaults->normalBand, cache);
    defaults->selectedBand = defaults->normalBand;
    auto selectedBand = [&](IXMLDOMNode* format) { ParseBandFormat(format, &defaults->selectedBand, cache); };
    ApplySelectedFirstFormat(defaultElement, selectedBand);
    ApplySelectedFirstFormat(background, selectedBand);

    InitItemFormat(&defaults->normalItem);
    if (defaultElement) ParseItemFormat(defaultElement, &defaults->normalItem, cache);
    IXMLDOMNodeList* formats = SelectNodeList(pluginElement, u"./format");
    // The plugin element's formats apply in document order, later ones over
    // earlier ones: first the normal ones, after the copy the selected ones.
    auto applyFormats = [&](bool selected, ItemFormat* target) {
        if (!formats) return;
        formats->reset();
        IXMLDOMNode* format = nullptr;
        while (formats->nextNode(&format) == S_OK && format) {
            if (IsSelectedState(format) == selected) ParseItemFormat(format, target, cache);
            format->Release();
            format = nullptr;
        }
    };
    applyFormats(false, &defaults->normalItem);
    defaults->selectedItem = defaults->normalItem;
    ApplySelectedFirstFormat(defaultElement,
                             [&](IXMLDOMNode* format) { ParseItemFormat(format, &defaults->selectedItem, cache); });
    applyFormats(true, &defaults->selectedItem);

    if (formats) formats->Release();
    if (background) background->Release();
    return S_OK;
}

HFONT GetCachedFont(FontCache* cache, const LOGFONTW* description) {
    if (!cache || !description) return 0;
    LONG count = cache->count;
    if (count < 0 || count > kFontCacheCapacity) count = 0;  // our own invariant; never trust a stray value
    for (LONG i = 0; i < count; ++i) {
        const FontCacheEntry& entry = cache->entries[i];
        if (entry.description && std::memcmp(entry.description, description, sizeof(LOGFONTW)) == 0) {
            return entry.font;
        }
    }
    HFONT font = CreateFontIndirectW(description);
    if (!font) return 0;
    if (count < kFontCacheCapacity) {
        cache->entries[count].description = description;
        cache->entries[count].font = font;
        cache->count = count + 1;
        return font;
    }
    // The table is full: the font is used unshared, and kept so that it is
    // deleted with the others.
    try {
        cache->uncached.push_back(font);
    } catch (const std::bad_alloc&) {
        DeleteObject(font);
        return 0;
    }
    return font;
}

void ClearFontCache(FontCache* cache) {
    if (!cache) return;
    LONG count = cache->count;
    if (count < 0 || count > kFontCacheCapacity) count = kFontCacheCapacity;
    for (LONG i = 0; i < count; ++i) {
        if (cache->entries[i].font) DeleteObject(cache->entries[i].font);
        cache->entries[i] = FontCacheEntry{};
    }
    cache->count = 0;
    for (HFONT font : cache->uncached) {
        if (font) DeleteObject(font);
    }
    cache->uncached.clear();
}
