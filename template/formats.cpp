/*
 * Reads the look of items and of the band from layout attributes into plain records, and makes the
 * fonts those records describe. Two constant tables tie each attribute name to a kind and to the
 * record fields it fills; one reader walks a table and writes only what is present, so formats can
 * be layered by parsing several elements into one record. BuildDefaultFormats depends on that, and
 * on copying the normal records before the selected formats are applied. Scheme colours are looked
 * up while parsing, so LoadSchemeColors has to run first. Fonts come later through a cache that
 * refers to the callers' descriptions and owns the font handles.
 */
#include "template/formats.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "image/dense_images.h"
#include "image/image_cache.h"
#include "platform/base/trace.h"
#include "platform/base/wide_string.h"
#include "platform/com/automation.h"
#include "platform/gdi/gdi.h"
#include "platform/xml/xml_dom.h"
#include "template/attributes.h"
#include "template/template_grammar.h"

namespace {

// The comparison is case-sensitive, so "Bold" or "Transparent" is not taken as the keyword.
bool Equals(const WCHAR* a, const WCHAR* b) { return lstrcmpW(a, b) == 0; }

// "lang" is hexadecimal, read as a "%x" conversion would (blanks, an optional
// sign and "0x"); a text that is not hexadecimal stores 0. It is never used
// in painting.
LONG ParseHexadecimal(const WCHAR* text) {
    std::string narrow = hs::ToUtf8(text);
    errno = 0;
    // Reading stops at the first character that is no hexadecimal digit, so "40g" gives 0x40. The
    // cast below keeps the low 32 bits: "100000409" gives 0x409.
    unsigned long long value = std::strtoull(narrow.c_str(), nullptr, 16);
    return static_cast<LONG>(static_cast<uint32_t>(value));
}

// The keyword's place in its table is its Alignment; anything else is near.
LONG AlignmentOf(const WCHAR* text, const LPCWSTR (&keywords)[3]) {
    // The near keyword needs no comparison, since it and an unknown text end in the same value.
    // The keyword tables must keep the order of the Alignment values that index them.
    if (Equals(text, keywords[ALIGN_CENTER])) return ALIGN_CENTER;
    if (Equals(text, keywords[ALIGN_FAR])) return ALIGN_FAR;
    return ALIGN_NEAR;
}

LONG HorizontalAlignment(const WCHAR* text) { return AlignmentOf(text, kHorizontalAlignments); }
LONG VerticalAlignment(const WCHAR* text) { return AlignmentOf(text, kVerticalAlignments); }

// "bgcolor" (items and the band) and "bgtext" (items): "transparent" only
// sets the transparent flag and keeps the colour; anything else is a colour.
void ReadColorOrTransparent(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, bool* present, bool* set,
                            COLORREF* color, bool* transparent) {
    WCHAR text[kKeywordCapacity] = {};
    if (!ReadStringAttribute(attributes, name, text)) return;
    *present = true;
    // `set` is not cleared here, so a colour given by an earlier layer stays recorded as set even
    // though the fill is now transparent.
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
    // A present attribute replaces the image of an earlier layer even when nothing can be loaded:
    // `loaded` is set and the pointer is null from here on, and only a successful load below
    // changes that.
    if (!ReadStringAttribute(attributes, u"bgimage", name)) return;
    *present = true;
    *loaded = true;
    *image = nullptr;
    // The buffer can hold kImagePathCapacity units before its terminator. A length that reaches
    // that number therefore means the name was too long for `path`, whether or not it was cut
    // here.
    bool fits = hs::WideLength(name) < kImagePathCapacity;
    hs::CopyWide(path, kImagePathCapacity, fits ? name : u"");
    // The path is resolved before the cache is tested, so the record gets the full path even when
    // no cache is given and no image is loaded.
    if (!fits || !ResolveHomePath(path) || !cache) return;
    // As CreateFromFile, keeping the failed image to tell the trace why.
    ImageRequest request;
    request.type = ImageCache::TypeFromFileName(path);
    const DenseImage taken = CreateForScale(*cache, path, request, ScreenPictureScale());
    if (!taken.refusedName.empty())
        hs::TraceFormat("Background image %s: %s", hs::ToUtf8(taken.refusedName).c_str(), taken.refusedReason.c_str());
    // An image that came back without being loaded serves only for its error text; the record's
    // pointer stays null, so a painter does not meet a failed image.
    if (taken.loaded) {
        *image = taken.image;
    } else if (taken.image) {
        hs::TraceFormat("Background image %s: %s", hs::ToUtf8(path).c_str(), taken.image->GetLastError());
    }
}

// "halign" and "valign" of items and the band.
void ReadAlignment(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, LONG (*keyword)(const WCHAR*), bool* present,
                   LONG* value) {
    // `keyword` chooses between the horizontal and the vertical table. A text it does not know is
    // stored as near and marked present, so it still overrides the alignment of an earlier layer.
    WCHAR text[kKeywordCapacity] = {};
    if (!ReadStringAttribute(attributes, name, text)) return;
    *present = true;
    *value = keyword(text);
}

// The flag is only ever raised, so once one layer has given the attribute, a later layer without
// it leaves both the flag and the value as they are.
void ReadInt(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, bool* present, LONG* value) {
    if (ReadIntAttribute(attributes, name, value)) *present = true;
}

void ReadColor(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, bool* present, COLORREF* value) {
    if (ReadColorAttribute(attributes, name, value)) *present = true;
}

// One attribute of a format record: its name, how its text is read, and the
// fields it fills. The background image's fields have the same names in both
// records, so its row needs none; the item's font and language fields are
// found by the kind alone.
using AttributeKind = FormatValue;

// The helper functions below fill this record by position, so the order of its members matters.
// Member pointers that a kind does not use stay null and must not be applied to a record; the
// switch in ReadFormatAttributes touches just those its kind has.
template <class Format>
struct FormatAttribute {
    LPCWSTR name;
    AttributeKind kind;
    bool Format::*present = nullptr;
    LONG Format::*number = nullptr;       // kSize, kPosition, kHorizontal, kVertical
    COLORREF Format::*color = nullptr;    // kColor, kColorOrTransparent
    bool Format::*set = nullptr;          // kColorOrTransparent
    bool Format::*transparent = nullptr;  // kColorOrTransparent
};

// The record type is deduced from the member pointers, so a row that mixes fields of the two
// records does not compile. Size and position are read alike; the kind is kept apart for those who
// ask for the attribute names.
template <class Format>
constexpr FormatAttribute<Format> IntAttribute(LPCWSTR name, AttributeKind kind, bool Format::*present,
                                               LONG Format::*value) {
    return {name, kind, present, value};
}
template <class Format>
constexpr FormatAttribute<Format> ColorAttribute(LPCWSTR name, bool Format::*present, COLORREF Format::*value) {
    // The null fills the slot of `number`, which comes before `color`.
    return {name, AttributeKind::kColor, present, nullptr, value};
}
template <class Format>
constexpr FormatAttribute<Format> ColorOrTransparentAttribute(LPCWSTR name, bool Format::*present, bool Format::*set,
                                                              COLORREF Format::*value, bool Format::*transparent) {
    return {name, AttributeKind::kColorOrTransparent, present, nullptr, value, set, transparent};
}
template <class Format>
constexpr FormatAttribute<Format> AlignmentAttribute(LPCWSTR name, AttributeKind kind, bool Format::*present,
                                                     LONG Format::*value) {
    return {name, kind, present, value};
}
// There is no argument to deduce the record type from, so the tables have to name it.
template <class Format>
constexpr FormatAttribute<Format> BackgroundImageAttribute() {
    return {u"bgimage", AttributeKind::kBackgroundImage};
}
constexpr FormatAttribute<ItemFormat> ItemOnlyAttribute(LPCWSTR name, AttributeKind kind) { return {name, kind}; }

// "lang", and the font's description; the font itself is made later, from
// the description of the node that is drawn.
void ReadItemOnlyAttribute(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, AttributeKind kind, ItemFormat* format) {
    WCHAR text[kKeywordCapacity] = {};
    LOGFONTW& font = format->fontDescription;
    switch (kind) {
        case AttributeKind::kLang:
            if (ReadStringAttribute(attributes, name, text)) {
                format->langPresent = true;
                format->lang = ParseHexadecimal(text);
            }
            break;
        case AttributeKind::kFontFace: {
            // Starting from zeros gives the units after a short name a fixed value, which the byte
            // comparison of fonts needs. A longer name is cut to the array, terminator included.
            WCHAR face[LF_FACESIZE] = {};
            if (ReadStringAttribute(attributes, name, face)) {
                // The whole face array is compared when fonts are shared, so
                // what lay after an inherited, longer name must not stay
                // behind the new one.
                std::memcpy(font.lfFaceName, face, sizeof(face));
                format->fontFacePresent = true;
            }
            break;
        }
        case AttributeKind::kFontSize:
            // The number goes into lfHeight unscaled and with its sign, and GDI reads a negative
            // height as character height and a positive one as cell height. A text that is no
            // number stores 0, which asks for the default height.
            if (ReadLongAttribute(attributes, name, &font.lfHeight)) format->fontSizePresent = true;
            break;
        case AttributeKind::kFontStyle:
            if (ReadStringAttribute(attributes, name, text)) {
                format->fontStylePresent = true;
                // Any other text switches italics off, which lets a later layer undo an earlier
                // "italics".
                font.lfItalic = Equals(text, u"italics") ? 1 : 0;
            }
            break;
        case AttributeKind::kFontWeight:
            if (ReadLongAttribute(attributes, name, &font.lfWeight)) {
                // A number is the weight itself; the two keywords name
                // theirs, and any other text leaves 0, the default weight.
                format->fontWeightPresent = true;
                // The attribute is read a second time as text because the keywords do not convert:
                // "bold" has stored 0 by now and becomes 700 below, while "600" matches neither
                // keyword and stays 600.
                if (ReadStringAttribute(attributes, name, text)) {
                    if (Equals(text, u"bold")) font.lfWeight = 700;
                    if (Equals(text, u"normal")) font.lfWeight = 400;
                }
            }
            break;
        default:
            break;
    }
}

// The rows in the order in which they are read.
template <class Format, size_t N>
void ReadFormatAttributes(IXMLDOMNamedNodeMap* attributes, const FormatAttribute<Format> (&table)[N], Format* f,
                          ImageCache* cache) {
    for (const FormatAttribute<Format>& row : table) {
        switch (row.kind) {
            case AttributeKind::kSize:
            case AttributeKind::kPosition:
                ReadInt(attributes, row.name, &(f->*row.present), &(f->*row.number));
                break;
            case AttributeKind::kColor:
                ReadColor(attributes, row.name, &(f->*row.present), &(f->*row.color));
                break;
            case AttributeKind::kColorOrTransparent:
                ReadColorOrTransparent(attributes, row.name, &(f->*row.present), &(f->*row.set), &(f->*row.color),
                                       &(f->*row.transparent));
                break;
            case AttributeKind::kHorizontal:
                ReadAlignment(attributes, row.name, HorizontalAlignment, &(f->*row.present), &(f->*row.number));
                break;
            case AttributeKind::kVertical:
                ReadAlignment(attributes, row.name, VerticalAlignment, &(f->*row.present), &(f->*row.number));
                break;
            case AttributeKind::kBackgroundImage:
                // The row's member pointers are null for this kind, so the fields are named
                // directly; this compiles for both records only while they use the same names.
                ReadBackgroundImage(attributes, cache, &f->bgimagePresent, &f->backgroundImageLoaded,
                                    &f->backgroundImage, f->backgroundImagePath);
                break;
            case AttributeKind::kLang:
            case AttributeKind::kFontFace:
            case AttributeKind::kFontSize:
            case AttributeKind::kFontStyle:
            case AttributeKind::kFontWeight:
                // The test must be made at compile time, because the call takes an ItemFormat and
                // would not compile for the band's record.
                if constexpr (std::is_same_v<Format, ItemFormat>)
                    ReadItemOnlyAttribute(attributes, row.name, row.kind, f);
                break;
        }
    }
}

using I = ItemFormat;
constexpr AttributeKind kSize = AttributeKind::kSize, kPosition = AttributeKind::kPosition;
// A new item attribute needs a row here, and a new kind also needs a case in the reader.
// ItemFormatAttributes reports the names in this same order.
constexpr FormatAttribute<ItemFormat> kItemAttributes[] = {
    ItemOnlyAttribute(u"lang", AttributeKind::kLang),
    ColorOrTransparentAttribute(u"bgcolor", &I::bgcolorPresent, &I::fillSet, &I::fillColor, &I::fillTransparent),
    ColorOrTransparentAttribute(u"bgtext", &I::bgtextPresent, &I::textBackgroundSet, &I::textBackgroundColor,
                                &I::textBackgroundTransparent),
    BackgroundImageAttribute<I>(),
    ColorAttribute(u"fgcolor", &I::fgcolorPresent, &I::textColor),
    IntAttribute(u"padding-left", kSize, &I::paddingLeftPresent, &I::paddingLeft),
    IntAttribute(u"padding-right", kSize, &I::paddingRightPresent, &I::paddingRight),
    IntAttribute(u"padding-top", kSize, &I::paddingTopPresent, &I::paddingTop),
    IntAttribute(u"padding-bottom", kSize, &I::paddingBottomPresent, &I::paddingBottom),
    IntAttribute(u"x", kPosition, &I::xPresent, &I::x),
    IntAttribute(u"y", kPosition, &I::yPresent, &I::y),
    IntAttribute(u"w", kSize, &I::wPresent, &I::w),
    IntAttribute(u"h", kSize, &I::hPresent, &I::h),
    ItemOnlyAttribute(u"font-face", AttributeKind::kFontFace),
    ItemOnlyAttribute(u"font-size", AttributeKind::kFontSize),
    ItemOnlyAttribute(u"font-style", AttributeKind::kFontStyle),
    ItemOnlyAttribute(u"font-weight", AttributeKind::kFontWeight),
    AlignmentAttribute(u"halign", AttributeKind::kHorizontal, &I::halignPresent, &I::halign),
    AlignmentAttribute(u"valign", AttributeKind::kVertical, &I::valignPresent, &I::valign),
};

using B = BandFormat;
// The band has no text, padding or position of its own, but each of its four borders has a
// separate width and colour.
constexpr FormatAttribute<BandFormat> kBandAttributes[] = {
    ColorOrTransparentAttribute(u"bgcolor", &B::bgcolorPresent, &B::fillSet, &B::fillColor, &B::fillTransparent),
    BackgroundImageAttribute<B>(),
    AlignmentAttribute(u"halign", AttributeKind::kHorizontal, &B::halignPresent, &B::halign),
    AlignmentAttribute(u"valign", AttributeKind::kVertical, &B::valignPresent, &B::valign),
    IntAttribute(u"l-border-width", kSize, &B::leftBorderWidthPresent, &B::leftBorderWidth),
    IntAttribute(u"t-border-width", kSize, &B::topBorderWidthPresent, &B::topBorderWidth),
    IntAttribute(u"r-border-width", kSize, &B::rightBorderWidthPresent, &B::rightBorderWidth),
    IntAttribute(u"b-border-width", kSize, &B::bottomBorderWidthPresent, &B::bottomBorderWidth),
    ColorAttribute(u"l-border-color", &B::leftBorderColorPresent, &B::leftBorderColor),
    ColorAttribute(u"t-border-color", &B::topBorderColorPresent, &B::topBorderColor),
    ColorAttribute(u"r-border-color", &B::rightBorderColorPresent, &B::rightBorderColor),
    ColorAttribute(u"b-border-color", &B::bottomBorderColorPresent, &B::bottomBorderColor),
};

// Whether the element's "state" attribute is exactly "selected".
bool IsSelectedState(IXMLDOMNode* element) {
    // An element whose attributes cannot be fetched, or that has no "state", counts as not
    // selected, so its format is treated as a normal one.
    AttributeScope attributes(element);
    if (attributes.Result() != S_OK) return false;
    WCHAR state[kKeywordCapacity] = {};
    return ReadStringAttribute(attributes.Get(), kStateAttribute, state) && Equals(state, kSelectedState);
}

// Applies `apply` to the element's first `format` child when it is marked
// selected.
template <class Apply>
void ApplySelectedFirstFormat(IXMLDOMNode* element, Apply apply) {
    // Only the first `format` child is considered: if that one is not marked, a marked one after
    // it has no effect. A null element selects nothing, so callers may pass one.
    hs::ComPtr<IXMLDOMNode> format = SelectFirstNode(element, kFormatElement);
    if (format && IsSelectedState(format.Get())) apply(format.Get());
}

}  // namespace

