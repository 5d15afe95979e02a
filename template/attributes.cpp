#include "template/attributes.h"

#include "platform/base/wide_string.h"
#include "platform/com/automation.h"
#include "platform/shell/shell.h"
#include "platform/xml/xml_dom.h"
#include "template/template_grammar.h"

namespace {

const WCHAR* const kDataFieldNames[kDataFieldCount] = {
    u"UNKNOWN",     u"pendingTasks", u"overdueTasks", u"completedTasks", u"timeString",    u"unreadEmail",
    u"unreadVMail", u"unreadSMS",    u"carrier",      u"profile",        u"calTime",       u"calSubject",
    u"calLocation", u"calConflict",  u"alldaySubject", u"progress",      u"todaysTasks",   u"tomorrowsTasks",
    u"yesterdaysTasks", u"dateString", u"clock",
};

SchemeColorTable g_schemeColors = {};

}  // namespace

LPCWSTR DataFieldName(int code) {
    if (code < 0 || code >= kDataFieldCount) return kDataFieldNames[0];
    return kDataFieldNames[code];
}

DataField LookupDataField(LPCWSTR name) {
    if (!name) return DF_UNKNOWN;
    // Entry 0 is never compared: "UNKNOWN" is no field.
    for (int code = 1; code < kDataFieldCount; ++code) {
        if (lstrcmpiW(name, kDataFieldNames[code]) == 0) return static_cast<DataField>(code);
    }
    return DF_UNKNOWN;
}

SchemeColorTable& GetSchemeColorTable() { return g_schemeColors; }

