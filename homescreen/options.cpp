/*
 * Turns the program's words into an Options, or into a one-line error. ParseCommandLine calls
 * ParseWords, which settles the command first and then walks the remaining words once; helpers
 * store each value in the Options and write their own message on failure. Rules that join several
 * options wait until the walk has ended, so options may come in any order: CheckShowOptions first,
 * then a few tests in ParseWords, and CheckPanelOptions last, which also fills in grey levels from
 * the picture's format. A failure can leave the Options half filled, so it is usable only after a
 * true result.
 */
#include "homescreen/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "homescreen/install_locations.h"
#include "platform/kernel/files.h"
#include "platform/shell/shell.h"

namespace homescreen {
namespace {

// The timer's period: often enough to follow a clock's seconds, and at
// least once an hour.
constexpr int kMinIntervalMs = 10;
constexpr int kMaxIntervalMs = 3600000;

// Reads a whole decimal number within lo and hi. *out is written only on success, so a default
// stored there survives a refused word. The bounds must themselves fit an int, since the cast
// below relies on them.
bool ParseInt(const char* text, long lo, long hi, int* out) {
    if (!text || !*text) return false;
    // strtol sets errno when a number overflows a long but does not clear it on success, so an old
    // error left here would refuse a good number.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // *end must be the terminator, or trailing text would pass: "12px" stops at 'p' and is
    // refused. The range is tested while the value is still a long, before it is narrowed.
    if (errno != 0 || *end != 0 || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

// "X,Y": two integers, either may be negative (a desktop left of or above
// the primary screen).
bool ParsePosition(const char* text, std::optional<std::pair<int, int>>* out) {
    // The split is at the first comma: "-1280,0" gives -1280 and 0. In "1,2,3" the second part is
    // "2,3", which ParseInt refuses because it stops at the comma. *out is set only when both
    // halves are good.
    const char* comma = std::strchr(text, ',');
    if (!comma) return false;
    const std::string x(text, comma);
    int px = 0, py = 0;
    if (!ParseInt(x.c_str(), -100000, 100000, &px) || !ParseInt(comma + 1, -100000, 100000, &py)) return false;
    *out = std::make_pair(px, py);
    return true;
}

// A keyword option's words and what each one means.
template <class T>
struct Keyword {
    // Compared whole and with its case, and also printed in the error, so it must be the exact
    // word a user types.
    const char* word;
    T value;
};

// The order of a table has no effect on matching, but it is the order in which ParseKeyword lists
// the words in its error.
constexpr Keyword<Options::Anchor> kAnchors[] = {
    {"top-left", Options::Anchor::kTopLeft},
    {"top", Options::Anchor::kTop},
    {"top-right", Options::Anchor::kTopRight},
    {"left", Options::Anchor::kLeft},
    {"center", Options::Anchor::kCenter},
    {"right", Options::Anchor::kRight},
    {"bottom-left", Options::Anchor::kBottomLeft},
    {"bottom", Options::Anchor::kBottom},
    {"bottom-right", Options::Anchor::kBottomRight},
};

constexpr Keyword<StatusFormat> kStatusFormats[] = {
    {"json", StatusFormat::kJson},
    {"waybar", StatusFormat::kWaybar},
    {"text", StatusFormat::kText},
};

// The options of the picture that status, which paints none, does not take.
bool IsPictureOption(const std::string& arg) {
    // The match is exact, which works for "--width=300" too because ParseWords has already cut off
    // "=300" when it asks.
    for (const char* o : {"-o", "--output", "--width", "--depth", "--select", "--draw-log", "--scale", "--interval",
                          "--transparent"})
        if (arg == o) return true;
    return false;
}

constexpr Keyword<Options::Layer> kLayers[] = {
    {"background", Options::Layer::kBackground},
    {"bottom", Options::Layer::kBottom},
    {"top", Options::Layer::kTop},
    {"overlay", Options::Layer::kOverlay},
};

// The value of `option` among the table's words, or a one-line error that
// lists them.
template <class T, size_t N>
bool ParseKeyword(const std::string& option, const char* text, const Keyword<T> (&table)[N], T* out,
                  std::string* error) {
    // A match ends the search, so of two equal words in a table the first would win. *out keeps
    // its old value when nothing matches.
    for (const Keyword<T>& k : table) {
        if (std::strcmp(text, k.word) != 0) continue;
        *out = k.value;
        return true;
    }
    std::string words;
    // The first word gets no separator, the last " or " and those between a comma: for kDithers,
    // where N is 3, the result is "none, ordered or diffusion".
    for (size_t i = 0; i < N; ++i) words += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + table[i].word;
    *error = option + ": expected " + words + ", got '" + text + "'";
    return false;
}

constexpr Keyword<Dither> kDithers[] = {
    {"none", Dither::kNone},
    {"ordered", Dither::kOrdered},
    {"diffusion", Dither::kDiffusion},
};

// The panels' bounds: an hour at most between two frames is not a limit a
// panel needs; a day is.
constexpr int kMaxMinIntervalS = 86400;
constexpr int kMaxAlign = 256;
// Used for the test and for the wording of the error alike, so a change here reaches both; the
// usage text states the same bound by hand.
constexpr int kMaxFullEvery = 100000;

// One of the panel frames' options; *taken false when `arg` is none of them.
template <class Value>
bool ParsePanelOption(const std::string& arg, Value value, PanelOptions* p, std::string* error, bool* taken) {
    *taken = true;
    // The result says whether parsing may go on, *taken whether the word was used up. A word that
    // is not a panel option therefore returns true with *taken false, and the caller tries its own
    // options.
    const char* v = nullptr;
    // Fetches the option's value and tests it against the bounds. When the value is missing,
    // value() has already written the error, so this only passes the failure on. `value` is a copy
    // of the caller's closure, but that closure holds references, so taking a value still moves
    // the caller's loop index.
    auto number = [&](int lo, int hi, int* out, const char* what) {
        if (!value(&v)) return false;
        if (ParseInt(v, lo, hi, out)) return true;
        *error = arg + ": expected " + what + " from " + std::to_string(lo) + " to " + std::to_string(hi) + ", got '" +
                 v + "'";
        return false;
    };
    // In these returns the assignment binds tighter than the comma: the message is stored first
    // and the expression's value is false.
    if (arg == "--colors") {
        if (!value(&v)) return false;
        // The range alone would let 3 or 10 through, so the three permitted counts are tested as
        // well. Zero cannot be given here, which lets CheckPanelOptions read 0 as "no --colors".
        if (!ParseInt(v, 2, 16, &p->look.levels) || (p->look.levels != 2 && p->look.levels != 4 && p->look.levels != 16))
            return *error = "--colors: expected 2, 4 or 16 grey levels, got '" + std::string(v) + "'", false;
    } else if (arg == "--dither") {
        if (!value(&v) || !ParseKeyword(arg, v, kDithers, &p->look.dither, error)) return false;
    } else if (arg == "--rotate") {
        if (!value(&v)) return false;
        // A word that is no number from 0 to 270 becomes -1, so one test refuses both kinds of
        // mistake: 360 fails as -1, and 45 parses but is not a quarter turn.
        const int r = ParseInt(v, 0, 270, &p->look.rotation) ? p->look.rotation : -1;
        if (r != 0 && r != 90 && r != 180 && r != 270)
            return *error = "--rotate: expected 0, 90, 180 or 270 degrees clockwise, got '" + std::string(v) + "'", false;
    } else if (arg == "--align") {
        if (!number(1, kMaxAlign, &p->budget.align, "pixels")) return false;
    } else if (arg == "--full-every") {
        if (!number(0, kMaxFullEvery, &p->budget.fullEvery, "frames")) return false;
    } else if (arg == "--full-above") {
        if (!number(0, 100, &p->budget.fullAbovePercent, "a percentage")) return false;
    } else if (arg == "--min-interval") {
        if (!number(0, kMaxMinIntervalS, &p->minIntervalS, "seconds")) return false;
    } else if (arg == "--damage-log") {
        if (!value(&v)) return false;
        // An empty name has to be refused here, because CheckPanelOptions takes an empty damageLog
        // to mean that the option was not given.
        if (!*v) return *error = "--damage-log: expected a file", false;
        p->damageLog = v;
    } else if (arg == "--frame-command") {
        if (!value(&v)) return false;
        p->frameCommand = v;
        // A line of nothing but blanks has no program to start. The empty string is caught by the
        // same test, as it holds no other character either.
        if (std::string(v).find_first_not_of(" \t\n") == std::string::npos)
            return *error = "--frame-command: expected a command line, got '" + std::string(v) + "'", false;
        // The words must be split before the next test, which looks at them and not at the raw
        // line. An unclosed quote is the failure reported here.
        if (!hs::SplitCommandLine(v, &p->frameCommandWords))
            return *error = "--frame-command: a quote is not closed in '" + std::string(v) + "'", false;
        // An empty reason means no objection; otherwise the reason becomes the error, so a bad
        // command is reported at the start and not at the first frame.
        if (std::string why = hs::WhyProgramStartsNothing(p->frameCommandWords); !why.empty())
            return *error = "--frame-command: " + why, false;
    } else {
        *taken = false;
        return true;
    }
    // Reached only by a panel option whose value was good. CheckPanelOptions uses the mark to tell
    // a panel's frames from ordinary ones.
    p->given = true;
    return true;
}

// What the panel frames' options mean together and with the others.
bool CheckPanelOptions(Options* o, std::string* error) {
    PanelOptions& p = o->panel;
    // The format comes from the output's name, so this needs the finished Options: -o may stand
    // after the panel options.
    const PictureFormat format = PictureFormatOf(o->output);
    // A PBM or PGM output counts as a panel's picture even with no panel option, so the rules
    // below hold for it too.
    if (format != PictureFormat::kPng) p.given = true;
    if (!p.given) return true;
    const bool run = o->command == Command::kRun;
    if (o->command != Command::kRender && !run)
        return *error = "--colors, --dither, --rotate and the panel's options: only with render and run", false;
    // The values are compared, not the words given: each option has a value that asks for nothing
    // (0 frames, 100 percent, an align of 1), and render accepts those.
    if (!run && (!p.damageLog.empty() || !p.frameCommand.empty() || p.minIntervalS != 0 ||
                 p.budget.fullEvery != 0 || p.budget.fullAbovePercent != 100 || p.budget.align != 1))
        return *error = "--damage-log, --frame-command, --min-interval, --full-every, --full-above and --align: "
                        "only with run: render makes one frame",
               false;
    // Tested before the formats below fill in the levels, so --dither needs --colors written out
    // even when the output is a .pbm.
    if (p.look.dither != Dither::kNone && p.look.levels == 0)
        return *error = "--dither: only with --colors: the screen's own colours are not dithered", false;
    // The default must be filled in before the next test, which would otherwise refuse a plain "-o
    // x.pbm" with its 0 levels. An explicit --colors 4 is left as it is and refused there.
    if (format == PictureFormat::kPbm && p.look.levels == 0) p.look.levels = 2;
    if (format == PictureFormat::kPbm && p.look.levels != 2)
        return *error = "-o " + o->output + ": a PBM picture is black and white: --colors 2", false;
    // 256 is more than --colors accepts, so this count arises only here, for a PGM without
    // --colors. With --colors 16 the PGM keeps its 16.
    if (format == PictureFormat::kPgm && p.look.levels == 0) p.look.levels = 256;
    if (o->transparent) return *error = "--transparent: not with a panel's frames: a panel shows nothing through", false;
    // Only run is refused: render's single picture may still go to standard output.
    if (run && o->output == "-")
        return *error = "run -o -: a panel's frames go to a file that its driver reads", false;
    // ParseWords has already compared the output with the drawing log; this test and the next
    // cover the other two pairs of the three files. An empty name means the file is not wanted and
    // is not compared.
    if (!p.damageLog.empty() && hs::OutputsCollide(o->output, p.damageLog))
        return *error = "-o " + o->output + " and --damage-log " + p.damageLog + " are the same file", false;
    if (!p.damageLog.empty() && !o->drawLog.empty() && hs::OutputsCollide(o->drawLog, p.damageLog))
        return *error = "--draw-log " + o->drawLog + " and --damage-log " + p.damageLog + " are the same file", false;
    return true;
}

// What show's options mean together: the widget's placement and the
// window's are each other's alternatives.
bool CheckShowOptions(const Options& o, const std::string& placementOption, const std::string& windowOption,
                      std::string* error) {
    // The two names are those of the last such option seen, or empty when there was none. The
    // first rule broken gives the message, so "show --output all" without --desktop is reported as
    // a placement option and not by the rule about \"all\" below.
    if (!o.desktop && !placementOption.empty())
        *error = placementOption + ": only with --desktop";
    else if (o.desktop && !windowOption.empty())
        *error = windowOption + ": not with --desktop: --anchor, --margin and --layer place the widget";
    else if (!o.desktop && o.transparent)
        *error = "--transparent: only with --desktop: show's window is opaque";
    else if (o.screen == "all" && !o.drawLog.empty())
        *error = "--draw-log: not with --output all: each screen's widget is a process of its own";
    else
        return true;
    return false;
}

// The Gregorian rule: 1900 divides by 100 but not by 400 and is a common year, 2000 divides by 400
// and is a leap year.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

// Checks the shape first, then the ranges, and writes *out only when both hold. The weekday member
// is set to 0 and not worked out from the date.
bool ParseNow(const std::string& text, SYSTEMTIME* out) {
    // Exactly "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS": digits where
    // digits go, nothing else (no signs, no blanks).
    static const char kShape[] = "dddd-dd-ddTdd:dd:dd";
    // The two lengths are those with and without seconds. They also keep the index into kShape
    // within its 19 characters; the short form is compared with the first 16.
    if (text.size() != 16 && text.size() != 19) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
    }
    // Needs no checks of its own, as the loop above has proved that these places hold digits. Four
    // digits at most cannot overflow: "2024" grows as 2, 20, 202, 2024.
    auto number = [&](size_t at, size_t count) {
        unsigned v = 0;
        for (size_t i = at; i < at + count; ++i) v = v * 10 + static_cast<unsigned>(text[i] - '0');
        return v;
    };
    const unsigned y = number(0, 4), mo = number(5, 2), d = number(8, 2), h = number(11, 2), mi = number(14, 2);
    const unsigned s = text.size() == 19 ? number(17, 2) : 0;
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A SYSTEMTIME's years start at 1601. The month has to be tested before the next line uses mo
    // - 1 as an index into kDays. A leap second, 60, is refused.
    if (y < 1601 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return false;
    // February gets one day more in a leap year: 2024-02-29 compares 29 with 28 + 1 and passes,
    // 2023-02-29 compares it with 28 and fails.
    if (d > kDays[mo - 1] + (mo == 2 && IsLeap(static_cast<int>(y)) ? 1 : 0)) return false;
    *out = SYSTEMTIME{static_cast<WORD>(y), static_cast<WORD>(mo), 0, static_cast<WORD>(d),
                      static_cast<WORD>(h), static_cast<WORD>(mi), static_cast<WORD>(s), 0};
    return true;
}

// One literal joined from its lines, with static lifetime, so the caller frees nothing. The bounds
// and defaults in it are typed by hand and must be changed together with the parser. To go out in
// one write from main's help command, the text has to stay within the 64 KiB buffer set there.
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
           "  homescreen status [LAYOUT]           the bands' fields (the task counters) for a status bar\n"
           "  homescreen --version | --help\n"
           "LAYOUT is $XDG_CONFIG_HOME/homescreen/layout.xml when none is named.\n"
           "options of render, run and show (OPTION VALUE or OPTION=VALUE; -o - writes the PNG to standard output):\n"
           "  --width PX          screen width (240)\n"
           "  --depth 16|32       screen depth: 16 is 5-6-5, 32 is 8-8-8 (32)\n"
           "  --select N          give the selection to the N-th plugin element, from 1 (none)\n"
           "  --now YYYY-MM-DDTHH:MM[:SS]  pin the clock to this local time (run, show: it runs on from there)\n"
           "  --tasks PATH        a task store: an .ics file or a folder of them (with its subfolders);\n"
           "                      give it several times to count several stores\n"
           "  --calendars PATH    a calendar: an .ics file or a folder of them, such as a vdir (the task\n"
           "                      stores); give it several times to read several\n"
           "  --mail PATH         a Maildir or a Maildir++ root (~/Maildir); give it several times to\n"
           "                      count several\n"
           "  --draw-log FILE     write every drawing call as a JSON line with its band\n"
           "  --interval MS       run, show: milliseconds between timer events, 10 to 3600000 (1000)\n"
           "  --scale N           device pixels per layout pixel, 1 to 4: the picture is N times larger\n"
           "                      (1; show: the display's scale factor)\n"
           "  --quiet             no warnings about the layout on stderr\n"
           "options of show:\n"
           "  --position X,Y      the window's top-left corner on the desktop\n"
           "  --borderless        no frame or title bar\n"
           "  --on-top            above other windows\n"
           "  --fullscreen        the whole screen (a kiosk; the console too, through KMS/DRM): the screen's width,\n"
           "                      the bands from the top, the rest in the layout's bgcolor\n"
           "  --desktop           a desktop widget instead of a window: below the windows, on every workspace,\n"
           "                      outside the task bar; Escape gives the keyboard back\n"
           "  --list-outputs      one line per screen: NAME WIDTHxHEIGHT+X+Y scale N\n"
           "options of show --desktop:\n"
           "  --anchor A          top-left, top, top-right, left, center, right, bottom-left, bottom or\n"
           "                      bottom-right: where on the screen the widget sits (top-right)\n"
           "  --margin PX         layout pixels from the anchored edges (16)\n"
           "  --layer L           background, bottom, top or overlay (bottom)\n"
           "  --exclusive         reserve the widget's strip of the screen, as a panel does\n"
           "  --output NAME|all   the screen to show on (the desktop's choice); all: one widget on each screen\n"
           "  --transparent       what no band paints is see-through (render, run: an RGBA PNG)\n"
           "options of render and run for panels (e-paper, small screens); -o OUT.pbm or OUT.pgm writes\n"
           "netpbm pictures, any other name a PNG (of 1, 2 or 4-bit grey with --colors):\n"
           "  --colors 2|4|16     grey levels: black and white, 4 or 16 greys (the screen's colours; .pbm: 2)\n"
           "  --dither D          none (a threshold that keeps text and lines), ordered or diffusion (for\n"
           "                      pictures) (none)\n"
           "  --rotate R          0, 90, 180 or 270 degrees clockwise, as the panel is mounted (0)\n"
           "options of run for panels:\n"
           "  --damage-log FILE   one JSON line per frame: frame, time, picture, full, rects [{x,y,w,h}]\n"
           "  --frame-command CMD run CMD PICTURE full|partial X,Y,W,H... for each frame, one at a time;\n"
           "                      frames made while it runs are merged into the next\n"
           "  --align N           rectangle edges on multiples of N panel pixels, 1 to 256 (1)\n"
           "  --full-every N      every Nth frame a full refresh, 0 to 100000; 0: only new pictures (0)\n"
           "  --full-above P      a full refresh when more than P percent of the panel changed, 0 to 100 (100)\n"
           "  --min-interval S    seconds between two frames at least, 0 to 86400; changes meanwhile merged (0)\n"
           "check takes --select N, --tasks PATH and --scale N as well.\n"
           "options of status (and --tasks PATH, --now and --quiet):\n"
           "  --format F          json (one object), waybar (Waybar's custom module) or text (json)\n"
           "  --text TEMPLATE     waybar, text: the line, {NAME} a field's value ({{ }}: braces);\n"
           "                      the first field's value when none is given\n"
           "  --percentage NAME   waybar: the percentage is this field's number, 0 to 100\n"
           "  --follow            a line at once and one more at each change, until the reader goes\n";
}

namespace {

// The reason as one line whatever the words it quotes hold: a control
// character of a word (a newline pasted into an argument) is shown escaped.
std::string OneLine(const std::string& text) {
    std::string line;
    // The bytes are read as unsigned: as a signed char, a byte of a UTF-8 letter would be
    // negative, fall below 0x20 and be escaped. As it is, such letters pass unchanged.
    for (unsigned char c : text) {
        if (c == '\n') line += "\\n";
        else if (c == '\t') line += "\\t";
        else if (c < 0x20 || c == 0x7F) {
            // An escape is a backslash, an x and two hex digits, with the terminator 5 characters:
            // byte 0x1B becomes \x1B.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            line += escaped;
        } else line += char(c);
    }
    return line;
}

// Commands without options of their own return early; render, run, show, check and status share
// the loop below. Each false return leaves a message in *error, which may still hold control
// characters quoted from the arguments.
bool ParseWords(int argc, char** argv, Options* o, std::string* error) {
    if (argc < 2) {
        *error = "no command given";
        return false;
    }
    const std::string command = argv[1];
    if (command == "register" || command == "unregister") {
        o->command = command == "register" ? Command::kRegister : Command::kUnregister;
        // The words are taken as they stand, so one that starts with a dash is a module too. With
        // no words the list stays empty.
        for (int i = 2; i < argc; ++i) o->modules.push_back(argv[i]);
        return true;
    }
    if (command == "scheme") {
        o->command = Command::kScheme;
        if (argc != 3) {
            *error = "scheme: expected one scheme file, or --none";
            return false;
        }
        // Passed on unread: "--none" is stored like a file's name and is not told apart here.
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
    // This list guards the choice below, whose last branch takes whatever is left as status. A new
    // command must be added to both.
    if (command != "render" && command != "run" && command != "show" && command != "check" && command != "status") {
        *error = "unknown command '" + command + "'";
        return false;
    }
    o->command = command == "render" ? Command::kRender
                 : command == "run"  ? Command::kRun
                 : command == "show" ? Command::kShow
                 : command == "check" ? Command::kCheck
                                      : Command::kStatus;
    const bool show = o->command == Command::kShow;
    const bool status = o->command == Command::kStatus;
    // An option given of those that only the desktop widget takes, and one
    // of those that only the window takes, to name in an error.
    std::string placementOption, windowOption;
    for (int i = 2; i < argc; ++i) {
        // Remembers where the option starts, because fetching a value moves i on; the two together
        // mark its words for widgetArguments.
        const int first = i;
        std::string arg = argv[i];
        // "--name=value" is "--name value" in one word.
        std::string attached;
        bool hasAttached = false;
        if (arg.compare(0, 2, "--") == 0) {
            // The cut is at the first '=', so a value may hold more of them: "--text=a=b" gives
            // "--text" and "a=b". Words without the two dashes, such as a layout's path, are not
            // cut.
            if (const size_t eq = arg.find('='); eq != std::string::npos) {
                attached = arg.substr(eq + 1);
                arg.resize(eq);
                hasAttached = true;
            }
        }
        // A separate value is the next word whatever it starts with, which is what lets "-o -" and
        // "--position -1280,0" work. An attached value points into `attached`, which ends with
        // this turn of the loop, so a value that is kept must be copied.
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
        bool panelOption = false;
        // Tried first and for each of the five commands; whether the command may have such options
        // is judged later, when the output is known as well.
        if (!ParsePanelOption(arg, value, &o->panel, error, &panelOption)) return false;
        if (panelOption) continue;
        // Must stand before the general --output branch, since for show the word names a screen
        // and not a file. A plain -o still goes to that branch and is refused after the loop.
        if (show && arg == "--output") {
            if (!value(&v)) return false;
            if (!*v) return *error = "--output: expected a screen's name (show --list-outputs) or all", false;
            o->screen = v;
            placementOption = arg;
            continue;  // each screen's widget is given its own
        }
        // Must come before the general branches, which would accept these options and store them
        // without effect for status.
        if (status && IsPictureOption(arg)) {
            return *error = "status: takes no " + arg + ": it prints the bands' fields, not a picture", false;
        } else if (status && arg == "--format") {
            if (!value(&v) || !ParseKeyword(arg, v, kStatusFormats, &o->status.format, error)) return false;
        } else if (status && (arg == "--text" || arg == "--percentage")) {
            if (!value(&v)) return false;
            // An empty text or percentage means "not given" in the tests after the loop, so an
            // empty value cannot be accepted here.
            if (!*v) return *error = arg + ": expected " + (arg == "--text" ? "a template" : "a field's name"), false;
            std::string why;
            if (arg == "--text" && !CheckTemplate(v, &why)) return *error = "--text: " + why, false;
            (arg == "--text" ? o->status.text : o->status.percentage) = v;
        } else if (status && arg == "--follow") {
            if (hasAttached) return *error = arg + " takes no value", false;
            o->follow = true;
        } else if (arg == "-o" || arg == "--output") {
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
            // Parsed into a local first, so that o->now is set only by a valid time.
            if (!ParseNow(v, &st))
                return *error = "--now: expected YYYY-MM-DDTHH:MM[:SS], got '" + std::string(v) + "'", false;
            o->now = st;
        } else if (arg == "--tasks") {
            if (!value(&v)) return false;
            // Stores, calendars and mail add up when repeated. For an option with a single value
            // the last one given wins.
            o->tasks.push_back(v);
        } else if (arg == "--calendars") {
            if (!value(&v)) return false;
            o->calendars.push_back(v);
        } else if (arg == "--mail") {
            if (!value(&v)) return false;
            o->mail.push_back(v);
        } else if (arg == "--draw-log") {
            if (!value(&v)) return false;
            o->drawLog = v;
        } else if (arg == "--scale") {
            if (!value(&v)) return false;
            if (!ParseInt(v, 1, 4, &o->scale))
                return *error = "--scale: expected 1, 2, 3 or 4, got '" + std::string(v) + "'", false;
            // Kept apart from the number, so that an explicit --scale 1 can be told from no
            // --scale at all.
            o->scaleGiven = true;
        } else if (arg == "--interval") {
            if (!value(&v)) return false;
            if (!ParseInt(v, kMinIntervalMs, kMaxIntervalMs, &o->intervalMs))
                return *error = "--interval: expected milliseconds from " + std::to_string(kMinIntervalMs) + " to " +
                                std::to_string(kMaxIntervalMs) + ", got '" + std::string(v) + "'",
                       false;
        } else if (arg == "--quiet") {
            if (hasAttached) return *error = arg + " takes no value", false;
            o->quiet = true;
        } else if (arg == "--transparent" && o->command != Command::kCheck) {
            if (hasAttached) return *error = arg + " takes no value", false;
            o->transparent = true;
        } else if (show && arg == "--position") {
            if (!value(&v)) return false;
            if (!ParsePosition(v, &o->position)) return *error = "--position: expected X,Y in pixels, got '" + std::string(v) + "'", false;
            // Only the name is noted, because --desktop may still follow; CheckShowOptions decides
            // once the words are read.
            windowOption = arg;
        } else if (show && (arg == "--borderless" || arg == "--on-top" || arg == "--fullscreen")) {
            if (hasAttached) return *error = arg + " takes no value", false;
            bool& flag = arg == "--borderless" ? o->borderless : arg == "--on-top" ? o->onTop : o->fullscreen;
            flag = true;
            windowOption = arg;
        } else if (show && (arg == "--desktop" || arg == "--exclusive" || arg == "--list-outputs")) {
            if (hasAttached) return *error = arg + " takes no value", false;
            bool& flag = arg == "--desktop" ? o->desktop : arg == "--exclusive" ? o->exclusive : o->listOutputs;
            flag = true;
            // Of these three only --exclusive depends on --desktop, so only it is noted as a
            // placement option.
            if (arg == "--exclusive") placementOption = arg;
        } else if (show && arg == "--anchor") {
            if (!value(&v) || !ParseKeyword(arg, v, kAnchors, &o->anchor, error)) return false;
            placementOption = arg;
        } else if (show && arg == "--layer") {
            if (!value(&v) || !ParseKeyword(arg, v, kLayers, &o->layer, error)) return false;
            placementOption = arg;
        } else if (show && arg == "--margin") {
            if (!value(&v)) return false;
            if (!ParseInt(v, 0, 4096, &o->margin))
                return *error = "--margin: expected pixels from 0 to 4096, got '" + std::string(v) + "'", false;
            placementOption = arg;
        } else if (!arg.empty() && arg[0] == '-') {
            *error = "unknown option '" + arg + "'";
            return false;
        } else if (o->layout.empty()) {
            o->layout = arg;
        } else {
            *error = "unexpected argument '" + arg + "'";
            return false;
        }
        // Copies the option's words as typed, from first to i inclusive. "show --desktop --margin
        // 8 --output all" keeps --desktop, --margin and 8; the screen's option left the loop by
        // continue before this line. An option that takes a value must have fetched it by now, or
        // the value would be missing here.
        if (show) o->widgetArguments.insert(o->widgetArguments.end(), argv + first, argv + i + 1);
    }
    if (show && !CheckShowOptions(*o, placementOption, windowOption, error)) return false;
    if (o->transparent && o->depth != 32)
        return *error = "--transparent: only at --depth 32: 5-6-5 pixels have no alpha", false;
    // Filled in only after the loop, where an empty layout still had to mean that no word had
    // named one.
    if (o->layout.empty()) o->layout = DefaultLayoutPath();
    // show's frames go to its window; a file would be a second place to look.
    if (show && !o->output.empty()) return *error = "show: draws in a window, it takes no -o", false;
    // status prints fields and makes no picture, so it returns before an output is demanded.
    if (status) {
        if (!o->status.percentage.empty() && o->status.format != StatusFormat::kWaybar)
            return *error = "--percentage: only with --format waybar", false;
        // JSON is the format in which a template has no place; waybar and text both take one.
        if (!o->status.text.empty() && o->status.format == StatusFormat::kJson)
            return *error = "--text: not with --format json, which gives every field", false;
        return true;
    }
    // check only reports and show draws in its window, which leaves render and run to need an
    // output. For them the name is not empty from here on, and CheckPanelOptions compares it on
    // that footing.
    if (!show && o->command != Command::kCheck && o->output.empty())
        return *error = command + ": no output given (-o OUT.png)", false;
    // Both written whole, the one written last would leave nothing of the other.
    if (!o->output.empty() && !o->drawLog.empty() && hs::OutputsCollide(o->output, o->drawLog))
        return *error = "-o " + o->output + " and --draw-log " + o->drawLog +
                        " are the same file: the drawing log would take the picture's place",
               false;
    return CheckPanelOptions(o, error);
}

}  // namespace

// The escaping is done once here, so the messages inside can quote arguments as they are and a
// caller still prints a single line. On success *error is not touched by this function.
bool ParseCommandLine(int argc, char** argv, Options* options, std::string* error) {
    if (ParseWords(argc, argv, options, error)) return true;
    *error = OneLine(*error);
    return false;
}


}  // namespace homescreen