// Lists the rows without their member pointers, so callers can learn the names and kinds without
// knowing the records.
template <class Format, size_t N>
static std::vector<FormatAttributeName> NamesOf(const FormatAttribute<Format> (&table)[N]) {
    std::vector<FormatAttributeName> names;
    for (const FormatAttribute<Format>& row : table) names.push_back({row.name, row.kind});
    return names;
}

std::vector<FormatAttributeName> ItemFormatAttributes() { return NamesOf(kItemAttributes); }
std::vector<FormatAttributeName> BandFormatAttributes() { return NamesOf(kBandAttributes); }

HRESULT InitItemFormat(ItemFormat* format) {
    if (!format) return E_FAIL;
    // Clears the present flags, the pointers and the whole font description, whose unused bytes
    // count when fonts are compared. This works only while the record is plain data; a member that
    // manages its own memory would be overwritten.
    std::memset(format, 0, sizeof(*format));
    format->fillTransparent = true;
    format->textBackgroundTransparent = true;
    // The scheme table is read at this moment, so a scheme loaded afterwards does not change the
    // record. A name missing from the table gives 0, black.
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
    // Parsing a "bgcolor" with a colour is what clears this flag; until then the highlight is only
    // a stored value.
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
    // On failure the record is left untouched and the error is passed on. Once the attributes are
    // fetched the result is S_OK, even if single values are missing or do not convert.
    if (scope.Result() != S_OK) return scope.Result();
    ReadFormatAttributes(scope.Get(), kItemAttributes, format, cache);
    return S_OK;
}

