// Icons by name, found the way freedesktop.org's icon theme rules find them:
// in the desktop's current theme (as its settings or GTK's settings.ini name it), its
// parents, then "hicolor", then the plain pixmap folders; sizes and scales as
// each theme folder's index.theme describes them. PNG files are taken: the
// image library reads no SVG or XPM, so those are passed over and named, and
// the first SVG apart, for the band to draw out when no PNG serves
// (platform/picture/svg_icons.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct IconThemeLookup {
    std::string path;                    // the PNG found (a host path), or empty
    std::vector<std::string> passedOver;  // SVG and XPM files that would have served
    std::string svg;                      // the first SVG of them, or empty
};

// `name` is an icon name such as "appointment-soon" (no folder, no extension);
// `size` the size asked for in pixels, at scale 1. Folders and the theme come
// from the environment (XDG_DATA_HOME, XDG_DATA_DIRS, HOME, XDG_CONFIG_HOME,
// XDG_CONFIG_DIRS) at each call.
IconThemeLookup FindThemeIcon(const std::string& name, int size);

// How many theme index and settings files this process has parsed: each is
// parsed once while its content stays the same (what the tests count).
size_t IconThemeFilesParsed();
