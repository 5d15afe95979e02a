/*
 * Gives a layout check its building blocks: reading the XML, judging single values and wording
 * what is found. Node wraps a DOM node, with null standing for "no such node", so lookups can be
 * chained without a test at each step. The check functions take an Attr or Node from it, build a
 * sentence with Quoted and Suggestion, and pass it through Findings to the caller's sink. Picture
 * files are located and identified by their first bytes, and the registered colour scheme is read
 * through the same Node wrapper. FontCheck alone keeps state between calls, a cache of font
 * matches.
 */
#include "grammar/layout_grammar.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/base/bounded_reader.h"
#include "platform/base/wide_string.h"
#include "platform/com/automation.h"
#include "platform/gdi/gdi_host.h"
#include "platform/kernel/files.h"
#include "platform/registry/registry.h"

namespace grammar {

bool Contains(const NameList& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

bool EqualNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

bool ContainsNoCase(const NameList& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& n) { return EqualNoCase(n, name); });
}

// Order and duplicates are kept. The order matters later: Suggestion prefers the earlier of two
// equally close names.
NameList Join(std::initializer_list<const NameList*> lists, NameList extra) {
    NameList all;
    for (const NameList* l : lists) all.insert(all.end(), l->begin(), l->end());
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
}

NameList NamesOf(const LPCWSTR* names, size_t count) {
    NameList all;
    for (size_t i = 0; i < count; ++i) all.push_back(hs::ToUtf8(names[i]));
    return all;
}

// ---- Nodes ---------------------------------------------------------------

namespace {

std::string Utf8Of(BSTR text) { return hs::ToUtf8(std::u16string_view(text ? text : u"", SysStringLen(text))); }

// A node whose value is not a string, such as an element, gives empty text.
std::string ValueOf(IXMLDOMNode* node) {
    hs::OwnedVariant v;
    std::string text;
    if (node->get_nodeValue(v.Out()) == S_OK && v->vt == VT_BSTR) text = Utf8Of(v->bstrVal);
    return text;
}

}  // namespace

// The name is fetched for elements only, so a search by name cannot hit a text node or a comment.
Node::Node(hs::ComPtr<IXMLDOMNode> node) : m_node(std::move(node)) {
    if (!m_node) return;
    m_node->get_nodeType(&m_type);
    hs::BstrPtr name;
    if (m_type == NODE_ELEMENT && m_node->get_nodeName(name.Out()) == S_OK) m_name = Utf8Of(name.Get());
}

std::string Node::Text() const { return m_node && IsText() ? ValueOf(m_node.Get()) : std::string(); }

std::vector<Attr> Node::Attributes() const {
    std::vector<Attr> all;
    hs::ComPtr<IXMLDOMNamedNodeMap> map;
    if (!m_node || !IsElement() || m_node->get_attributes(map.Out()) != S_OK || !map) return all;
    hs::ComPtr<IXMLDOMNode> a;
    // Asking until an index gives nothing makes the map's length unnecessary.
    for (LONG i = 0; map->get_item(i, a.Out()) == S_OK && a; ++i) {
        hs::BstrPtr name;
        a->get_nodeName(name.Out());
        all.push_back({Utf8Of(name.Get()), ValueOf(a.Get()), a});
    }
    return all;
}

// The name must match in case. A missing attribute gives an empty Attr, whose value looks the same
// as that of an attribute written empty.
Attr Node::Attribute(const char* name) const {
    for (Attr& a : Attributes())
        if (a.name == name) return std::move(a);
    return {};
}

std::vector<Node> Node::Children() const {
    std::vector<Node> all;
    if (!m_node) return all;
    hs::ComPtr<IXMLDOMNode> c;
    m_node->get_firstChild(c.Out());
    while (c) {
        // The next sibling is fetched first, because moving c into the list leaves it empty.
        hs::ComPtr<IXMLDOMNode> next;
        c->get_nextSibling(next.Out());
        all.emplace_back(std::move(c));
        c = std::move(next);
    }
    return all;
}

std::vector<Node> Node::Elements() const {
    std::vector<Node> all = Children();
    all.erase(std::remove_if(all.begin(), all.end(), [](const Node& n) { return !n.IsElement(); }), all.end());
    return all;
}

// Looks at direct children only. The first of several with the name wins, and none gives a null
// Node.
Node Node::Child(const std::string& name) const {
    for (Node& c : Elements())
        if (c.Name() == name) return std::move(c);
    return {};
}

