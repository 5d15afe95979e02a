// What each plug-in's check of its layout shares: the layout's nodes as the
// DOM gives them, findings sent to the host at their node, names near a slip
// of the pen, and the readings of values and files that no band decides.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/home_screen.h"
#include "platform/com/com_ptr.h"
#include "platform/xml/xml_dom.h"

namespace grammar {

using NameList = std::vector<std::string>;

// The attribute of every plugin element that the host itself reads.
inline const std::string kClassAttribute = "clsid";

bool Contains(const NameList& list, const std::string& name);
bool EqualNoCase(const std::string& a, const std::string& b);
bool ContainsNoCase(const NameList& list, const std::string& name);
NameList Join(std::initializer_list<const NameList*> lists, NameList extra = {});
// The UTF-8 names of a reader's table of wide names.
NameList NamesOf(const LPCWSTR* names, size_t count);
inline NameList NamesOf(const std::vector<LPCWSTR>& names) { return NamesOf(names.data(), names.size()); }
template <size_t N>
NameList NamesOf(const LPCWSTR (&names)[N]) {
    return NamesOf(names, N);
}

// An attribute of the layout: its name, its text and its node.
struct Attr {
    std::string name;
    std::string value;
    hs::ComPtr<IXMLDOMNode> node;
    explicit operator bool() const { return static_cast<bool>(node); }
};

// A node of the layout: an element, a text or nothing.
class Node {
public:
    Node() = default;
    explicit Node(hs::ComPtr<IXMLDOMNode> node);

    explicit operator bool() const { return static_cast<bool>(m_node); }
    bool IsElement() const { return m_type == NODE_ELEMENT; }
    bool IsText() const { return m_type == NODE_TEXT; }
    // An element's name; empty for anything else.
    const std::string& Name() const { return m_name; }
    // A text's text.
    std::string Text() const;
    IXMLDOMNode* Get() const { return m_node.Get(); }

    std::vector<Attr> Attributes() const;
    Attr Attribute(const char* name) const;
    // Every child, texts included, in document order.
    std::vector<Node> Children() const;
    std::vector<Node> Elements() const;
    // The first child element of that name.
    Node Child(const std::string& name) const;
    bool HasChildren() const;
    Node Parent() const;

private:
    hs::ComPtr<IXMLDOMNode> m_node;
    DOMNodeType m_type = NODE_INVALID;
    std::string m_name;
};

// The findings of one band's check, sent to the host as they come.
class Findings {
public:
    explicit Findings(IHomeScreenLayoutFindings* sink) : m_sink(sink) {}
    void Add(const Node& where, const std::string& text) const { Report(where.Get(), text); }
    void Add(const Attr& where, const std::string& text) const { Report(where.node.Get(), text); }
    // The band's height as its reader takes it, for a host that asks.
    void Height(long height) const;

private:
    void Report(IXMLDOMNode* where, const std::string& text) const;
    IHomeScreenLayoutFindings* m_sink;
};

// "name='value'".
std::string Quoted(const Attr& a);
// " (did you mean 'NAME'?)" for the nearest known name, when one is near
// enough to be a slip rather than another word; empty otherwise.
std::string Suggestion(const std::string& name, const NameList& known);

void CheckUnknownElement(const Findings& out, const Node& e, const NameList& known, const std::string& where,
                         const std::string& what);
// "unknown attribute" for each attribute not in `known`; `checkValue` for
// each that is.
template <class CheckValue>
void CheckAttributeNames(const Findings& out, const Node& e, const NameList& known, const std::string& where,
                         CheckValue checkValue) {
    for (const Attr& a : e.Attributes()) {
        if (!Contains(known, a.name)) {
            out.Add(a, "unknown attribute '" + a.name + "' on <" + e.Name() + ">" + (where.empty() ? "" : " ") + where +
                           Suggestion(a.name, known) + ": it is not read");
            continue;
        }
        checkValue(a);
    }
}
void CheckKeyword(const Findings& out, const Attr& a, const NameList& keywords, const std::string& otherwise);
// A number of pixels or a size, as the readers convert it; `notANumber` says
// what the band makes of one that is none. False when it is none.
bool CheckNumber(const Findings& out, const Attr& a, long lo, long hi, const std::string& notANumber,
                 long* value = nullptr);

// The font attributes both bands read alike.
void CheckFontWeight(const Findings& out, const Attr& a);
void CheckFontStyle(const Findings& out, const Attr& a);

// The attribute's text as the readers convert it to a number (the automation
// conversion: blanks around, a decimal number, rounded).
bool ConvertsToNumber(const std::string& text, long* value);
bool IsWholeNumber(const std::string& text);
// -1 for a character that is no hexadecimal digit.
int HexDigit(char c);
// Exactly "#RRGGBB".
bool IsSixDigitColour(const std::string& text);

// Font families, each looked up once per check.
class FontCheck {
public:
    void Check(const Findings& out, const Attr& face);

private:
    std::map<std::string, NameList> m_found;
};

bool IsFile(const std::string& path);

// Where a band looks for a picture: each of its places in turn, a place in
// the application-data folder looked for in every data folder as the
// platform does. `found` is the first file there, empty when none is;
// `looked` every place tried, in order.
struct PictureSearch {
    std::string found;
    std::vector<std::string> looked;
};
PictureSearch FindPicture(const std::vector<std::string>& places);
// "A, B, C": the places of a search, for a message.
std::string PlacesText(const std::vector<std::string>& places);

struct PictureInfo {
    std::string type;            // "GIF", "PNG", "JPEG", "BMP", "ICO", or empty when not a picture we know
    long width = 0, height = 0;  // 0 when not known
};
// The picture's type and size from its first bytes.
PictureInfo SniffPicture(const std::string& path);

// The colour scheme file the registry names (the `scheme` command), and the
// names and value texts of the `color` elements of its `scheme` element. A file that is there
// but is no regular file is named on its own line, as the plug-ins name it,
// and counts as read.
struct RegisteredScheme {
    std::string file;  // empty when none is named
    bool readable = false;
    bool hasScheme = false;
    NameList names;
    uint64_t schemeUnits = 0;  // UTF-16 units of the scheme element's XML
    // Why the file gives the plug-ins no scheme, in words ("does not read as
    // XML", ...); empty when it gives one.
    std::string trouble;
    NameList values;  // beside each name; empty where a colour has none
};
RegisteredScheme ReadRegisteredScheme();

// UTF-16 units of a node's XML text, as a plug-in keeps it; 0 without a node.
uint64_t XmlUnitsOf(IXMLDOMNode* node);

}  // namespace grammar
