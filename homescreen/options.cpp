#include "homescreen/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "homescreen/install_locations.h"

namespace homescreen {
namespace {

bool ParseInt(const char* text, long lo, long hi, int* out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != 0 || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

// "X,Y": two integers, either may be negative (a desktop left of or above
// the primary screen).
bool ParsePosition(const char* text, std::optional<std::pair<int, int>>* out) {
    const char* comma = std::strchr(text, ',');
    if (!comma) return false;
    const std::string x(text, comma);
    int px = 0, py = 0;
    if (!ParseInt(x.c_str(), -100000, 100000, &px) || !ParseInt(comma + 1, -100000, 100000, &py)) return false;
    *out = std::make_pair(px, py);
    return true;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

bool ParseNow(const std::string& text, SYSTEMTIME* out) {
    // Exactly "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS": digits where
    // digits go, nothing else (no signs, no blanks).
    static const char kShape[] = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != 16 && text.size() != 19) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
    }
    auto number = [&](size_t at, size_t count) {
        unsigned v = 0;
        for (size_t i = at; i < at + count; ++i) v = v * 10 + static_cast<unsigned>(text[i] - '0');
        return v;
    };
    const unsigned y = number(0, 4), mo = number(5, 2), d = number(8, 2), h = number(11, 2), mi = number(14, 2);
    const unsigned s = text.size() == 19 ? number(17, 2) : 0;
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1601 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return false;
    if (d > kDays[mo - 1] + (mo == 2 && IsLeap(static_cast<int>(y)) ? 1 : 0)) return false;
    *out = SYSTEMTIME{static_cast<WORD>(y), static_cast<WORD>(mo), 0, static_cast<WORD>(d),
                      static_cast<WORD>(h), static_cast<WORD>(mi), static_cast<WORD>(s), 0};
    return true;
}

const char* UsageText() {
    return "usage:\n"
           "  homescreen init                      write a starter layout and scheme, register the installed plug-ins\n"
           "  homescreen register [MODULE...]      register plug-in modules (their DllRegisterServer);\n"
           "                                       with none, the installed plug-ins\n"
           "  homescreen unregister [MODULE...]    unregister them (DllUnregisterServer)\n"
           "  homescreen scheme FILE|--none        name the colour scheme file in the registry (or no file)\n"
           "  homescreen show [LAYOUT]             live, in a window: Up/Down/Tab move the selection, Enter acts,\n"
           "                                       a click selects (on the selected band: acts), Escape ends\n"
           "  homescreen render [LAYOUT] -o OUT.png  paint the home screen once\n"
           "  homescreen run [LAYOUT] -o OUT.png   live: repaint on requests and the timer until SIGINT,\n"
           "                                       SIGTERM or SIGHUP;\n"
           "                                       SIGUSR1 is the action key of the selected band\n"
           "  homescreen check [LAYOUT]            report every problem of the layout, FILE:LINE:COLUMN each\n"
           "  homescreen --version | --help\n"
           "LAYOUT is $XDG_CONFIG_HOME/homescreen/layout.xml when none is named.\n"
           "options of render, run and show (OPTION VALUE or OPTION=VALUE; -o - writes the PNG to standard output):\n"
           "  --width PX          screen width (240)\n"
           "  --depth 16|32       screen depth: 16 is 5-6-5, 32 is 8-8-8 (32)\n"
           "  --select N          give the selection to the N-th plugin element, from 1 (none)\n"
           "  --now YYYY-MM-DDTHH:MM[:SS]  pin the clock to this local time (run, show: it runs on from there)\n"
           "  --tasks PATH        a task store: an .ics file or a folder of them (with its subfolders);\n"
           "                      give it several times to count several stores\n"
           "  --draw-log FILE     write every drawing call as a JSON line with its band\n"
           "  --interval MS       run, show: milliseconds between timer events (1000)\n"
           "  --scale N           device pixels per layout pixel, 1 to 4: the picture is N times larger\n"
           "                      (1; show: the display's scale factor)\n"
           "  --quiet             no warnings about the layout on stderr\n"
           "options of show:\n"
           "  --position X,Y      the window's top-left corner on the desktop\n"
           "  --borderless        no frame or title bar\n"
           "  --on-top            above other windows\n"
           "  --fullscreen        the whole screen (a kiosk; the console too, through KMS/DRM): the screen's width,\n"
           "                      the bands from the top, the rest in the layout's bgcolor\n"
           "check takes --select N and --tasks PATH as well.\n";
}

bool ParseCommandLine(int argc, char** argv, Options* o, std::string* error) {
    if (argc < 2) {
        *error = "no command given";
        return false;
    }
    const std::string command = argv[1];
    if (command == "register" || command == "unregister") {
        o->command = command == "register" ? Command::kRegister : Command::kUnregister;
        for (int i = 2; i < argc; ++i) o->modules.push_back(argv[i]);
        return true;
    }
    if (command == "scheme") {
        o->command = Command::kScheme;
        if (argc != 3) {
            *error = "scheme: expected one scheme file, or --none";
            return false;
        }
        o->scheme = argv[2];
        return true;
    }
    if (command == "-h" || command == "--help" || command == "help") {
        o->command = Command::kHelp;
        return true;
    }
    if (command == "--version" || command == "init") {
        o->command = command == "init" ? Command::kInit : Command::kVersion;
        if (argc != 2) return *error = command + ": takes no arguments", false;
        return true;
    }
    if (command != "render" && command != "run" && command != "show" && command != "check") {
        *error = "unknown command '" + command + "'";
        return false;
    }
    o->command = command == "render" ? Command::kRender
                 : command == "run"  ? Command::kRun
                 : command == "show" ? Command::kShow
                                     : Command::kCheck;
    const bool show = o->command == Command::kShow;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // "--name=value" is "--name value" in one word.
        std::string attached;
        bool hasAttached = false;
        if (arg.compare(0, 2, "--") == 0) {
            if (const size_t eq = arg.find('='); eq != std::string::npos) {
                attached = arg.substr(eq + 1);
                arg.resize(eq);
                hasAttached = true;
            }
        }
        auto value = [&](const char** out) {
            if (hasAttached) {
                *out = attached.c_str();
                return true;
            }
            if (i + 1 >= argc) {
                *error = arg + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (arg == "-o" || arg == "--output") {
            if (!value(&v)) return false;
            o->output = v;
        } else if (arg == "--width") {
            if (!value(&v)) return false;
            if (!ParseInt(v, 1, 4096, &o->width)) return *error = "--width: expected pixels from 1 to 4096, got '" + std::string(v) + "'", false;
        } else if (arg == "--depth") {
            if (!value(&v)) return false;
            if (!ParseInt(v, 16, 32, &o->depth) || (o->depth != 16 && o->depth != 32))
                return *error = "--depth: expected 16 or 32, got '" + std::string(v) + "'", false;
        } else if (arg == "--select") {
            if (!value(&v)) return false;
            if (!ParseInt(v, 0, 1000000, &o->select))
                return *error = "--select: expected a plugin number from 1, got '" + std::string(v) + "'", false;
        } else if (arg == "--now") {
            if (!value(&v)) return false;
            SYSTEMTIME st;
            if (!ParseNow(v, &st))
                return *error = "--now: expected YYYY-MM-DDTHH:MM[:SS], got '" + std::string(v) + "'", false;
            o->now = st;
        } else if (arg == "--tasks") {
            if (!value(&v)) return false;
            o->tasks.push_back(v);
        } else if (arg == "--draw-log") {
            if (!value(&v)) return false;
            o->drawLog = v;
        } else if (arg == "--scale") {
            if (!value(&v)) return false;
            if (!ParseInt(v, 1, 4, &o->scale))
                return *error = "--scale: expected 1, 2, 3 or 4, got '" + std::string(v) + "'", false;
            o->scaleGiven = true;
        } else if (arg == "--interval") {
            if (!value(&v)) return false;
            if (!ParseInt(v, 10, 3600000, &o->intervalMs))
                return *error = "--interval: expected milliseconds from 10, got '" + std::string(v) + "'", false;
        } else if (arg == "--quiet") {
            if (hasAttached) return *error = arg + " takes no value", false;
            o->quiet = true;
        } else if (show && arg == "--position") {
            if (!value(&v)) return false;
            if (!ParsePosition(v, &o->position)) return *error = "--position: expected X,Y in pixels, got '" + std::string(v) + "'", false;
        } else if (show && arg == "--borderless") {
            if (hasAttached) return *error = arg + " takes no value", false;
            o->borderless = true;
        } else if (show && arg == "--on-top") {
            if (hasAttached) return *error = arg + " takes no value", false;
            o->onTop = true;
        } else if (show && arg == "--fullscreen") {
            if (hasAttached) return *error = arg + " takes no value", false;
            o->fullscreen = true;
        } else if (!arg.empty() && arg[0] == '-') {
            *error = "unknown option '" + arg + "'";
            return false;
        } else if (o->layout.empty()) {
            o->layout = arg;
        } else {
            *error = "unexpected argument '" + arg + "'";
            return false;
        }
    }
    if (o->layout.empty()) o->layout = DefaultLayoutPath();
    // show's frames go to its window; a file would be a second place to look.
    if (show && !o->output.empty()) return *error = "show: draws in a window, it takes no -o", false;
    if (!show && o->command != Command::kCheck && o->output.empty())
        return *error = command + ": no output given (-o OUT.png)", false;
    return true;
}

}  // namespace homescreen
