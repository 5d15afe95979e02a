// The host's own reading of a layout file, for its author: everything the
// plug-ins would read differently from what the text seems to say (unknown
// names, colours and numbers they do not take, pictures and fonts they do not
// find, texts they drop), each as one line that names the place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace homescreen {

struct Options;

struct LayoutFinding {
    int line = 0;      // from 1
    int column = 0;    // from 1, in characters
    std::string text;  // what is wrong, and what will happen instead
};

// The findings for the layout file, in document order: the host's own (the
// root element, the elements beside the bands) and those of each band's
// plug-in; `select` is the command line's --select (0 for none). With
// `noteUncheckedBands`, a band whose class has no module or offers no check
// is said once per class. False with the load's reason, without findings,
// when the layout does not load.
// `bandsHeight`, when given, gets the bands' height in all: what their
// checks say, else the band's height attribute (which the plug-ins that say
// nothing read as a rule); `unknownHeights` names the bands whose height is
// neither ("plugin 2 {CLSID} and 1 other band"), empty when there is none.
bool CheckLayoutFile(const std::string& path, int select, std::vector<LayoutFinding>* findings, std::string* error,
                     bool noteUncheckedBands = false, int64_t* bandsHeight = nullptr,
                     std::string* unknownHeights = nullptr);

// "FILE:LINE:COLUMN: text", FILE as given.
std::string FormatFinding(const std::string& path, const LayoutFinding& finding);

// `homescreen check`: every finding on stdout; 0 when there is none, 1
// otherwise (and when the layout cannot be read).
int CheckCommand(const Options& options);

// The same findings on stderr, for the commands that paint; nothing when
// --quiet was given or the file does not read (the load says why).
void WarnAboutLayout(const Options& options);

}  // namespace homescreen