HRESULT ParseBandFormat(IXMLDOMNode* element, BandFormat* band, ImageCache* cache) {
    if (!element || !band) return E_FAIL;
    AttributeScope scope(element);
    if (scope.Result() != S_OK) return scope.Result();
    ReadFormatAttributes(scope.Get(), kBandAttributes, band, cache);
    return S_OK;
}

// Copies only the language, the colours, the transparency flags and the font. Padding, position,
// size, alignment and background image stay the child's own, and so do the present flags, which
// keep telling what the child itself was given. The copy is unconditional, so it has to come
// before the child's own attributes are parsed, or it would overwrite them.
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
    hs::ComPtr<IXMLDOMNode> background = SelectFirstNode(pluginElement, kBackgroundElement);

    // Parsing overwrites only what an element gives, so the starting values must be in place
    // first. The default element comes next and the plugin's background last, which lets the
    // background win: with border widths of 1 and then 2, the band gets 2.
    InitBandFormat(&defaults->normalBand);
    if (defaultElement) ParseBandFormat(defaultElement, &defaults->normalBand, cache);
    if (background) ParseBandFormat(background.Get(), &defaults->normalBand, cache);
    // Copied once the normal band is complete, so a selected format needs to give only what
    // differs. The present flags come along with the values.
    defaults->selectedBand = defaults->normalBand;
    auto selectedBand = [&](IXMLDOMNode* format) { ParseBandFormat(format, &defaults->selectedBand, cache); };
    ApplySelectedFirstFormat(defaultElement, selectedBand);
    ApplySelectedFirstFormat(background.Get(), selectedBand);

    InitItemFormat(&defaults->normalItem);
    if (defaultElement) ParseItemFormat(defaultElement, &defaults->normalItem, cache);
    hs::ComPtr<IXMLDOMNodeList> formats = SelectNodeList(pluginElement, kFormatElement);
    // The plugin element's formats apply in document order, later ones over
    // earlier ones: first the normal ones, after the copy the selected ones.
    auto applyFormats = [&](bool selected, ItemFormat* target) {
        if (!formats) return;
        // The list has one cursor, which both passes share. Without the reset the second pass
        // would start at the end, where the first one stopped, and find no selected format.
        formats->reset();
        hs::ComPtr<IXMLDOMNode> format;
        while (formats->nextNode(format.Out()) == S_OK && format) {
            if (IsSelectedState(format.Get()) == selected) ParseItemFormat(format.Get(), target, cache);
        }
    };
    applyFormats(false, &defaults->normalItem);
    defaults->selectedItem = defaults->normalItem;
    // The default element contributes at most its first format here, whereas the plugin element
    // contributes each one marked selected. The plugin's come last and therefore win.
    ApplySelectedFirstFormat(defaultElement,
                             [&](IXMLDOMNode* format) { ParseItemFormat(format, &defaults->selectedItem, cache); });
    applyFormats(true, &defaults->selectedItem);
    // The results of the single parses are not passed on: an element that cannot be read leaves
    // the values gathered so far.
    return S_OK;
}

