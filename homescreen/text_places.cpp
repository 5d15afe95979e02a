/*
 * Resumes one forward scan where the last call stopped, counting newlines and characters.
 */
#include "homescreen/text_places.h"

namespace homescreen {

TextPlaces::TextPlaces(std::string_view text)
    : m_text(text), m_at(text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0) {}

TextPlace TextPlaces::At(size_t offset) {
    for (; m_at < offset && m_at < m_text.size(); ++m_at) {
        // UTF-8 continuation bytes (10xxxxxx) add no column: in "éa", offset 2 gives column 2.
        const unsigned char c = static_cast<unsigned char>(m_text[m_at]);
        if (c == '\n') m_place.line++, m_place.column = 1;
        else if ((c & 0xC0) != 0x80) m_place.column++;
    }
    return m_place;
}

}  // namespace homescreen
