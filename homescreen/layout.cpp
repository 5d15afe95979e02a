/*
 * Reads a layout file into a Layout, checking it on the way, and converts the colours and class
 * identifiers written in it. LoadLayout tests the file itself first, then parses it into a DOM
 * document, then takes the background, the default element and the plugin elements from the root.
 * The first problem ends the load with its text in the LayoutError. The entries refer to nodes of
 * the parsed document, which the Layout keeps along with them.
 */
#include "homescreen/layout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "homescreen/install_locations.h"
#include "platform/base/wide_string.h"
#include "platform/kernel/files.h"

namespace homescreen {
namespace {

// Larger layouts are refused before anything reads them (the XML document
// itself reads no more than this either).
constexpr long kMaxLayoutBytes = 64L * 1024 * 1024;
// Far beyond any home screen (a phone's shows a handful of bands).
constexpr int kMaxPlugins = 256;

// A query or name for the DOM, which takes length-prefixed strings; it lives
// to the end of the call it is made for.
hs::BstrPtr Bstr(const char16_t* text) { return hs::BstrPtr(SysAllocString(text)); }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An attribute that is there but empty gives "" with `present` true; a missing one gives "" with
// `present` false. Callers must look at `present` to tell them apart.
std::string AttributeText(IXMLDOMNode* element, const char16_t* name, bool* present) {
    *present = false;
    hs::ComPtr<IXMLDOMNamedNodeMap> attrs;
    if (element->get_attributes(attrs.Out()) != S_OK) return {};
    hs::ComPtr<IXMLDOMNode> attr;
    if (attrs->getNamedItem(Bstr(name).Get(), attr.Out()) != S_OK) return {};
    hs::OwnedVariant v;
    std::string text;
    if (attr->get_nodeValue(v.Out()) == S_OK && v->vt == VT_BSTR) {
        *present = true;
        // A null BSTR stands for an empty string, and SysStringLen gives 0 for it.
        text = hs::ToUtf8(std::u16string_view(v->bstrVal ? v->bstrVal : u"", SysStringLen(v->bstrVal)));
    }
    return text;
}

}  // namespace

std::string GuidText(const GUID& guid) {
    // The text takes 38 characters and the terminator one more, so 40 is enough. Digits come out
    // in upper case, so identifiers that differ only in case give equal text.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                  guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                  guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return buf;
}

// Both cases of hex digits are accepted, and `out` is written only on success. "#1A2B3C" gives the
// digits 1, 10, 2, 11, 3, 12 and so the colour 26, 43, 60.
bool ParseHexColor(const std::string& text, COLORREF* out) {
    if (text.size() != 7 || text[0] != '#') return false;
    int v[6];
    for (int i = 0; i < 6; ++i)
        if ((v[i] = HexValue(text[static_cast<size_t>(i) + 1])) < 0) return false;
    *out = RGB(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
    return true;
}

bool ParseBackground(const std::string& text, COLORREF* color, bool* transparent) {
    *transparent = text == "transparent";
    // `transparent` is set on failure too, to false, while `color` changes only for a valid
    // #RRGGBB. The word must match exactly, in lower case.
    return *transparent || ParseHexColor(text, color);
}

// A class identifier in braces, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
static bool ParseClsid(const std::string& text, CLSID* out) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    // Positions in the whole text, brace included: eight digits fill 1 to 8, so the first dash is
    // at 9.
    static const int kDash[] = {9, 14, 19, 24};
    for (int d : kDash)
        if (text[static_cast<size_t>(d)] != '-') return false;
    unsigned char bytes[16];
    int n = 0;
    // Takes two digits a round. The groups have even lengths, so in a well-formed text a pair
    // never spans a dash. The bound leaves out the closing brace and keeps text[i + 1] inside the
    // string.
    for (size_t i = 1; i + 1 < text.size();) {
        if (text[i] == '-') {
            ++i;
            continue;
        }
        int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0 || n >= 16) return false;
        bytes[n++] = static_cast<unsigned char>(hi * 16 + lo);
        i += 2;
    }
    // Catches dashes in place of digits: "--" for one pair is skipped above and leaves 15 bytes.
    if (n != 16) return false;
    // Built by shifts, so the result does not depend on the machine's byte order: 12345678 in the
    // text becomes 0x12345678. The last eight bytes keep the order of the text.
    out->Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    out->Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    out->Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(out->Data4, bytes + 8, 8);
    return true;
}

// The bytes of a layout that did not parse, for the message; as much as the
// XML document would have read.
std::string ReadForDiagnosis(const std::string& path) {
    std::string why, bytes;
    std::FILE* in = hs::OpenRegularStream(path, &why);
    if (!in) return bytes;
    char chunk[65536];
    while (bytes.size() < size_t(kMaxLayoutBytes)) {
        // The request shrinks to what is left of the limit, so the result never grows past it. A
        // file that cannot be opened gives an empty text.
        const size_t n = std::fread(chunk, 1, std::min(sizeof chunk, size_t(kMaxLayoutBytes) - bytes.size()), in);
        if (n == 0) break;
        bytes.append(chunk, n);
    }
    std::fclose(in);
    return bytes;
}