HFONT GetCachedFont(FontCache* cache, const LOGFONTW* description) {
    if (!cache || !description) return 0;
    LONG count = cache->count;
    if (count < 0 || count > kFontCacheCapacity) count = 0;  // our own invariant; never trust a stray value
    for (LONG i = 0; i < count; ++i) {
        const FontCacheEntry& entry = cache->entries[i];
        // The match is by content, byte for byte, so two nodes with equal descriptions at
        // different addresses share one font.
        if (entry.description && std::memcmp(entry.description, description, sizeof(LOGFONTW)) == 0) {
            return entry.font.Get();
        }
    }
    hs::GdiObject font(CreateFontIndirectW(description));
    if (!font) return 0;
    // The handle is taken out before the move, because `font` no longer holds it afterwards.
    const HFONT made = font.Get();
    if (count < kFontCacheCapacity) {
        // The entry stores the caller's pointer and not a copy. The description must stay in place
        // and unchanged until the cache is cleared, or later lookups would compare against other
        // bytes than the font was made from.
        cache->entries[count] = {description, std::move(font)};
        cache->count = count + 1;
        return made;
    }
    // The table is full: the font is used unshared, and kept so that it is
    // deleted with the others.
    try {
        cache->uncached.push_back(std::move(font));
    } catch (const std::bad_alloc&) {
        // The font is not kept anywhere in this case and goes away with its owner, so 0 is
        // returned instead of a handle that is about to be deleted.
        return 0;
    }
    return made;
}

// Deletes the fonts the cache owns, so each handle it gave out is invalid afterwards, including
// the copies held in item formats. It also has to run before the descriptions are freed if the
// cache is to be used again.
void ClearFontCache(FontCache* cache) {
    if (!cache) return;
    LONG count = cache->count;
    // A count out of range clears the whole table here, where GetCachedFont takes it as 0:
    // clearing an empty entry costs nothing, but skipping a filled one would keep its font.
    if (count < 0 || count > kFontCacheCapacity) count = kFontCacheCapacity;
    // Assigning an empty entry releases the font and forgets the description's address.
    for (LONG i = 0; i < count; ++i) cache->entries[i] = FontCacheEntry{};
    cache->count = 0;
    cache->uncached.clear();
}
