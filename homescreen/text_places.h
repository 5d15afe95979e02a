// Lines and columns as an editor counts them: lines from 1, columns from 1
// in characters (UTF-8 sequences), a byte order mark not among them.
#pragma once

#include <cstddef>
#include <string_view>

namespace homescreen {

struct TextPlace {
    int line = 0;    // 0: no place is known
    int column = 0;
};

// Walks the text once for offsets asked in order; an offset before the last
// one asked gives the last place again.
class TextPlaces {
public:
    explicit TextPlaces(std::string_view text);
    TextPlace At(size_t offset);

private:
    std::string_view m_text;
    size_t m_at = 0;
    TextPlace m_place{1, 1};
};

}  // namespace homescreen
