/*
 * Fills a ClockSettings record from the attributes of two DOM elements. ReadClockSettings applies
 * the default element first and the plug-in element after it, so a text colour given on both ends
 * up as the plug-in's. The element readers get an attribute map and hand it, with a pointer to the
 * target field, to typed readers that go through ReadConvertedAttr. A missing element yields a
 * null map or an early return, and a failed read leaves its field alone, so the record must be
 * initialised before the call.
 */
#include "clock/settings_reader.h"

#include "clock/clock_image.h"
#include "clock/colour_scheme.h"
#include "clock/setting_values.h"
#include "clock/settings_grammar.h"
#include "platform/base/wide_string.h"
#include "platform/com/com_ptr.h"

namespace {

// The attribute's value converted in place to the asked type.
bool ReadConvertedAttr(IXMLDOMNamedNodeMap* attributes, const WCHAR* name, VARTYPE type, hs::OwnedVariant* value) {
    // AttributesOf leaves a null map for a null element, so this one test makes reads on a missing
    // element fail quietly.
    if (attributes == nullptr) {
        return false;
    }
    hs::BstrPtr attributeName(SysAllocString(name));
    if (attributeName.Get() == nullptr) {
        return false;
    }
    hs::ComPtr<IXMLDOMNode> attribute;
    HRESULT hr = attributes->getNamedItem(attributeName.Get(), attribute.Out());
    // An absent attribute comes back as S_FALSE, which is a success code, so FAILED alone would
    // let it pass with a null node.
    if (hr != S_OK || !attribute) {
        return false;
    }
    if (FAILED(attribute->get_nodeValue(value->Out()))) return false;
    // Source and destination may be the same variant. "12" asked for as VT_I4 becomes the number
    // 12, while "bold" fails. Callers read bstrVal or lVal straight after, so the type must be the
    // one they asked for.
    if (FAILED(VariantChangeType(value->Get(), value->Get(), 0, type)) || (*value)->vt != type) return false;
    return true;
}

// Any text that can be read overwrites the colour, because ColourFromText has no way to report
// failure; only a failed read leaves it alone.
bool ReadColourAttr(IXMLDOMNamedNodeMap* attributes, const WCHAR* name, COLORREF* colour) {
    WCHAR text[kAttrTextCapacity] = {};
    if (!ReadTextAttr(attributes, name, text, kAttrTextCapacity)) {
        return false;
    }
    *colour = ColourFromText(text);
    return true;
}

bool ReadText(IXMLDOMNamedNodeMap* attributes, const WCHAR* name, WCHAR (&text)[kAttrTextCapacity]) {
    return ReadTextAttr(attributes, name, text, kAttrTextCapacity);
}

HRESULT AttributesOf(IXMLDOMNode* element, IXMLDOMNamedNodeMap** attributes) {
    *attributes = nullptr;
    // Callers drop this result and rely on the map being null when there is nothing to read.
    return element != nullptr ? element->get_attributes(attributes) : S_FALSE;
}

// The child element the path selects, or null.
HRESULT ChildOf(IXMLDOMNode* element, const WCHAR* path, IXMLDOMNode** child) {
    *child = nullptr;
    if (element == nullptr) {
        return S_FALSE;
    }
    hs::BstrPtr query(SysAllocString(path));
    if (query.Get() == nullptr) {
        return E_OUTOFMEMORY;
    }
    // No match gives S_FALSE and a null child, hence callers compare with S_OK rather than test
    // for failure.
    return element->selectSingleNode(query.Get(), child);
}

void ReadDefaultElement(IXMLDOMNode* defaultElement, ClockSettings& s) {
    hs::ComPtr<IXMLDOMNamedNodeMap> attributes;
    AttributesOf(defaultElement, attributes.Out());
    ReadIntAttr(attributes.Get(), kDefaultPaddingLeft, &s.m_paddingLeft);
    ReadColourAttr(attributes.Get(), kBorderColour, &s.m_borderColour);
    ReadColourAttr(attributes.Get(), kTextColour, &s.m_textColour);
}

void ReadPluginElement(IXMLDOMNode* pluginElement, ClockSettings& s) {
    hs::ComPtr<IXMLDOMNamedNodeMap> attributes;
    AttributesOf(pluginElement, attributes.Out());
    IXMLDOMNamedNodeMap* a = attributes.Get();
    WCHAR text[kAttrTextCapacity] = {};

    ReadIntAttr(a, kHeight, &s.m_height);
    ReadIntAttr(a, kBorderWidth, &s.m_borderWidth);
    if (ReadText(a, kFontFace, text)) {
        hs::CopyWide(s.mlf.lfFaceName, LF_FACESIZE, text);
    }
    ReadIntAttr(a, kFontSize, &s.mlf.lfHeight);
    if (ReadText(a, kFontStyle, text)) {
        // The match is exact and case-sensitive: other text clears the italic flag, while an
        // absent attribute keeps it.
        s.mlf.lfItalic = lstrcmpW(text, u"italics") == 0 ? 1 : 0;
    }
    // An integer weight when the value is one, else the text form.
    if (!ReadIntAttr(a, kFontWeight, &s.mlf.lfWeight) && ReadText(a, kFontWeight, text)) {
        // "600" was already stored by the integer read; "bold" fails that conversion and gives 700
        // here, and other text gives 400.
        s.mlf.lfWeight = lstrcmpW(text, u"bold") == 0 ? 700 : 400;
    }
    ReadColourAttr(a, kTextColour, &s.m_textColour);
}

// The four targets are independent: a hand with only a length scale changes that one value, and a
// missing hand changes none.
void ReadHand(IXMLDOMNode* clockElement, const WCHAR* path, LONG* lengthScale, LONG* widthScale, COLORREF* fill,
              COLORREF* outline) {
    hs::ComPtr<IXMLDOMNode> hand;
    if (ChildOf(clockElement, path, hand.Out()) != S_OK || !hand) {
        return;
    }
    hs::ComPtr<IXMLDOMNamedNodeMap> attributes;
    AttributesOf(hand.Get(), attributes.Out());
    ReadIntAttr(attributes.Get(), kLengthScale, lengthScale);
    ReadIntAttr(attributes.Get(), kWidthScale, widthScale);
    ReadColourAttr(attributes.Get(), kFillColour, fill);
    ReadColourAttr(attributes.Get(), kOutlineColour, outline);
}

void ReadAnalogueClock(IXMLDOMNode* pluginElement, ClockSettings& s) {
    hs::ComPtr<IXMLDOMNode> clock;
    if (ChildOf(pluginElement, kFaceElement, clock.Out()) != S_OK || !clock) {
        return;
    }
    {
        hs::ComPtr<IXMLDOMNamedNodeMap> attributes;
        AttributesOf(clock.Get(), attributes.Out());
        IXMLDOMNamedNodeMap* a = attributes.Get();
        WCHAR text[kAttrTextCapacity] = {};
        // A centre that is not two numbers leaves both coordinates as they were.
        if (ReadText(a, kHandCentre, text)) {
            ParseHandCentre(text, &s.m_analogueClockCentre_x, &s.m_analogueClockCentre_y);
        }
        ReadIntAttr(a, kRadius, &s.m_analogueclockRadius);
        if (ReadText(a, kFaceImage, text)) {
            FindImageFile(text, s.m_image, kClockImagePathCapacity);
        }
        ReadColourAttr(a, kTransparentColour, &s.m_transparentColour);
        ReadIntAttr(a, kFaceImageX, &s.m_image_x);
        ReadIntAttr(a, kFaceImageY, &s.m_image_y);
    }
    ReadHand(clock.Get(), kHourHandElement, &s.m_hour_lengthscale, &s.m_hour_widthscale, &s.m_hour_fill_color,
             &s.m_hour_outline_color);
    ReadHand(clock.Get(), kMinuteHandElement, &s.m_minute_lengthscale, &s.m_minute_widthscale, &s.m_minute_fill_color,
             &s.m_minute_outline_color);
}

// A child with a "mode" and an x, y offset: "clock", "date", "internetTime".
void ReadPlacedText(IXMLDOMNode* pluginElement, const WCHAR* path, const ModeChoice* choices, size_t choiceCount,
                    LONG* mode, LONG* x, LONG* y) {
    hs::ComPtr<IXMLDOMNode> child;
    if (ChildOf(pluginElement, path, child.Out()) != S_OK || !child) {
        return;
    }
    hs::ComPtr<IXMLDOMNamedNodeMap> attributes;
    AttributesOf(child.Get(), attributes.Out());
    IXMLDOMNamedNodeMap* a = attributes.Get();
    // Without a table the mode is a plain number, stored as converted.
    if (choices == nullptr) {
        ReadIntAttr(a, kMode, mode);
    } else {
        WCHAR text[kAttrTextCapacity] = {};
        if (ReadText(a, kMode, text)) {
            for (size_t i = 0; i < choiceCount; ++i) {
                // Case is ignored here. A text that matches no entry leaves the mode as it was.
                if (lstrcmpiW(text, choices[i].text) == 0) {
                    *mode = choices[i].value;
                }
            }
        }
    }
    ReadIntAttr(a, kPlacedX, x);
    ReadIntAttr(a, kPlacedY, y);
}

}  // namespace