// Text and comments count too, so this can be true while Elements is empty.
bool Node::HasChildren() const {
    hs::ComPtr<IXMLDOMNode> c;
    return m_node && m_node->get_firstChild(c.Out()) == S_OK && c;
}

Node Node::Parent() const {
    hs::ComPtr<IXMLDOMNode> p;
    if (m_node) m_node->get_parentNode(p.Out());
    return Node(std::move(p));
}

// ---- Findings ------------------------------------------------------------

void Findings::Height(long height) const {
    // Heights are an optional second interface of the sink; a sink without it hears nothing. The
    // value is clamped while still a long, so the cast cannot wrap a large one, and a negative
    // height is passed on as 0.
    hs::ComPtr<IHomeScreenLayoutHeights> heights;
    if (m_sink && SUCCEEDED(m_sink->QueryInterface(IID_IHomeScreenLayoutHeights, heights.OutVoid())) && heights)
        heights->BandHeight(static_cast<LONG>(std::clamp<long>(height, 0, kHomeScreenMaxBandHeight)));
}

void Findings::Report(IXMLDOMNode* where, const std::string& text) const {
    // The converted text lives only for this call, so a sink that keeps it must copy it.
    if (m_sink) m_sink->Report(where, hs::ToUtf16(text).c_str());
}

std::string Quoted(const Attr& a) { return a.name + "='" + a.value + "'"; }

namespace {

// Counts the single-character insertions, deletions and replacements that turn a into b, ignoring
// case. One row of the table is enough: before an update row[j] still belongs to the previous
// character of a. "colour" to "color" costs 1, while the swapped letters of "heigth" against
// "height" cost 2.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before the overwrite, because the next column needs it as its diagonal.
            const size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

// The result starts with a space so that it can be appended to a message, and is empty when
// nothing is close enough.
std::string Suggestion(const std::string& name, const NameList& known) {
    // Numbers are not misspelt words.
    if (!name.empty() && name.find_first_not_of("-0123456789") == std::string::npos) return {};
    const std::string* best = nullptr;
    size_t bestDistance = 0;
    for (const std::string& k : known) {
        const size_t d = EditDistance(name, k);
        // Only a strictly smaller distance replaces the best, so the earlier name wins a tie.
        if (!best || d < bestDistance) best = &k, bestDistance = d;
    }
    // The limit grows with the known name: one of 5 letters allows 2 edits, one of 12 allows 4. An
    // empty list leaves best null.
    if (!best || bestDistance > std::max<size_t>(2, best->size() / 3)) return {};
    return " (did you mean '" + *best + "'?)";
}

void CheckUnknownElement(const Findings& out, const Node& e, const NameList& known, const std::string& where,
                         const std::string& what) {
    out.Add(e, "unknown element <" + e.Name() + "> in " + where + Suggestion(e.Name(), known) + ": " + what);
}

void CheckKeyword(const Findings& out, const Attr& a, const NameList& keywords, const std::string& otherwise) {
    // Case counts here but not in Suggestion, so "Normal" is reported and "normal" is offered at
    // distance 0.
    if (Contains(keywords, a.value)) return;
    std::string all;
    for (const std::string& k : keywords) all += (all.empty() ? "" : ", ") + k;
    out.Add(a, Quoted(a) + ": not one of " + all + Suggestion(a.value, keywords) + "; " + otherwise);
}

// True means that a number was read, not that nothing was reported. With a range of 0 to 100,
// "250" gives a finding, yet returns true and stores 250 unclamped. On false the caller's value is
// left alone.
bool CheckNumber(const Findings& out, const Attr& a, long lo, long hi, const std::string& notANumber, long* value) {
    long v = 0;
    if (!ConvertsToNumber(a.value, &v)) {
        out.Add(a, Quoted(a) + ": not a number (pixels and sizes are written without a unit); " + notANumber);
        return false;
    }
    // Text that is not whole gets this finding only; its range is not looked at.
    if (!IsWholeNumber(a.value)) {
        out.Add(a, Quoted(a) + ": not a whole number; read as " + std::to_string(v));
    } else if (v < lo || v > hi) {
        out.Add(a, Quoted(a) + ": out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
    }
    if (value) *value = v;
    return true;
}

void CheckFontWeight(const Findings& out, const Attr& a) {
    long v = 0;
    const std::string& text = a.value;
    // Both tests are needed: "4.5" is not whole, and 99999999999 is all digits but does not fit a
    // 32-bit number.
    if (text != "bold" && text != "normal" && !(IsWholeNumber(text) && ConvertsToNumber(text, &v)))
        out.Add(a, Quoted(a) + ": not bold, normal or a weight (100 to 900)" + Suggestion(text, {"bold", "normal"}) +
                       "; the text is drawn normal");
}

void CheckFontStyle(const Findings& out, const Attr& a) {
    CheckKeyword(out, a, {"italics", "normal"}, "the text is drawn upright");
}

// ---- Values --------------------------------------------------------------

bool ConvertsToNumber(const std::string& text, long* value) {
    const std::u16string wide = hs::ToUtf16(text);
    hs::OwnedVariant v(hs::BstrPtr(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()))));
    // The variant is converted in place, by the platform's rules, which are wider than those of
    // IsWholeNumber. The caller's value is written only on success.
    const bool ok = SUCCEEDED(VariantChangeType(v.Get(), v.Get(), 0, VT_I4)) && v->vt == VT_I4;
    if (ok) *value = v->lVal;
    return ok;
}

