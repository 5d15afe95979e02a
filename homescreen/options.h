// The command line of the host program.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "homescreen/panel_damage.h"
#include "homescreen/panel_frame.h"
#include "homescreen/status_fields.h"
#include "platform/base/types.h"

namespace homescreen {

enum class Command { kRegister, kUnregister, kScheme, kRender, kRun, kShow, kHelp, kInit, kVersion, kCheck, kStatus };

// render, run: frames made for a panel (e-paper, a small screen) instead of
// the screen's own PNG: fewer grey levels, turned, and for run each frame's
// changed rectangles in a log and handed to the panel's driver.
struct PanelOptions {
    bool given = false;  // any of these options, or a .pbm or .pgm output
    PanelLook look;
    RefreshBudget budget;  // run
    std::string damageLog;                      // run: --damage-log
    std::string frameCommand;                   // run: --frame-command, as given
    std::vector<std::string> frameCommandWords; // split once
    int minIntervalS = 0;                       // run: --min-interval
};

struct Options {
    Command command = Command::kHelp;
    std::vector<std::string> modules;  // register, unregister
    std::string scheme;                // scheme
    std::string layout;                // render, run, check; the default layout when none is named
    std::string output;                // -o; "-" for standard output
    int width = 240;
    int depth = 32;
    int select = 0;  // 1 for the first plugin element; 0 selects nothing
    std::optional<SYSTEMTIME> now;
    std::vector<std::string> tasks;  // --tasks, each time it is given
    std::vector<std::string> calendars;  // --calendars, each time it is given
    std::vector<std::string> mail;       // --mail, each time it is given
    std::string drawLog;
    int intervalMs = 1000;  // run, show: the PE_TIMER period
    int scale = 1;          // device pixels per layout pixel, 1 to 4
    // show: without --scale, the scale factor of the window's display, and
    // the next one's when the window moves to another.
    bool scaleGiven = false;
    bool quiet = false;     // --quiet: no warnings about the layout
    // show: where the window goes and how it looks.
    std::optional<std::pair<int, int>> position;
    bool borderless = false;
    bool onTop = false;
    bool fullscreen = false;
    // show --desktop: the home screen as a desktop widget (desktop_output.h).
    bool desktop = false;
    enum class Anchor { kTopLeft, kTop, kTopRight, kLeft, kCenter, kRight, kBottomLeft, kBottom, kBottomRight };
    Anchor anchor = Anchor::kTopRight;
    int margin = 16;  // layout pixels from the anchored edges
    enum class Layer { kBackground, kBottom, kTop, kOverlay };
    Layer layer = Layer::kBottom;
    bool exclusive = false;   // reserve the widget's strip of the screen, as a panel does
    std::string screen;       // --output NAME; "all": one widget on each screen; empty: the desktop's choice
    bool listOutputs = false; // --list-outputs
    // --transparent, or bgcolor="transparent" on the layout's root: what no
    // band paints is see-through (an alpha window; an RGBA PNG).
    bool transparent = false;
    // show: the words after "show" but --output and its value, as given; the
    // widget of each screen of --output all is started with them.
    std::vector<std::string> widgetArguments;
    PanelOptions panel;
    // status: how its lines look, and whether a line follows each change.
    StatusStyle status;
    bool follow = false;
};

// False with a one-line reason when the command line is not usable.
bool ParseCommandLine(int argc, char** argv, Options* options, std::string* error);

// "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS", a valid local date and time.
bool ParseNow(const std::string& text, SYSTEMTIME* out);

const char* UsageText();

}  // namespace homescreen