bool ReadTextAttr(IXMLDOMNamedNodeMap* attributes, const WCHAR* name, WCHAR* buffer, size_t capacity) {
    hs::OwnedVariant value;
    if (!ReadConvertedAttr(attributes, name, VT_BSTR, &value)) {
        return false;
    }
    // A null BSTR stands for an empty string, so it is copied as one and still counts as read.
    hs::CopyWide(buffer, capacity, value->bstrVal != nullptr ? value->bstrVal : u"");
    return true;
}

bool ReadIntAttr(IXMLDOMNamedNodeMap* attributes, const WCHAR* name, LONG* out) {
    hs::OwnedVariant value;
    if (!ReadConvertedAttr(attributes, name, VT_I4, &value)) {
        return false;
    }
    *out = value->lVal;
    return true;
}

COLORREF ColourFromText(const WCHAR* text) {
    // The first unit alone picks the parser, so an empty text goes to the scheme lookup.
    if (text[0] == u'#') {
        return ColourFromHexText(text);
    }
    return SchemeColour(text);
}

void ReadClockSettings(IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement, ClockSettings& settings) {
    ReadDefaultElement(defaultElement, settings);
    ReadPluginElement(pluginElement, settings);
    ReadAnalogueClock(pluginElement, settings);
    // The count must not exceed the table's length, as ReadPlacedText indexes up to it.
    ReadPlacedText(pluginElement, kTimeElement, kTimeModes, 2, &settings.m_clock_type, &settings.m_clock_x,
                   &settings.m_clock_y);
    ReadPlacedText(pluginElement, kDateElement, kDateModes, 2, &settings.m_date_type, &settings.m_date_x,
                   &settings.m_date_y);
    ReadPlacedText(pluginElement, kInternetTimeElement, nullptr, 0, &settings.m_at_type, &settings.m_at_x,
                   &settings.m_at_y);
}
