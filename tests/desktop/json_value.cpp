/*
 * Turns JSON text into a tree of JsonValue nodes and looks up members in it. Parse runs one parser
 * over the text: Value picks a reader by the next character, and Array and Object call Value again
 * for what they hold. The readers share one position in the text, which only moves forward, and
 * each returns false at a fault, which passes straight up to Parse.
 */
#include "tests/desktop/json_value.h"

#include <cstdlib>

namespace hs_test {

// Recursive descent over the whole text; any fault makes the value null, so
// that a test reads "no such output" rather than half a tree.
class JsonParser {
public:
    explicit JsonParser(const std::string& text) : m_text(text) {}

    bool Value(JsonValue* out, int depth) {
        // The outermost value has depth 0 and each array or object adds one, so text nested too
        // deeply is refused before the recursion can exhaust the stack.
        if (depth > 64) return false;
        Blanks();
        if (m_at >= m_text.size()) return false;
        const char c = m_text[m_at];
        if (c == '{') return Object(out, depth);
        if (c == '[') return Array(out, depth);
        if (c == '"') {
            out->m_kind = JsonValue::Kind::kString;
            return String(&out->m_string);
        }
        if (Word("true")) return out->m_kind = JsonValue::Kind::kBool, out->m_bool = true, true;
        if (Word("false")) return out->m_kind = JsonValue::Kind::kBool, true;
        // Nothing is stored: a new JsonValue is already null.
        if (Word("null")) return true;
        return Number(out);
    }

    bool AtEnd() {
        Blanks();
        return m_at == m_text.size();
    }

private:
    void Blanks() {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\r' || m_text[m_at] == '\t'))
            ++m_at;
    }
    bool Take(char c) {
        Blanks();
        if (m_at < m_text.size() && m_text[m_at] == c) return ++m_at, true;
        return false;
    }
    bool Word(const char* word) {
        const std::string w = word;
        if (m_text.compare(m_at, w.size(), w) != 0) return false;
        m_at += w.size();
        return true;
    }
    bool Number(JsonValue* out) {
        const char* start = m_text.c_str() + m_at;
        char* end = nullptr;
        // strtod stops at the first character it can't use, at the latest the string's terminating
        // null; having consumed nothing means there was no number.
        out->m_number = std::strtod(start, &end);
        if (end == start) return false;
        m_at += static_cast<size_t>(end - start);
        out->m_kind = JsonValue::Kind::kNumber;
        return true;
    }
    // Escapes are undone for the ASCII the tests compare; others are kept
    // as a '?' (names of outputs and programs are ASCII).
    bool String(std::string* out) {
        // Blanks are skipped only before the opening quote; the loop then reads the text directly,
        // so blanks inside the string are kept.
        if (!Take('"')) return false;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"') return true;
            if (c != '\\') {
                out->push_back(c);
                continue;
            }
            if (m_at >= m_text.size()) return false;
            const char e = m_text[m_at++];
            switch (e) {
                case 'n':
                    out->push_back('\n');
                    break;
                case 't':
                    out->push_back('\t');
                    break;
                case 'r':
                    out->push_back('\r');
                    break;
                case 'b':
                    out->push_back('\b');
                    break;
                case 'f':
                    out->push_back('\f');
                    break;
                case 'u': {
                    if (m_text.size() - m_at < 4) return false;
                    const long code = std::strtol(m_text.substr(m_at, 4).c_str(), nullptr, 16);
                    m_at += 4;
                    out->push_back(code < 0x80 ? static_cast<char>(code) : '?');
                    break;
                }
                default:
                    // Covers the quote, the backslash and the slash, which stand for themselves.
                    out->push_back(e);
            }
        }
        return false;
    }
    bool Array(JsonValue* out, int depth) {
        Take('[');
        out->m_kind = JsonValue::Kind::kArray;
        if (Take(']')) return true;
        do {
            out->m_items.emplace_back();
            // The pointer to the new item stays valid meanwhile, since nested calls append only to
            // that item's own list. After a trailing comma, as in "[1,]", Value meets the ']' and
            // fails.
            if (!Value(&out->m_items.back(), depth + 1)) return false;
        } while (Take(','));
        return Take(']');
    }
    bool Object(JsonValue* out, int depth) {
        Take('{');
        out->m_kind = JsonValue::Kind::kObject;
        if (Take('}')) return true;
        do {
            Blanks();
            std::string name;
            if (!String(&name) || !Take(':')) return false;
            if (!Value(&out->m_members[name], depth + 1)) return false;
        } while (Take(','));
        return Take('}');
    }

    // Not a copy, so the text must outlive the parser.
    const std::string& m_text;
    size_t m_at = 0;
};

JsonValue JsonValue::Parse(const std::string& text) {
    JsonValue value;
    JsonParser parser(text);
    // Text left over after the value, as in "1 2", is a fault too; a partly filled value is
    // dropped for a new null one.
    if (!parser.Value(&value, 0) || !parser.AtEnd()) return JsonValue();
    return value;
}

const JsonValue& JsonValue::operator[](const std::string& name) const {
    // Static, so the returned reference outlives the call and lookups can be chained through
    // absent names.
    static const JsonValue kNull;
    const auto it = m_members.find(name);
    return it == m_members.end() ? kNull : it->second;
}

}  // namespace hs_test
