// Where and why a layout's text is not XML, in words a person can act on:
// the place of the mistake and, for a tag that closes the wrong element or
// an element never closed, which element is open and where it was opened.
#pragma once

#include <string>
#include <string_view>

#include "homescreen/text_places.h"

namespace homescreen {

// Why a layout does not load, and where when the mistake has a place.
struct LayoutError {
    TextPlace place;   // line 0: the file as a whole
    std::string text;  // without the file's name

    // "FILE" or "FILE:LINE:COLUMN", to go before the text.
    std::string Where(const std::string& path) const;
};

// For text the XML document refused: "not XML: ...".
LayoutError DescribeLayoutParseError(std::string_view bytes);

}  // namespace homescreen
