#include "template/formats.h"

#include <cstring>

#include "template/attributes.h"

FontCache::~FontCache() {}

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
    band->fillColor = ParseColor(u"COLOR_HOMEHIGHLIGHT");
    band->fillTransparent = true;
    COLORREF rule = ParseColor(u"COLOR_HOMERULE");
    band->leftBorderColor = rule;
    band->topBorderColor = rule;
    band->rightBorderColor = rule;
    band->bottomBorderColor = rule;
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

HRESULT ParseItemFormat(IXMLDOMNode* element, ItemFormat* format, ImageCache*) {
    if (!element || !format) return E_FAIL;
    return S_OK;
}
HRESULT ParseBandFormat(IXMLDOMNode*, BandFormat*, ImageCache*) { return S_OK; }
HRESULT BuildDefaultFormats(IXMLDOMNode*, IXMLDOMNode*, DefaultFormats* defaults, ImageCache*) {
    if (defaults) {
        InitBandFormat(&defaults->normalBand);
        defaults->selectedBand = defaults->normalBand;
        InitItemFormat(&defaults->normalItem);
        defaults->selectedItem = defaults->normalItem;
    }
    return S_OK;
}
HFONT GetCachedFont(FontCache*, const LOGFONTW*) { return 0; }
void ClearFontCache(FontCache* cache) {
    if (!cache) return;
    cache->count = 0;
    cache->uncached.clear();
}
