// The bottom layer of the layout template engine: node selection and
// attribute readers over an element's attribute collection, the colour syntax
// with the module's table of named scheme colours, the data field names, and
// the resolution of template file names against the home-screen folder.
#pragma once

#include <cstddef>

#include "platform/base/types.h"
#include "platform/com/com_ptr.h"
#include "platform/xml/xml_dom.h"

// What an element named after a data field becomes in the template tree; the
// painter decides from the code which value it shows.
enum DataField : int32_t {
    DF_UNKNOWN = 0,
    DF_PENDING_TASKS = 1,
    DF_OVERDUE_TASKS = 2,
    DF_COMPLETED_TASKS = 3,
    DF_TIME_STRING = 4,
    DF_UNREAD_EMAIL = 5,
    DF_UNREAD_VMAIL = 6,
    DF_UNREAD_SMS = 7,
    DF_CARRIER = 8,
    DF_PROFILE = 9,
    DF_CAL_TIME = 10,
    DF_CAL_SUBJECT = 11,
    DF_CAL_LOCATION = 12,
    DF_CAL_CONFLICT = 13,
    DF_ALLDAY_SUBJECT = 14,
    DF_PROGRESS = 15,
    DF_TODAYS_TASKS = 16,
    DF_TOMORROWS_TASKS = 17,
    DF_YESTERDAYS_TASKS = 18,
    DF_DATE_STRING = 19,
    DF_CLOCK = 20,
};
inline constexpr int kDataFieldCount = 21;
// The fields the painter fills with a task counter.
inline constexpr DataField kCountedFields[] = {DF_PENDING_TASKS, DF_COMPLETED_TASKS, DF_OVERDUE_TASKS,
                                               DF_TODAYS_TASKS,  DF_TOMORROWS_TASKS, DF_YESTERDAYS_TASKS};
// The other fields the painter fills, each with a text of its own; every
// field in neither table shows 99.
inline constexpr DataField kFilledFields[] = {DF_TIME_STRING, DF_DATE_STRING, DF_PROGRESS};
// The fields that take the time field's attributes.
inline constexpr DataField kTimeFields[] = {DF_TIME_STRING, DF_DATE_STRING, DF_CLOCK};

// The element name of a code ("UNKNOWN" for 0 and for codes out of range).
LPCWSTR DataFieldName(int code);
// Case-insensitive match against codes 1 to 20; 0 when none matches (so an
// element named "UNKNOWN" also gives 0).
DataField LookupDataField(LPCWSTR name);

// Receiving capacities of the texts the readers fill, terminator included.
inline constexpr size_t kSchemeNameCapacity = 32;
inline constexpr size_t kKeywordCapacity = 128;
inline constexpr size_t kColorTextCapacity = 256;  // ParseColor's working copy

// One table per loaded module, shared by every plug-in object: entries are
// overwritten by position at each load and never cleared, so the last load
// wins for every entry it reaches.
inline constexpr int kSchemeColorCount = 50;
struct SchemeColor {
    WCHAR name[kSchemeNameCapacity];
    COLORREF value;
};
struct SchemeColorTable {
    SchemeColor entries[kSchemeColorCount];
};
// The module's table: all names empty and all values 0 when the module loads.
SchemeColorTable& GetSchemeColorTable();

// What `path` selects from the element: its first node, or the list of all
// of them; null without an element or when the query gives anything but
// S_OK.
hs::ComPtr<IXMLDOMNode> SelectFirstNode(IXMLDOMNode* element, LPCWSTR path);
hs::ComPtr<IXMLDOMNodeList> SelectNodeList(IXMLDOMNode* element, LPCWSTR path);

// An element's attribute collection, fetched once and released on every path.
// Result() is the fetch's HRESULT, or E_FAIL without an element or when S_OK
// came without a collection; Get() is to be used only when it is S_OK.
class AttributeScope {
public:
    explicit AttributeScope(IXMLDOMNode* element);

    HRESULT Result() const { return m_result; }
    IXMLDOMNamedNodeMap* Get() const { return m_attributes.Get(); }

private:
    hs::ComPtr<IXMLDOMNamedNodeMap> m_attributes;
    HRESULT m_result;
};

// The readers look an attribute up by its exact name. They return whether it
// is present; when it is not, the destination is left untouched, so defaults
// and inherited values survive. A present attribute with an empty text gives
// true.
//
// The text is cut at the destination's capacity (terminator included); nothing
// is written beyond it.
bool ReadStringAttribute(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, WCHAR* destination, size_t capacity);
template <size_t N>
bool ReadStringAttribute(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, WCHAR (&destination)[N]) {
    return ReadStringAttribute(attributes, name, destination, N);
}
// Converted as VT_INT and VT_I4. A present attribute whose text does not
// convert still gives true and stores 0.
bool ReadIntAttribute(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, LONG* destination);
bool ReadLongAttribute(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, LONG* destination);
// ParseColor of the attribute's text.
bool ReadColorAttribute(IXMLDOMNamedNodeMap* attributes, LPCWSTR name, COLORREF* destination);

// "COLOR..." names a scheme colour (first equal entry, 0 when none); "#RRGGBB"
// is hexadecimal (missing digits count 0); anything else is black. Never fails.
COLORREF ParseColor(LPCWSTR text);
// '1'-'9', 'A'-'F', 'a'-'f' give their values; every other character gives 0.
int HexDigitValue(WCHAR c);

// Reads the `color` children of a `scheme` element into the module's table by
// position (at most 50). Always S_OK.
HRESULT LoadSchemeColors(IXMLDOMNode* scheme);

// Turns a template file name into a full path, in place: a name that does not
// begin with a slash or backslash is joined to the home-screen folder (the
// application-data folder joined with "Home"), then every slash becomes a
// backslash. Returns false, leaving the buffer empty, when the resolved path
// does not fit the buffer (capacity counts the terminator): a cut path would
// name some other file.
bool ResolveHomePath(WCHAR* path, size_t capacity);
template <size_t N>
bool ResolveHomePath(WCHAR (&path)[N]) {
    return ResolveHomePath(path, N);
}
