// The home screen's layout file: a root element (any name) with an optional
// background colour, a `scheme`, a `default` and one `plugin` per band.
#pragma once

#include <string>
#include <vector>

#include "homescreen/layout_parse_error.h"
#include "platform/com/com_ptr.h"
#include "platform/xml/xml_dom.h"

namespace homescreen {

struct PluginEntry {
    int number = 0;  // 1 for the first plugin element
    CLSID clsid{};
    std::string clsidText;
    hs::ComPtr<IXMLDOMNode> element;
    bool layoutHasScheme = true;  // a plug-in that finds no scheme is told so in these words
};

struct Layout {
    std::string path;
    COLORREF background = RGB(255, 255, 255);
    // bgcolor="transparent": what no band paints is see-through.
    bool transparent = false;
    hs::ComPtr<IXMLDOMDocument> document;
    hs::ComPtr<IXMLDOMNode> defaultElement;
    std::vector<PluginEntry> plugins;
};

// Reads and checks the layout; on failure says why in one line (without the
// file name, which the caller puts in front, with the error's place).
// With `keepBlanks`, blank texts between elements stay text nodes, for the
// check, which says where a band's reader drops them.
bool LoadLayout(const std::string& path, Layout* layout, LayoutError* error, bool keepBlanks = false);

// "#RRGGBB" as a COLORREF.
bool ParseHexColor(const std::string& text, COLORREF* out);

// The root's bgcolor: "#RRGGBB", or "transparent" (the colour then stays).
bool ParseBackground(const std::string& text, COLORREF* color, bool* transparent);

// Whether the layout at `path` reads and says bgcolor="transparent".
bool LayoutIsTransparent(const std::string& path);

std::string GuidText(const GUID& guid);

}  // namespace homescreen