bool IsWholeNumber(const std::string& text) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    // Refuses empty text and a lone minus sign, which the loop below would let through.
    if (i >= text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsSixDigitColour(const std::string& text) {
    // The short form "#fff" fails here: exactly six digits must follow the sign.
    if (text.size() != 7 || text[0] != '#') return false;
    for (size_t i = 1; i < 7; ++i)
        if (HexDigit(text[i]) < 0) return false;
    return true;
}

void FontCheck::Check(const Findings& out, const Attr& a) {
    static const NameList kGenericFamilies = {"sans-serif", "sans", "serif", "monospace", "mono"};
    const std::string& face = a.value;
    // Generic names stand for whatever font is configured, so a different family in the answer is
    // no finding.
    if (face.empty() || ContainsNoCase(kGenericFamilies, face)) return;
    auto found = m_found.find(face);
    // Each spelling of a face is looked up once and its answer kept, even an empty one.
    if (found == m_found.end()) found = m_found.emplace(face, hs::MatchedFontFamilies(face)).first;
    // The face counts as installed when its own name is among the matched families, whatever the
    // case.
    if (ContainsNoCase(found->second, face)) return;
    auto& fallback = m_found["sans-serif"];
    if (fallback.empty()) fallback = hs::MatchedFontFamilies("sans-serif");
    out.Add(a, Quoted(a) + ": no installed font of that family; fontconfig substitutes '" +
                   (fallback.empty() ? std::string("none") : fallback.front()) + "'");
}

// ---- Files ---------------------------------------------------------------

bool IsFile(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts and a folder does not.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

PictureSearch FindPicture(const std::vector<std::string>& places) {
    PictureSearch search;
    for (const std::string& place : places) {
        for (const std::string& p : hs::DataFilePlaces(place)) {
            search.looked.push_back(p);
            // The first existing file is kept, but the loop goes on so that looked lists every
            // place for a message.
            if (search.found.empty() && IsFile(p)) search.found = p;
        }
    }
    return search;
}

std::string PlacesText(const std::vector<std::string>& places) {
    std::string list;
    for (const std::string& p : places) list += (list.empty() ? "" : ", ") + p;
    return list;
}

namespace {

// At most `limit` bytes from the start of a regular file; empty for anything
// else (a FIFO would hold the check for good).
std::string ReadHead(const std::string& path, size_t limit) {
    std::string bytes, why;
    std::FILE* in = hs::OpenRegularStream(path, &why);
    if (!in) return bytes;
    bytes.resize(limit);
    // Cuts the buffer to what was read: a file of 10 bytes with a limit of 32 gives 10.
    bytes.resize(std::fread(bytes.data(), 1, limit, in));
    std::fclose(in);
    return bytes;
}

}  // namespace

// Goes by the signature, not the file name. The 32 bytes cover every field read below, the
// furthest being the BMP height, which ends at byte 26. Type stays unset for an unknown signature,
// and sizes keep their initial values for JPEG, ICO and headers cut short.
PictureInfo SniffPicture(const std::string& path) {
    const std::string head = ReadHead(path, 32);
    hs::BoundedReader r(reinterpret_cast<const uint8_t*>(head.data()), head.size());
    PictureInfo info;
    uint16_t w16 = 0, h16 = 0;
    uint32_t w32 = 0, h32 = 0;
    if (head.compare(0, 4, "GIF8") == 0) {
        info.type = "GIF";
        if (r.Seek(6) && r.U16(w16) && r.U16(h16)) info.width = w16, info.height = h16;
    } else if (head.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        info.type = "PNG";
        if (head.size() >= 24) {
            // PNG numbers are big-endian, so the bytes are joined by hand: 0, 0, 1, 64 gives 256 +
            // 64 = 320.
            auto be = [&](size_t at) {
                return (static_cast<long>(static_cast<uint8_t>(head[at])) << 24) |
                       (static_cast<long>(static_cast<uint8_t>(head[at + 1])) << 16) |
                       (static_cast<long>(static_cast<uint8_t>(head[at + 2])) << 8) |
                       static_cast<long>(static_cast<uint8_t>(head[at + 3]));
            };
            info.width = be(16), info.height = be(20);
        }
    } else if (head.compare(0, 2, "\xFF\xD8") == 0) {
        info.type = "JPEG";
    } else if (head.compare(0, 2, "BM") == 0) {
        info.type = "BMP";
        if (r.Seek(18) && r.U32(w32) && r.U32(h32)) {
            info.width = static_cast<int32_t>(w32);
            const int32_t h = static_cast<int32_t>(h32);
            // A negative BMP height means rows stored top down, so -48 is a height of 48. Widening
            // before the negation keeps the lowest 32-bit value from overflowing.
            info.height = h < 0 ? -static_cast<long>(h) : h;
        }
    } else if (head.compare(0, 4, std::string("\0\0\1\0", 4)) == 0) {
        // The signature above is built with its length, since its leading null would otherwise
        // make it an empty string.
        info.type = "ICO";
    }
    return info;
}

// Each early return leaves its mark: no key or no string value gives a scheme without a file name,
// and later failures give the file name with trouble saying why.
RegisteredScheme ReadRegisteredScheme() {
    RegisteredScheme scheme;
    hs::RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Home", 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return scheme;
    WCHAR buffer[260] = {};
    // One unit is held back from the zeroed buffer, so a value stored without its ending null is
    // still terminated.
    DWORD bytes = sizeof buffer - sizeof(WCHAR), type = 0;
    if (RegQueryValueExW(key.Get(), u"ColorScheme", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return scheme;
    scheme.file = hs::HostPath(buffer);
    std::FILE* in = hs::OpenContentStream(scheme.file);
    if (!in) {
        // errno is read straight after the failed open, before another call can change it. EINVAL
        // sets both flags and leaves trouble empty.
        scheme.readable = scheme.hasScheme = errno == EINVAL;
        if (!scheme.readable) scheme.trouble = "does not read as XML";
        return scheme;
    }
    struct stat st;
    // Measured on the open file before any parsing. A file of exactly the limit passes, and if
    // fstat fails the parser decides.
    const bool tooLarge = ::fstat(fileno(in), &st) == 0 && st.st_size > hs::kMaxXmlFileBytes;
    std::fclose(in);
    if (tooLarge) {
        scheme.trouble = "does not read as XML: it is larger than the " + std::to_string(hs::kMaxXmlFileBytes >> 20) +
                         " MiB an XML file may be";
        return scheme;
    }
    hs::ComPtr<IXMLDOMDocument> document;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    hs::OwnedVariant source(hs::BstrPtr(SysAllocString(hs::PlatformPath(scheme.file).c_str())));
    scheme.readable = SUCCEEDED(hs::CreateDOMDocument(nullptr, IID_IXMLDOMDocument, document.OutVoid())) &&
                      document->load(*source.Get(), &loaded) == S_OK;
    if (!scheme.readable) {
        scheme.trouble = "does not read as XML";
        return scheme;
    }
    hs::ComPtr<IXMLDOMElement> root;
    document->get_documentElement(root.Out());
    const Node element(hs::ComPtr<IXMLDOMNode>::Retain(root.Get()));
    const Node schemeElement = element.Child("scheme");
    scheme.hasScheme = static_cast<bool>(schemeElement);
    if (!scheme.hasScheme) scheme.trouble = "has no <scheme> element";
    // Without a scheme element the Node is null: Elements is empty, the loop does nothing and the
    // units come to 0.
    for (const Node& c : schemeElement.Elements())
        if (c.Name() == "color") {
            // Names and values run in parallel by index. A missing attribute adds an empty string,
            // which keeps the two lists aligned, and repeated names stay in file order.
            scheme.names.push_back(c.Attribute("name").value);
            scheme.values.push_back(c.Attribute("value").value);
        }
    scheme.schemeUnits = XmlUnitsOf(schemeElement.Get());
    return scheme;
}

uint64_t XmlUnitsOf(IXMLDOMNode* node) {
    if (!node) return 0;
    hs::BstrPtr xml;
    if (node->get_xml(xml.Out()) != S_OK) return 0;
    // The length is in UTF-16 units of the printed XML, not in bytes of the file.
    return SysStringLen(xml.Get());
}

}  // namespace grammar
