#include "template/attributes.h"

#include "platform/wide_string.h"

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

bool ReadStringAttribute(IXMLDOMNamedNodeMap*, LPCWSTR, WCHAR*, size_t) { return false; }
bool ReadIntAttribute(IXMLDOMNamedNodeMap*, LPCWSTR, LONG*) { return false; }
bool ReadLongAttribute(IXMLDOMNamedNodeMap*, LPCWSTR, LONG*) { return false; }
bool ReadColorAttribute(IXMLDOMNamedNodeMap*, LPCWSTR, COLORREF*) { return false; }
HRESULT LoadSchemeColors(IXMLDOMNode*) { return S_OK; }
bool ResolveHomePath(WCHAR* path, size_t capacity) {
    if (path && capacity) path[0] = 0;
    return false;
}
