#include "homescreen/layout_parse_error.h"

#include <pugixml.hpp>

#include <algorithm>
#include <vector>

namespace homescreen {
namespace {

struct OpenTag {
    std::string_view name;
    size_t offset = 0;  // of its '<'
};

// Just past the first `closer` from `at`, or `limit` when none ends before it.
size_t SkipPast(std::string_view text, size_t at, std::string_view closer, size_t limit) {
    const size_t end = text.find(closer, at);
    return end == std::string_view::npos || end + closer.size() > limit ? limit : end + closer.size();
}

bool IsNameEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

// The elements open just before `limit`, outermost first. The parser read
// everything before the mistake, so the markup there is well-formed; this
// only has to tell tags from comments, sections, instructions and quoted
// attribute values, which may hold '<' and '>'.
std::vector<OpenTag> OpenTagsBefore(std::string_view text, size_t limit) {
    std::vector<OpenTag> open;
    size_t i = 0;
    while (i < limit) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        const std::string_view rest = text.substr(i, limit - i);
        if (rest.starts_with("<!--")) {
            i = SkipPast(text, i + 4, "-->", limit);
        } else if (rest.starts_with("<![CDATA[")) {
            i = SkipPast(text, i + 9, "]]>", limit);
        } else if (rest.starts_with("<?")) {
            i = SkipPast(text, i + 2, "?>", limit);
        } else if (rest.starts_with("<!")) {
            i = SkipPast(text, i + 2, ">", limit);
        } else if (rest.starts_with("</")) {
            if (!open.empty()) open.pop_back();
            i = SkipPast(text, i + 2, ">", limit);
        } else {
            size_t j = i + 1;
            while (j < limit && !IsNameEnd(text[j])) ++j;
            const OpenTag tag{text.substr(i + 1, j - i - 1), i};
            char quote = 0;
            for (; j < limit; ++j) {
                const char c = text[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (j >= limit) break;  // the tag itself is cut short
            if (text[j - 1] != '/') open.push_back(tag);
            i = j + 1;
        }
    }
    return open;
}

std::string Shown(TextPlace place) { return std::to_string(place.line) + ":" + std::to_string(place.column); }

}  // namespace

std::string LayoutError::Where(const std::string& path) const {
    return place.line == 0 ? path : path + ":" + Shown(place);
}

LayoutError DescribeLayoutParseError(std::string_view bytes) {
    pugi::xml_document doc;
    const pugi::xml_parse_result r =
        doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_fragment);
    if (r) {
        int elements = 0;
        for (pugi::xml_node c : doc.children())
            if (c.type() == pugi::node_element) ++elements;
        return {{}, elements == 0 ? "not XML: no element" : "not XML: more than one top element or text outside it"};
    }
    const size_t offset = r.offset < 0 ? 0 : std::min(static_cast<size_t>(r.offset), bytes.size());
    if (r.status != pugi::status_end_element_mismatch) {
        TextPlaces places(bytes);
        return {places.At(offset), std::string("not XML: ") + r.description()};
    }
    // The parser points at the name of the end tag that does not match, or
    // at the end of the text when the text ends inside an element.
    const bool atEndTag = offset >= 2 && bytes.substr(offset - 2, 2) == "</";
    const size_t limit = atEndTag ? offset - 2 : bytes.size();
    const std::vector<OpenTag> open = OpenTagsBefore(bytes, limit);
    TextPlaces places(bytes);
    if (!atEndTag) {
        if (open.empty()) return {places.At(offset), std::string("not XML: ") + r.description()};
        const OpenTag& last = open.back();
        return {places.At(last.offset),
                "not XML: <" + std::string(last.name) + "> is not closed before the end of the text"};
    }
    size_t nameEnd = offset;
    while (nameEnd < bytes.size() && !IsNameEnd(bytes[nameEnd])) ++nameEnd;
    const std::string closing = "</" + std::string(bytes.substr(offset, nameEnd - offset)) + ">";
    if (open.empty()) return {places.At(limit), "not XML: " + closing + " closes no open element"};
    const OpenTag& last = open.back();
    const TextPlace opened = places.At(last.offset);
    return {places.At(limit),
            "not XML: " + closing + " closes <" + std::string(last.name) + "> opened at " + Shown(opened)};
}

}  // namespace homescreen
