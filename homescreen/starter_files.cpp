// The starter layout and scheme `init` writes: the example's, as the build
// found them in examples/ (CMakeLists.txt writes them as string literals).
#include "homescreen/starter_files.h"

namespace homescreen {

const char kStarterLayout[] =
#include "starter_layout.inc"
    ;
const char kStarterScheme[] =
#include "starter_scheme.inc"
    ;

namespace {

// The example's own line where init puts the action; the example itself has
// no action, since what starts the user's tasks differs from desktop to
// desktop.
constexpr const char kActionPlace[] = "<!-- homescreen init puts the action key's program here. -->";

// The target as an XML attribute's text.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string StarterLayout(const std::string& actionTarget) {
    std::string layout = kStarterLayout;
    const size_t at = layout.find(kActionPlace);
    if (at == std::string::npos) return layout;
    return layout.replace(at, sizeof kActionPlace - 1, "<action target=\"" + Escaped(actionTarget) + "\"/>");
}

}  // namespace homescreen