int HexDigitValue(WCHAR c) {
    if (c >= u'1' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return 0;
}

COLORREF ParseColor(LPCWSTR text) {
    if (!text) return 0;
    // A working copy of bounded size: what lies beyond it never matters, since
    // scheme names are shorter and a hexadecimal colour has six digits.
    WCHAR copy[kColorTextCapacity];
    hs::CopyWide(copy, kColorTextCapacity, text);
    static const WCHAR kPrefix[] = u"COLOR";
    bool named = true;
    for (int i = 0; i < 5; ++i) {
        if (copy[i] != kPrefix[i]) {
            named = false;
            break;
        }
    }
    if (named) {
        const SchemeColorTable& table = GetSchemeColorTable();
        for (const SchemeColor& entry : table.entries) {
            if (lstrcmpW(copy, entry.name) == 0) return entry.value;
        }
        return 0;
    }
    if (copy[0] != u'#') return 0;
    int digits[6] = {};
    size_t length = hs::WideLength(copy);
    for (size_t i = 0; i < 6; ++i) {
        // Positions past the end of the text count as 0.
        digits[i] = (i + 1 < length) ? HexDigitValue(copy[i + 1]) : 0;
    }
    DWORD red = digits[0] * 16 + digits[1];
    DWORD green = digits[2] * 16 + digits[3];
    DWORD blue = digits[4] * 16 + digits[5];
    return red | green << 8 | blue << 16;
}

namespace {

// Runs one selection query, whose text the DOM takes as a length-prefixed
// string; a result that comes with anything but S_OK is released, not used.
template <class Result>
hs::ComPtr<Result> Select(IXMLDOMNode* element, LPCWSTR path, HRESULT (IXMLDOMNode::*query)(BSTR, Result**)) {
    if (!element) return {};
    hs::BstrPtr text(SysAllocString(path));
    if (!text) return {};
    hs::ComPtr<Result> result;
    HRESULT hr = (element->*query)(text.Get(), result.Out());
    if (hr != S_OK) result.Reset();
    return result;
}

}  // namespace

hs::ComPtr<IXMLDOMNode> SelectFirstNode(IXMLDOMNode* element, LPCWSTR path) {
    return Select(element, path, &IXMLDOMNode::selectSingleNode);
}

hs::ComPtr<IXMLDOMNodeList> SelectNodeList(IXMLDOMNode* element, LPCWSTR path) {
    return Select(element, path, &IXMLDOMNode::selectNodes);
}

AttributeScope::AttributeScope(IXMLDOMNode* element) {
    m_result = element ? element->get_attributes(m_attributes.Out()) : E_FAIL;
    if (m_result == S_OK && !m_attributes) m_result = E_FAIL;
}

namespace {

// Looks the attribute up by its exact name and converts its value in place to
// `type`. Returns whether the attribute is present; *converted tells whether
// the conversion succeeded.
bool FetchAttribute(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, VARTYPE type, hs::OwnedVariant* value,
                    bool* converted) {
    value->Reset();
    *converted = false;
    if (!attributes || !name) return false;
    // The collection takes a length-prefixed string; a bare literal would make
    // it read a length that is not there.
    hs::BstrPtr key(SysAllocString(name));
    if (!key) return false;
    hs::ComPtr<IXMLDOMNode> attribute;
    HRESULT hr = attributes->getNamedItem(key.Get(), attribute.Out());
    if (hr != S_OK || !attribute) return false;
    if (attribute->get_nodeValue(value->Out()) == S_OK) {
        *converted = SUCCEEDED(VariantChangeType(value->Get(), value->Get(), 0, type)) && (*value)->vt == type;
    }
    return true;
}

bool ReadIntegerAttribute(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, VARTYPE type, LONG* destination) {
    hs::OwnedVariant value;
    bool converted = false;
    if (!FetchAttribute(attributes, name, type, &value, &converted)) return false;
    // A text that is no number still counts as present; it stores 0.
    LONG number = 0;
    if (converted) number = (type == VT_INT) ? value->intVal : value->lVal;
    if (destination) *destination = number;
    return true;
}

}  // namespace

bool ReadStringAttribute(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, WCHAR* destination, size_t capacity) {
    hs::OwnedVariant value;
    bool converted = false;
    if (!FetchAttribute(attributes, name, VT_BSTR, &value, &converted)) return false;
    if (destination && capacity > 0) {
        hs::CopyWide(destination, capacity, converted ? value->bstrVal : nullptr);
    }
    return true;
}

bool ReadIntAttribute(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, LONG* destination) {
    return ReadIntegerAttribute(attributes, name, VT_INT, destination);
}

bool ReadLongAttribute(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, LONG* destination) {
    return ReadIntegerAttribute(attributes, name, VT_I4, destination);
}

bool ReadColorAttribute(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, COLORREF* destination) {
    WCHAR text[kColorTextCapacity] = {};
    if (!ReadStringAttribute(attributes, name, text)) return false;
    if (destination) *destination = ParseColor(text);
    return true;
}

HRESULT LoadSchemeColors(IXMLDOMNode* scheme) {
    if (!scheme) return S_OK;
    hs::BstrPtr path(SysAllocString(kSchemeColorElement));
    if (!path) return S_OK;
    hs::ComPtr<IXMLDOMNodeList> colors;
    HRESULT hr = scheme->selectNodes(path.Get(), colors.Out());
    if (FAILED(hr) || !colors) return S_OK;

    SchemeColorTable& table = GetSchemeColorTable();
    // Entry i belongs to the i-th `color` element; elements after the table's
    // end are not read.
    for (LONG i = 0; i < kSchemeColorCount; ++i) {
        hs::ComPtr<IXMLDOMNode> color;
        if (colors->get_item(i, color.Out()) != S_OK || !color) break;
        AttributeScope attributes(color.Get());
        if (attributes.Result() == S_OK) {
            SchemeColor& entry = table.entries[i];
            ReadStringAttribute(attributes.Get(), kSchemeColorName, entry.name);
            // Evaluated against the table as it stands: earlier entries of
            // this list are already in it, later ones are not yet.
            COLORREF value = 0;
            if (ReadColorAttribute(attributes.Get(), kSchemeColorValue, &value)) entry.value = value;
        }
    }
    return S_OK;
}

bool ResolveHomePath(WCHAR* path, size_t capacity) {
    if (!path || capacity == 0) return false;
    path[capacity - 1] = 0;
    if (path[0] != u'\\' && path[0] != u'/') {
        // Relative to the home-screen folder. A joined path longer than the
        // platform's path limit, or than the caller's buffer, names no file we
        // could open, so it gives an empty name rather than a cut one.
        WCHAR appData[MAX_PATH] = {};
        WCHAR home[MAX_PATH] = {};
        WCHAR relative[MAX_PATH] = {};
        WCHAR joined[MAX_PATH] = {};
        bool fits = hs::WideLength(path) < MAX_PATH;
        if (fits) hs::CopyWide(relative, MAX_PATH, path);
        if (!fits || !SHGetSpecialFolderPath(0, appData, CSIDL_APPDATA, FALSE) ||
            !PathCombineW(home, appData, u"Home") || !PathCombineW(joined, home, relative) ||
            hs::WideLength(joined) >= capacity) {
            path[0] = 0;
            return false;
        }
        hs::CopyWide(path, capacity, joined);
    }
    for (WCHAR* c = path; *c; ++c) {
        if (*c == u'/') *c = u'\\';
    }
    return true;
}