// Both outputs are reset first, so a Layout can be used again. A failed load may leave it partly
// filled, so callers must go by the return value.
bool LoadLayout(const std::string& path, Layout* layout, LayoutError* failure, bool keepBlanks) {
    *failure = LayoutError{};
    std::string* error = &failure->text;
    *layout = Layout{};
    layout->path = path;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || access(path.c_str(), R_OK) != 0) {
        // Saved at once, because building the message may change errno. It comes from stat if that
        // failed, otherwise from access.
        const int cause = errno;
        *error = std::string("cannot read the layout: ") + std::strerror(cause);
        // A user who never ran init has no layout yet: the line says how to get one.
        if (cause == ENOENT && path == DefaultLayoutPath()) *error += "; run homescreen init to write a starter one";
        return false;
    }
    // stat follows symbolic links, so a link to a regular file passes, while a folder or a FIFO is
    // refused before it is opened.
    if (!S_ISREG(st.st_mode)) {
        *error = std::string("cannot read the layout: it is ") + hs::FileKindName(st.st_mode) + ", not a regular file";
        return false;
    }
    if (st.st_size > kMaxLayoutBytes) {
        *error = "the layout is larger than " + std::to_string(kMaxLayoutBytes >> 20) + " MiB";
        return false;
    }

    HRESULT hr = hs::CreateDOMDocument(nullptr, IID_IXMLDOMDocument, layout->document.OutVoid());
    if (FAILED(hr)) {
        *error = "cannot create an XML document";
        return false;
    }
    // With asynchronous loading off, load returns when the document has been parsed, so the
    // queries below see all of it.
    layout->document->put_async(VARIANT_FALSE);
    layout->document->put_preserveWhiteSpace(keepBlanks ? VARIANT_TRUE : VARIANT_FALSE);
    const std::u16string widePath = hs::ToUtf16(path);
    const hs::OwnedVariant source(hs::BstrPtr(SysAllocStringLen(widePath.data(), static_cast<UINT>(widePath.size()))));
    VARIANT_BOOL ok = VARIANT_FALSE;
    hr = layout->document->load(*source.Get(), &ok);
    // load answers a text that does not parse with S_FALSE, which is a success code: FAILED would
    // let it through.
    if (hr != S_OK) {
        // The DOM only says that the text is not XML: the same bytes go
        // through the parser once more for where and why.
        *failure = DescribeLayoutParseError(ReadForDiagnosis(path));
        return false;
    }

    hs::ComPtr<IXMLDOMElement> root;
    if (layout->document->get_documentElement(root.Out()) != S_OK) {
        *error = "the layout has no root element";
        return false;
    }
    bool present = false;
    const std::string bg = AttributeText(root.Get(), u"bgcolor", &present);
    // Without a bgcolor the Layout keeps its default, opaque white.
    if (present && !ParseBackground(bg, &layout->background, &layout->transparent)) {
        *error = "bgcolor '" + bg + "' is not a colour of the form #RRGGBB, nor transparent";
        return false;
    }
    // The query names direct children of the root, and no match gives S_FALSE, hence the
    // comparison with S_OK.
    if (root->selectSingleNode(Bstr(u"default").Get(), layout->defaultElement.Out()) != S_OK) {
        *error = "the layout has no default element";
        return false;
    }
    hs::ComPtr<IXMLDOMNodeList> plugins;
    if (root->selectNodes(Bstr(u"plugin").Get(), plugins.Out()) != S_OK) {
        *error = "cannot select the plugin elements";
        return false;
    }
    hs::ComPtr<IXMLDOMNode> scheme;
    // A missing scheme does not fail the load; the answer is copied into the entries below.
    const bool hasScheme = root->selectSingleNode(Bstr(u"scheme").Get(), scheme.Out()) == S_OK;
    // Numbers follow document order from 1, the same numbers the messages use. The 256th plugin
    // passes and a 257th ends the load.
    for (int number = 1;; ++number) {
        hs::ComPtr<IXMLDOMNode> element;
        if (plugins->nextNode(element.Out()) != S_OK) break;
        // Counted before any plug-in is made: each one is an object and a
        // thread or two, and a screen is a few bands.
        if (number > kMaxPlugins) {
            *error = "the layout has more than " + std::to_string(kMaxPlugins) + " plugin elements";
            return false;
        }
        PluginEntry entry;
        entry.layoutHasScheme = hasScheme;
        entry.number = number;
        entry.clsidText = AttributeText(element.Get(), u"clsid", &present);
        if (!present) {
            *error = "plugin " + std::to_string(number) + " has no clsid";
            return false;
        }
        if (!ParseClsid(entry.clsidText, &entry.clsid)) {
            *error = "plugin " + std::to_string(number) + ": clsid '" + entry.clsidText +
                     "' is not a class identifier in braces";
            return false;
        }
        entry.element = element;
        layout->plugins.push_back(std::move(entry));
    }
    if (layout->plugins.empty()) {
        *error = "the layout has no plugin element";
        return false;
    }
    return true;
}

bool LayoutIsTransparent(const std::string& path) {
    Layout layout;
    LayoutError ignored;
    // A layout that says transparent but fails a later check counts as not transparent, since the
    // flag is read only after a successful load.
    return LoadLayout(path, &layout, &ignored) && layout.transparent;
}

}  // namespace homescreen
