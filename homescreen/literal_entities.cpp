/*
 * Walks the text once, byte by byte, without building a document. A '<' is first tried as a
 * section to jump over whole; an ordinary tag is entered instead, so its attribute values are
 * scanned like text. Each '&' is then read as a name, and kept only when a ';' ends it and the
 * name is not predefined.
 */
#include "homescreen/literal_entities.h"

namespace homescreen {
namespace {

// Bytes from 0x80 up, the parts of UTF-8 sequences, count as name characters undecoded; callers
// cast to unsigned char, since a signed char would be negative here.
bool IsNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80; }

bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool IsPredefined(std::string_view name) {
    return name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot";
}

// Where the markup that starts at `at` ends (just past it), for the kinds
// that hold no references; `at` itself when it starts none of them.
size_t PastUnreferencedMarkup(std::string_view text, size_t at) {
    struct Span {
        std::string_view open, close;
    };
    static constexpr Span kSpans[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    for (const Span& s : kSpans) {
        if (text.substr(at, s.open.size()) != s.open) continue;
        const size_t end = text.find(s.close, at + s.open.size());
        // An unterminated section swallows the rest of the text.
        return end == std::string_view::npos ? text.size() : end + s.close.size();
    }
    if (text.substr(at, 9) == "<!DOCTYPE") {
        // Its internal subset, in brackets, may hold '>' of its own.
        int depth = 0;
        for (size_t i = at + 9; i < text.size(); ++i) {
            if (text[i] == '[') ++depth;
            else if (text[i] == ']' && depth > 0) --depth;
            else if (text[i] == '>' && depth == 0) return i + 1;
        }
        return text.size();
    }
    return at;
}

}  // namespace

std::vector<LiteralEntity> LiteralEntities(std::string_view text) {
    std::vector<LiteralEntity> found;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            const size_t past = PastUnreferencedMarkup(text, i);
            i = past > i ? past : i + 1;
            continue;
        }
        // "&#169;" stops here, as '#' starts no name.
        if (text[i] != '&' || i + 1 >= text.size() || !IsNameStart(static_cast<unsigned char>(text[i + 1]))) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && IsNameChar(static_cast<unsigned char>(text[end]))) ++end;
        const std::string_view name = text.substr(i + 1, end - i - 1);
        // In "a &copy; b", i is 2 and end 7, so the six characters from 2 are kept.
        if (end < text.size() && text[end] == ';' && !IsPredefined(name))
            found.push_back({i, std::string(text.substr(i, end + 1 - i))});
        // Resumes at the character that ended the name: in "&a&b;" the second '&' is still
        // examined.
        i = end;
    }
    return found;
}

std::string LiteralEntityFinding(const LiteralEntity& entity) {
    return "'" + entity.reference +
           "': no entity of that name (only &lt; &gt; &amp; &apos; &quot; and &#...; are read); it is drawn as written";
}

}  // namespace homescreen
