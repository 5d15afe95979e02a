#include "clock/colour_scheme.h"
#include "clock/setting_values.h"

bool FindSchemeColour(std::u16string_view schemeText, std::u16string_view name, COLORREF* colour) {
    // The text knows no structure here: the name may match inside a longer
    // name, and the number sign taken is the first one after the match.
    size_t marker = schemeText.find(u"<scheme>");
    if (marker == std::u16string_view::npos) {
        return false;
    }
    size_t at = schemeText.find(name, marker);
    if (at == std::u16string_view::npos) {
        return false;
    }
    size_t hash = schemeText.find(u'#', at);
    if (hash == std::u16string_view::npos) {
        return false;
    }
    *colour = ColourFromHexText(schemeText.substr(hash, 7));
    return true;
}
