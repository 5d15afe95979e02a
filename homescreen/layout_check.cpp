#include "homescreen/layout_check.h"

#include <strings.h>
#include <sys/stat.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "homescreen/layout.h"
#include "homescreen/options.h"
#include "homescreen/registration.h"
#include "platform/base/bounded_reader.h"
#include "platform/base/wide_string.h"
#include "platform/com/automation.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi_host.h"
#include "platform/kernel/files.h"
#include "platform/picture/picture_readers.h"
#include "platform/registry/registry.h"
#include "template/icon_theme.h"

namespace homescreen {
namespace {

using pugi::xml_attribute;
using pugi::xml_node;

constexpr char kTasksClass[] = "{5A1C7E30-2B4D-4F6A-9C81-3E0D7B26A945}";
constexpr char kClockClass[] = "{C3F09B14-6E52-4D87-A2B6-7019E4D5C8F2}";

// The layout's own limit (the load refuses larger files) and the largest
// band the host stacks.
constexpr size_t kMaxLayoutBytes = 64u * 1024 * 1024;
constexpr long kMaxBandHeight = 4096;
// The clock band's height and the tasks band's when the layout gives none.
constexpr long kClockDefaultHeight = 64;
// How deep the tasks band reads its template.
constexpr int kMaxTemplateDepth = 200;
constexpr int kSmallIconSize = 16;
constexpr int kLargeIconSize = 32;

enum class Band { kTasks, kClock, kOther };

const char* BandName(Band band) { return band == Band::kTasks ? "the tasks band" : "the clock band"; }

// ---- Names ---------------------------------------------------------------

using NameList = std::vector<std::string>;

const NameList kItemAttributes = {"fgcolor", "bgcolor", "bgtext", "font-face", "font-size", "font-weight",
                                  "font-style", "padding-left", "padding-right", "padding-top", "padding-bottom",
                                  "x", "y", "w", "h", "halign", "valign", "lang"};
const NameList kBandAttributes = {"bgcolor", "bgimage", "halign", "valign", "l-border-width", "t-border-width",
                                  "r-border-width", "b-border-width", "l-border-color", "t-border-color",
                                  "r-border-color", "b-border-color"};
const NameList kIconAttributes = {"filename", "icon-file", "iconsize", "icon-size", "iconindex", "icon-index", "name"};
const NameList kTimeFieldAttributes = {"format", "timebase", "offset", "size"};
// The counters the tasks band fills, and the other field names of the system,
// which it shows as 99.
const NameList kCounters = {"pendingTasks", "completedTasks", "overdueTasks",
                            "todaysTasks", "tomorrowsTasks", "yesterdaysTasks"};
const NameList kOtherFields = {"timeString", "unreadEmail", "unreadVMail", "unreadSMS", "carrier",
                               "profile", "calTime", "calSubject", "calLocation", "calConflict",
                               "alldaySubject", "progress", "dateString", "clock"};
const NameList kTimeFields = {"timeString", "dateString", "clock"};
const NameList kGenericFamilies = {"sans-serif", "sans", "serif", "monospace", "mono"};

NameList Join(std::initializer_list<const NameList*> lists, NameList extra = {}) {
    NameList all;
    for (const NameList* l : lists) all.insert(all.end(), l->begin(), l->end());
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
}

bool Contains(const NameList& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

bool EqualNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

bool ContainsNoCase(const NameList& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& n) { return EqualNoCase(n, name); });
}

size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// " (did you mean NAME?)" for the nearest known name, when one is near
// enough to be a slip rather than another word.
std::string Suggestion(const std::string& name, const NameList& known) {
    // Numbers are not misspelt words.
    if (!name.empty() && name.find_first_not_of("-0123456789") == std::string::npos) return {};
    const std::string* best = nullptr;
    size_t bestDistance = 0;
    for (const std::string& k : known) {
        const size_t d = EditDistance(name, k);
        if (!best || d < bestDistance) best = &k, bestDistance = d;
    }
    if (!best || bestDistance > std::max<size_t>(2, best->size() / 3)) return {};
    return " (did you mean '" + *best + "'?)";
}

// ---- Values --------------------------------------------------------------

// The attribute's text as the plug-ins' readers convert it to a number (the
// automation conversion: blanks around, a decimal number, rounded).
bool ConvertsToNumber(const std::string& text, long* value) {
    const std::u16string wide = hs::ToUtf16(text);
    hs::OwnedVariant v(hs::BstrPtr(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()))));
    const bool ok = SUCCEEDED(VariantChangeType(v.Get(), v.Get(), 0, VT_I4)) && v->vt == VT_I4;
    if (ok) *value = v->lVal;
    return ok;
}

bool IsWholeNumber(const std::string& text) {
    size_t i = text[0] == '-' ? 1 : 0;
    if (i >= text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsHexColour(const std::string& text) {
    COLORREF ignored = 0;
    return ParseHexColor(text, &ignored);
}

// What each band makes of a '#' text that is not six digits: the tasks band
// counts every missing or foreign digit as 0, the clock reads two-digit pairs
// and stops a pair at the first foreign character.
std::string TasksHexReading(const std::string& text) {
    std::string out = "#";
    for (size_t i = 1; i <= 6; ++i) {
        const int d = i < text.size() ? HexDigit(text[i]) : 0;
        out += "0123456789ABCDEF"[d < 0 ? 0 : d];
    }
    return out;
}

std::string ClockHexReading(const std::string& text) {
    char out[8];
    unsigned pairs[3] = {};
    for (size_t p = 0; p < 3; ++p) {
        for (size_t i = 1 + 2 * p; i < 3 + 2 * p && i < text.size(); ++i) {
            const int d = HexDigit(text[i]);
            if (d < 0) break;
            pairs[p] = pairs[p] * 16 + static_cast<unsigned>(d);
        }
    }
    std::snprintf(out, sizeof out, "#%02X%02X%02X", pairs[0], pairs[1], pairs[2]);
    return out;
}

// ---- Files ---------------------------------------------------------------

bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// At most `limit` bytes from the start of a regular file, grown as they
// come; empty for anything else (a FIFO would hold the check for good).
std::string ReadHead(const std::string& path, size_t limit) {
    std::string bytes, why;
    std::FILE* in = hs::OpenRegularStream(path, &why);
    if (!in) return bytes;
    char chunk[65536];
    while (bytes.size() < limit) {
        const size_t n = std::fread(chunk, 1, std::min(sizeof chunk, limit - bytes.size()), in);
        if (n == 0) break;
        bytes.append(chunk, n);
    }
    std::fclose(in);
    return bytes;
}

struct PictureInfo {
    std::string type;  // "GIF", "PNG", "JPEG", "BMP", "ICO", or empty when not a picture we know
    long width = 0, height = 0;  // 0 when not known
};

// The picture's type and size from its first bytes.
PictureInfo SniffPicture(const std::string& path) {
    const std::string head = ReadHead(path, 32);
    hs::BoundedReader r(reinterpret_cast<const uint8_t*>(head.data()), head.size());
    PictureInfo info;
    uint16_t w16 = 0, h16 = 0;
    uint32_t w32 = 0, h32 = 0;
    if (head.compare(0, 4, "GIF8") == 0) {
        info.type = "GIF";
        if (r.Seek(6) && r.U16(w16) && r.U16(h16)) info.width = w16, info.height = h16;
    } else if (head.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        info.type = "PNG";
        if (head.size() >= 24) {
            auto be = [&](size_t at) {
                return (static_cast<long>(static_cast<uint8_t>(head[at])) << 24) |
                       (static_cast<long>(static_cast<uint8_t>(head[at + 1])) << 16) |
                       (static_cast<long>(static_cast<uint8_t>(head[at + 2])) << 8) |
                       static_cast<long>(static_cast<uint8_t>(head[at + 3]));
            };
            info.width = be(16), info.height = be(20);
        }
    } else if (head.compare(0, 2, "\xFF\xD8") == 0) {
        info.type = "JPEG";
    } else if (head.compare(0, 2, "BM") == 0) {
        info.type = "BMP";
        if (r.Seek(18) && r.U32(w32) && r.U32(h32)) {
            info.width = static_cast<int32_t>(w32);
            const int32_t h = static_cast<int32_t>(h32);
            info.height = h < 0 ? -static_cast<long>(h) : h;
        }
    } else if (head.compare(0, 4, std::string("\0\0\1\0", 4)) == 0) {
        info.type = "ICO";
    }
    return info;
}

// The tasks band takes a picture by its file name's ending only, as the
// table of picture kinds has them.
bool TasksReadsType(const std::string& name) {
    return hs::PictureKindFromFileName(hs::ToUtf16(name).c_str()) != hs::PictureKind::kNone;
}

// The names of the `color` elements of a scheme file's `scheme` element.
// A scheme file that is no regular file is named on its own line, as the
// plug-ins name it (once), and is not read.
NameList SchemeFileNames(const std::string& path, bool* readable, bool* hasScheme) {
    NameList names;
    std::FILE* in = hs::OpenContentStream(path);
    if (!in) {
        *readable = *hasScheme = errno == EINVAL;
        return names;
    }
    std::string text;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0 && text.size() < kMaxLayoutBytes;)
        text.append(chunk, n);
    std::fclose(in);
    pugi::xml_document doc;
    *readable = doc.load_buffer(text.data(), text.size());
    *hasScheme = false;
    if (!*readable) return names;
    xml_node scheme = doc.document_element().child("scheme");
    *hasScheme = static_cast<bool>(scheme);
    for (xml_node c : scheme.children("color")) names.push_back(c.attribute("name").value());
    return names;
}

// The colour scheme file the registry names (the `scheme` command), or empty.
std::string RegisteredSchemeFile() {
    hs::RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Home", 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return {};
    WCHAR buffer[260] = {};
    DWORD bytes = sizeof buffer - sizeof(WCHAR), type = 0;
    if (RegQueryValueExW(key.Get(), u"ColorScheme", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return hs::HostPath(buffer);
}

// ---- The checker ---------------------------------------------------------

class Checker {
public:
    Checker(std::string text, int select, std::vector<LayoutFinding>* out)
        : m_original(std::move(text)), m_select(select), m_out(out) {}

    bool Run(std::string* error);

private:
    struct BandContext {
        Band band = Band::kOther;
        long height = 0;
        bool last = false;
        long defaultPaddingTop = 0;
    };

    // Where a pointer into the parsed buffer lies in the original text; the
    // line and column are counted once for all findings, at the end.
    void AddAt(const char* where, std::string text) {
        const char* base = m_buffer.data();
        size_t offset = 0;
        if (where && where >= base && where < base + m_buffer.size()) offset = static_cast<size_t>(where - base);
        m_found.push_back({offset, std::move(text)});
    }
    void Add(xml_node n, std::string text) {
        const char* p = n.type() == pugi::node_element ? n.name() - 1 : n.value();
        AddAt(p, std::move(text));
    }
    void Add(xml_attribute a, std::string text) { AddAt(a.name(), std::move(text)); }

    std::string Quoted(xml_attribute a) const { return std::string(a.name()) + "='" + a.value() + "'"; }

    void CheckAttributes(xml_node e, const NameList& known, Band band, const std::string& where);
    void CheckValue(xml_attribute a, Band band);
    void CheckColour(xml_attribute a, Band band, bool transparentAllowed);
    bool CheckNumber(xml_attribute a, Band band, long lo, long hi, long* value);
    void CheckKeyword(xml_attribute a, const NameList& keywords, const std::string& otherwise);
    void CheckFont(xml_attribute a);
    bool CheckTasksPicture(xml_attribute a, PictureInfo* info);  // false when nothing is drawn

    void CheckRoot(xml_node root);
    void CheckScheme(xml_node scheme);
    void CheckDefault(xml_node def);
    void CheckTasksBand(xml_node plugin, const BandContext& ctx, int number);
    void CheckTasksContent(xml_node parent, bool inRow, const BandContext& ctx, long rowTop, int depth);
    void CheckIcon(xml_node icon, const BandContext& ctx, long top);
    void CheckRowTexts(xml_node parent);
    void CheckClockBand(xml_node plugin, const BandContext& ctx, int number);
    void CheckUnknownElement(xml_node e, const NameList& known, const std::string& where, const std::string& what);

    std::string m_original;
    std::vector<char> m_buffer;
    int m_select;
    std::vector<LayoutFinding>* m_out;
    std::vector<std::pair<size_t, std::string>> m_found;  // offset in the text, what is wrong
    xml_node m_default;
    NameList m_layoutColours;  // the layout's scheme
    NameList m_tasksColours;   // what the tasks band's names are looked up in
    NameList m_clockColours;   // what the clock's are
    std::string m_schemeFile;  // the registry's scheme file, when one is named and reads
    // Why the tasks band finds no scheme element and so does not start, or empty.
    std::string m_tasksSchemeMissing;
    std::map<std::string, NameList> m_fonts;
};

void Checker::CheckUnknownElement(xml_node e, const NameList& known, const std::string& where,
                                  const std::string& what) {
    Add(e, "unknown element <" + std::string(e.name()) + "> in " + where + Suggestion(e.name(), known) + ": " + what);
}

void Checker::CheckAttributes(xml_node e, const NameList& known, Band band, const std::string& where) {
    for (xml_attribute a : e.attributes()) {
        const std::string name = a.name();
        if (!Contains(known, name)) {
            Add(a, "unknown attribute '" + name + "' on <" + e.name() + ">" + (where.empty() ? "" : " ") + where +
                       Suggestion(name, known) +
                       ": it is not read");
            continue;
        }
        CheckValue(a, band);
    }
}

void Checker::CheckColour(xml_attribute a, Band band, bool transparentAllowed) {
    const std::string text = a.value();
    if (text == "transparent" && transparentAllowed) return;
    if (IsHexColour(text)) return;
    const std::string intro = Quoted(a) + ": ";
    if (!text.empty() && text[0] == '#') {
        const std::string reading = band == Band::kClock ? ClockHexReading(text) : TasksHexReading(text);
        Add(a, intro + "a colour is #RRGGBB with six hexadecimal digits; " + BandName(band) + " reads it as " +
                   reading);
        return;
    }
    if (band == Band::kTasks) {
        if (text.compare(0, 5, "COLOR") != 0) {
            const std::string why = text == "transparent" ? "'transparent' is only for bgcolor and bgtext; "
                                                          : "not #RRGGBB and not a scheme name (those begin with COLOR); ";
            Add(a, intro + why + "the tasks band paints it black");
        } else if (!Contains(m_tasksColours, text)) {
            const std::string source = m_schemeFile.empty() ? "the layout's scheme" : "the colour scheme file " + m_schemeFile;
            Add(a, intro + "no colour of that name in " + source + Suggestion(text, m_tasksColours) +
                       "; the tasks band paints it black");
        }
        return;
    }
    if (m_schemeFile.empty()) {
        Add(a, intro + "the clock band looks colour names up only in the colour scheme file named in the registry "
                       "(homescreen scheme FILE), and none is named; it paints the system's fallback colour "
                       "(write #RRGGBB here)");
    } else if (!Contains(m_clockColours, text)) {
        Add(a, intro + "no colour of that name in the colour scheme file " + m_schemeFile +
                   Suggestion(text, m_clockColours) + "; the clock band paints the system's fallback colour");
    }
}

bool Checker::CheckNumber(xml_attribute a, Band band, long lo, long hi, long* value) {
    const std::string text = a.value();
    long v = 0;
    if (!ConvertsToNumber(text, &v)) {
        std::string instead = band == Band::kClock ? "the clock band ignores it and keeps its default"
                                                   : "the tasks band reads 0";
        if (band == Band::kTasks && std::string(a.name()) == "height") instead += ", and a band of height 0 does not show";
        Add(a, Quoted(a) + ": not a number (pixels and sizes are written without a unit); " + instead);
        return false;
    }
    if (!IsWholeNumber(text)) {
        Add(a, Quoted(a) + ": not a whole number; read as " + std::to_string(v));
    } else if (v < lo || v > hi) {
        Add(a, Quoted(a) + ": out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
    }
    if (value) *value = v;
    return true;
}

void Checker::CheckKeyword(xml_attribute a, const NameList& keywords, const std::string& otherwise) {
    if (Contains(keywords, a.value())) return;
    Add(a, Quoted(a) + ": not one of " + [&] {
        std::string all;
        for (const std::string& k : keywords) all += (all.empty() ? "" : ", ") + k;
        return all;
    }() + Suggestion(a.value(), keywords) + "; " + otherwise);
}

void Checker::CheckFont(xml_attribute a) {
    const std::string face = a.value();
    if (face.empty() || ContainsNoCase(kGenericFamilies, face)) return;
    auto found = m_fonts.find(face);
    if (found == m_fonts.end()) found = m_fonts.emplace(face, hs::MatchedFontFamilies(face)).first;
    if (ContainsNoCase(found->second, face)) return;
    auto& fallback = m_fonts["sans-serif"];
    if (fallback.empty()) fallback = hs::MatchedFontFamilies("sans-serif");
    Add(a, Quoted(a) + ": no installed font of that family; fontconfig substitutes '" +
               (fallback.empty() ? std::string("none") : fallback.front()) + "'");
}

// The tasks band's picture names: absolute, or in the Home folder of the
// application-data folder.
bool Checker::CheckTasksPicture(xml_attribute a, PictureInfo* info) {
    const std::string name = a.value();
    std::string path = name;
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty() || path[0] != '/') path = hs::AppDataFolder() + "/Home/" + path;
    if (!TasksReadsType(name)) {
        Add(a, Quoted(a) + ": the tasks band reads pictures by their ending: .gif, .ico, .jpg, .png, .bmp, "
                           ".exe, .dll or .lnk; nothing is drawn");
        return false;
    }
    if (!IsFile(path)) {
        Add(a, Quoted(a) + ": no such picture (looked for " + path + "); nothing is drawn");
        return false;
    }
    if (info) *info = SniffPicture(path);
    return true;
}

void Checker::CheckValue(xml_attribute a, Band band) {
    const std::string name = a.name();
    const std::string text = a.value();
    if (name == "fgcolor" || name.find("border-color") != std::string::npos || name == "fill-color" ||
        name == "outline-color" || name == "transparentColour") {
        CheckColour(a, band, false);
    } else if (name == "bgcolor" || name == "bgtext") {
        CheckColour(a, band, true);
    } else if (name.compare(0, 8, "padding-") == 0 || name.find("border-width") != std::string::npos || name == "w" ||
               name == "h" || name == "radius" || name == "lengthscale" || name == "widthscale" || name == "height") {
        CheckNumber(a, band, 0, kMaxBandHeight, nullptr);
    } else if (name == "x" || name == "y" || name == "image_x" || name == "image_y" || name == "offset" ||
               name == "iconindex" || name == "icon-index" || name == "size") {
        CheckNumber(a, band, -kMaxBandHeight, 100000, nullptr);
    } else if (name == "font-size") {
        CheckNumber(a, band, 1, 1000, nullptr);
    } else if (name == "font-weight") {
        long v = 0;
        if (text != "bold" && text != "normal" && !(IsWholeNumber(text) && ConvertsToNumber(text, &v)))
            Add(a, Quoted(a) + ": not bold, normal or a weight (100 to 900)" + Suggestion(text, {"bold", "normal"}) +
                       "; the text is drawn normal");
    } else if (name == "font-style") {
        CheckKeyword(a, {"italics", "normal"}, "the text is drawn upright");
    } else if (name == "font-face") {
        CheckFont(a);
    } else if (name == "halign") {
        CheckKeyword(a, {"left", "center", "right"}, "aligned left");
    } else if (name == "valign") {
        CheckKeyword(a, {"top", "center", "bottom"}, "aligned at the top");
    } else if (name == "bgimage") {
        CheckTasksPicture(a, nullptr);
    }
}

void Checker::CheckScheme(xml_node scheme) {
    int count = 0;
    for (xml_node c : scheme.children()) {
        if (c.type() != pugi::node_element) continue;
        if (std::string(c.name()) != "color") {
            CheckUnknownElement(c, {"color"}, "<scheme>", "it is not read");
            continue;
        }
        if (++count > 50) Add(c, "more than 50 colours in the scheme: this one and those after it are not read");
        for (xml_attribute a : c.attributes()) {
            const std::string name = a.name();
            if (name == "value") {
                CheckColour(a, Band::kTasks, false);
            } else if (name != "name") {
                Add(a, "unknown attribute '" + name + "' on <color>" + Suggestion(name, {"name", "value"}) +
                           ": it is not read");
            }
        }
        m_layoutColours.push_back(c.attribute("name").value());
        if (m_schemeFile.empty()) m_tasksColours = m_layoutColours;
    }
}

void Checker::CheckDefault(xml_node def) {
    const NameList known = Join({&kItemAttributes, &kBandAttributes});
    CheckAttributes(def, known, Band::kTasks, "in <default>");
    bool first = true;
    for (xml_node c : def.children()) {
        if (c.type() != pugi::node_element) continue;
        if (std::string(c.name()) != "format") {
            CheckUnknownElement(c, {"format"}, "<default>", "it is not read");
            continue;
        }
        const bool selected = std::string(c.attribute("state").value()) == "selected";
        if (!first || !selected)
            Add(c, "only the first <format> of <default>, and only with state=\"selected\", is read: this one is not");
        CheckAttributes(c, Join({&kItemAttributes, &kBandAttributes}, {"state"}), Band::kTasks, "in <default>");
        first = false;
    }
}

void Checker::CheckRowTexts(xml_node parent) {
    const std::string w = parent.attribute("w").value();
    const bool paddedSides = parent.attribute("padding-left") || parent.attribute("padding-right");
    xml_node previous;
    for (xml_node c = parent.first_child(); c; previous = c, c = c.next_sibling()) {
        if (c.type() != pugi::node_pcdata) continue;
        const std::string text = c.value();
        const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
        if (blank) {
            // A line break between items reads as layout, not as a space.
            if (previous && c.next_sibling() && text.find('\n') == std::string::npos)
                Add(c, "the blank between <" + std::string(previous.name()) + "> and <" + c.next_sibling().name() +
                           "> is dropped, so the items touch: put the blank inside a neighbouring text, or use "
                           "padding-left or padding-right");
            continue;
        }
        if (!w.empty())
            Add(c, "literal text inside <" + std::string(parent.name()) + " w=\"" + w +
                       "\"> takes that w as its own width and is cut to it: put the text in a <text> group");
        else if (paddedSides)
            Add(c, "literal text inside <" + std::string(parent.name()) +
                       "> takes its padding-left and padding-right as its own: the space comes twice; put the text in "
                       "a <text> group");
    }
}

void Checker::CheckIcon(xml_node icon, const BandContext& ctx, long top) {
    CheckAttributes(icon, Join({&kItemAttributes, &kIconAttributes}), Band::kTasks, "");
    xml_attribute file = icon.attribute("filename");
    if (!file) file = icon.attribute("icon-file");
    xml_attribute themed = icon.attribute("name");
    if (file && !*file.value()) file = xml_attribute();
    if (!file && (!themed || !*themed.value())) {
        Add(icon, "<" + std::string(icon.name()) + "> without filename or name: nothing is drawn");
        return;
    }
    xml_attribute sizeAttr = icon.attribute("iconsize");
    if (!sizeAttr) sizeAttr = icon.attribute("icon-size");
    long size = kSmallIconSize;
    if (sizeAttr) {
        const std::string s = sizeAttr.value();
        if (s == "large") size = kLargeIconSize;
        else if (s == "small") size = kSmallIconSize;
        else if (IsWholeNumber(s)) size = std::atol(s.c_str());
        else Add(sizeAttr, Quoted(sizeAttr) + ": not small, large or pixels" + Suggestion(s, {"small", "large"}) +
                               "; the icon is 16 pixels");
    }
    long height = size;
    PictureInfo info;
    if (!file) {
        // As the tasks band looks it up; what it finds is shown at the size asked.
        const IconThemeLookup found = FindThemeIcon(themed.value(), static_cast<int>(size));
        if (found.path.empty()) {
            Add(themed, Quoted(themed) + ": no PNG icon of that name in the icon themes" +
                            (found.passedOver.empty() ? std::string()
                                                      : " (only " + found.passedOver.front() + ", which is not read)") +
                            "; nothing is drawn");
            return;
        }
        // Scaled down to fit the size asked, never up.
        const PictureInfo picture = SniffPicture(found.path);
        const long side = std::max(picture.width, picture.height);
        if (picture.height > 0) height = side > size ? picture.height * size / side : picture.height;
    } else if (!CheckTasksPicture(file, &info)) {
        return;
    }
    if (!info.type.empty() && info.type != "ICO" && info.height > 0) {
        height = info.height;
        if (sizeAttr && (info.width != size || info.height != size))
            Add(sizeAttr, Quoted(sizeAttr) + ": " + file.value() + " is a " + std::to_string(info.width) + "x" +
                              std::to_string(info.height) + " " + info.type +
                              " picture, drawn at its own size; only icon files and programs have icons of each size");
    }
    long padTop = 0;
    if (xml_attribute p = icon.attribute("padding-top")) ConvertsToNumber(p.value(), &padTop);
    const long bottom = top + padTop + height;
    if (bottom > ctx.height && ctx.height > 0)
        Add(icon, (file ? file.value() : themed.value()) + std::string(" reaches ") + std::to_string(bottom - ctx.height) +
                      " pixels below the band's height of " + std::to_string(ctx.height) +
                      (ctx.last ? ": it is cut at the screen's bottom" : ": it is drawn into the next band"));
}

void Checker::CheckTasksContent(xml_node parent, bool inRow, const BandContext& ctx, long rowTop, int depth) {
    // The tasks band stops reading at the same depth, which also keeps this
    // walk off the end of the stack.
    if (depth >= kMaxTemplateDepth) {
        if (parent.first_child())
            Add(parent, "nested " + std::to_string(kMaxTemplateDepth) +
                            " elements deep: the tasks band reads nothing inside this one");
        return;
    }
    const NameList rowElements = Join({&kCounters, &kOtherFields}, {"text", "icon", "image"});
    for (xml_node c : parent.children()) {
        if (c.type() != pugi::node_element) continue;
        const std::string name = c.name();
        if (name == "label") {
            CheckAttributes(c, kItemAttributes, Band::kTasks, "");
            long y = 0, padTop = 0;
            if (xml_attribute a = c.attribute("y")) ConvertsToNumber(a.value(), &y);
            if (xml_attribute a = c.attribute("padding-top")) ConvertsToNumber(a.value(), &padTop);
            CheckRowTexts(c);
            CheckTasksContent(c, true, ctx, ctx.defaultPaddingTop + y + padTop, depth + 1);
        } else if (name == "text") {
            CheckAttributes(c, kItemAttributes, Band::kTasks, "");
            if (!inRow) Add(c, "<text> outside every <label>: it is never painted");
            CheckRowTexts(c);
            CheckTasksContent(c, inRow, ctx, rowTop, depth + 1);
        } else if (name == "icon" || name == "image") {
            if (!inRow) Add(c, "<" + name + "> outside every <label>: it is never painted");
            CheckIcon(c, ctx, rowTop);
        } else if (ContainsNoCase(kCounters, name) || ContainsNoCase(kOtherFields, name)) {
            const bool time = ContainsNoCase(kTimeFields, name);
            CheckAttributes(c, time ? Join({&kItemAttributes, &kTimeFieldAttributes}) : kItemAttributes, Band::kTasks,
                            "");
            if (!inRow) Add(c, "<" + name + "> outside every <label>: it is never painted");
            else if (!ContainsNoCase(kCounters, name))
                Add(c, "<" + name + "> is not counted on this system: it shows 99 (the counters: pendingTasks, "
                                    "completedTasks, overdueTasks, todaysTasks, tomorrowsTasks, yesterdaysTasks)");
        } else if (inRow) {
            CheckUnknownElement(c, rowElements, "a row", "neither it nor its content is drawn");
        } else if (name != "format" && name != "background" && name != "action") {
            CheckUnknownElement(c, {"label", "format", "background", "action"}, "the tasks band's <plugin>",
                                "neither it nor its content is drawn");
        }
    }
}

void Checker::CheckTasksBand(xml_node plugin, const BandContext& ctx, int number) {
    CheckAttributes(plugin, {"clsid", "height"}, Band::kTasks, "of the tasks band");
    bool selectedLook = m_default.first_element_by_path("format").attribute("state").value() == std::string("selected");
    for (xml_node c : plugin.children()) {
        if (c.type() != pugi::node_element) continue;
        const std::string name = c.name();
        if (name == "format") {
            CheckAttributes(c, Join({&kItemAttributes}, {"state"}), Band::kTasks, "");
            if (std::string(c.attribute("state").value()) == "selected") selectedLook = true;
            else if (xml_attribute s = c.attribute("state"))
                Add(s, Quoted(s) + ": the only state is 'selected'; this format applies to the normal look");
        } else if (name == "background") {
            CheckAttributes(c, kBandAttributes, Band::kTasks, "");
            for (xml_node f : c.children()) {
                if (f.type() != pugi::node_element) continue;
                if (std::string(f.name()) != "format") {
                    CheckUnknownElement(f, {"format"}, "<background>", "it is not read");
                    continue;
                }
                CheckAttributes(f, Join({&kBandAttributes}, {"state"}), Band::kTasks, "in <background>");
                if (std::string(f.attribute("state").value()) == "selected") selectedLook = true;
            }
        } else if (name == "action") {
            CheckAttributes(c, {"target"}, Band::kTasks, "");
        }
    }
    CheckTasksContent(plugin, false, ctx, ctx.defaultPaddingTop, 0);
    if (m_select == number && !selectedLook)
        Add(plugin, "--select " + std::to_string(number) +
                        ": the tasks band has no selected look, so it looks the same selected; give <default> a "
                        "first child <format state=\"selected\" bgcolor=... fgcolor=.../>");
}

void Checker::CheckClockBand(xml_node plugin, const BandContext& ctx, int number) {
    CheckAttributes(plugin, {"clsid", "height", "b-border-width", "font-face", "font-size", "font-weight", "font-style",
                             "fgcolor"},
                    Band::kClock, "of the clock band");
    // What the clock reads of `default`, in the clock's own terms.
    if (!plugin.attribute("fgcolor"))
        if (xml_attribute a = m_default.attribute("fgcolor")) CheckColour(a, Band::kClock, false);
    if (xml_attribute a = m_default.attribute("b-border-color")) CheckColour(a, Band::kClock, false);

    const NameList children = {"analogueclock", "clock", "date", "internetTime"};
    xml_node face;
    for (xml_node c : plugin.children()) {
        if (c.type() != pugi::node_element) continue;
        const std::string name = c.name();
        if (!Contains(children, name)) {
            CheckUnknownElement(c, children, "the clock band's <plugin>", "it is not read");
            continue;
        }
        if (plugin.child(name.c_str()) != c) {
            Add(c, "a second <" + name + ">: the clock band reads only the first");
            continue;
        }
        if (name == "analogueclock") {
            face = c;
            CheckAttributes(c, {"image", "image_x", "image_y", "transparentColour", "hand-center", "radius"},
                            Band::kClock, "");
            for (xml_node h : c.children()) {
                if (h.type() != pugi::node_element) continue;
                if (std::string(h.name()) != "hourhand" && std::string(h.name()) != "minutehand") {
                    CheckUnknownElement(h, {"hourhand", "minutehand"}, "<analogueclock>", "it is not read");
                    continue;
                }
                CheckAttributes(h, {"lengthscale", "widthscale", "fill-color", "outline-color"}, Band::kClock, "");
            }
            if (xml_attribute hc = c.attribute("hand-center")) {
                int x = 0, y = 0, used = 0;
                if (std::sscanf(hc.value(), "%d,%d%n", &x, &y, &used) != 2 || hc.value()[used] != 0)
                    Add(hc, Quoted(hc) + ": not two numbers \"x,y\"; the hands turn around 32,32");
            }
        } else {
            CheckAttributes(c, {"mode", "x", "y"}, Band::kClock, "");
            xml_attribute mode = c.attribute("mode");
            const std::string m = mode.value();
            if (name == "clock" && m != "12" && m != "24") {
                if (mode) CheckKeyword(mode, {"12", "24"}, "no time is shown");
                else Add(c, "<clock> without mode=\"12\" or mode=\"24\": no time is shown");
            }
            if (name == "date" && !(EqualNoCase(m, "short") || EqualNoCase(m, "long"))) {
                if (mode) CheckKeyword(mode, {"short", "long"}, "no date is shown");
                else Add(c, "<date> without mode=\"short\" or mode=\"long\": no date is shown");
            }
            if (name == "internetTime" && m != "1") {
                if (mode) Add(mode, Quoted(mode) + ": only mode=\"1\" shows the Internet Time; none is shown");
                else Add(c, "<internetTime> without mode=\"1\": no Internet Time is shown");
            }
        }
    }
    if (!face) {
        Add(plugin, "the clock band has no <analogueclock>: its hands are still drawn, around 32,32 with radius 32; "
                    "give an <analogueclock> with hand-center and radius to place them");
    } else if (xml_attribute image = face.attribute("image")) {
        // Where the clock looks for its face, in its order.
        const std::string name = image.value();
        std::vector<std::string> places = {name, hs::AppDataFolder() + "/home/" + name};
        if (const char* autorun = std::getenv("HOMESCREEN_AUTORUN"); autorun && *autorun) {
            std::string a = autorun;
            const size_t cut = a.find('/', 1);
            if (cut != std::string::npos) places.push_back(a.substr(0, cut + 1) + "home/" + name);
        }
        places.push_back("windows/" + name);
        std::string found;
        for (const std::string& p : places)
            if (found.empty() && IsFile(p)) found = p;
        if (found.empty()) {
            std::string list;
            for (const std::string& p : places) list += (list.empty() ? "" : ", ") + p;
            Add(image, Quoted(image) + ": no such picture (looked for " + list + "); the face is not drawn");
        } else {
            const PictureInfo info = SniffPicture(found);
            if (info.type.empty() || info.type == "ICO") {
                Add(image, Quoted(image) + ": " + found + " is not a GIF, PNG, JPEG or BMP picture; the face is not drawn");
            } else if (info.height > 0) {
                long y = 0;
                if (xml_attribute a = face.attribute("image_y")) ConvertsToNumber(a.value(), &y);
                const long bottom = y + info.height;
                if (bottom > ctx.height)
                    Add(image, Quoted(image) + ": the " + std::to_string(info.height) + "-pixel face at image_y " +
                                   std::to_string(y) + " reaches " + std::to_string(bottom - ctx.height) +
                                   " pixels below the band's height of " + std::to_string(ctx.height) +
                                   (ctx.last ? ": it is cut at the screen's bottom" : ": it is drawn into the next band"));
            }
        }
    }
    if (m_select == number)
        Add(plugin, "--select " + std::to_string(number) + ": the clock band is not selectable; nothing is selected");
}

void Checker::CheckRoot(xml_node root) {
    for (xml_attribute a : root.attributes()) {
        if (std::string(a.name()) == "bgcolor") {
            if (!IsHexColour(a.value()))
                Add(a, Quoted(a) + ": the screen's colour is #RRGGBB; the layout does not load");
        } else if (std::string(a.name()).compare(0, 5, "xmlns") != 0) {
            Add(a, "unknown attribute '" + std::string(a.name()) + "' on the root element" +
                       Suggestion(a.name(), {"bgcolor"}) + ": it is not read");
        }
    }
}

bool Checker::Run(std::string* error) {
    m_buffer.assign(m_original.begin(), m_original.end());
    pugi::xml_document doc;
    // In place, so that every name and text points into the buffer and so
    // into the file; blank texts are kept, to tell where they are dropped.
    const pugi::xml_parse_result parsed =
        doc.load_buffer_inplace(m_buffer.data(), m_buffer.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!parsed) {
        *error = std::string("not XML: ") + parsed.description();
        return false;
    }
    xml_node root = doc.document_element();
    m_default = root.child("default");
    m_schemeFile = RegisteredSchemeFile();
    if (!m_schemeFile.empty()) {
        bool readable = false, hasScheme = false;
        m_tasksColours = m_clockColours = SchemeFileNames(m_schemeFile, &readable, &hasScheme);
        if (!readable) {
            Add(root, "the colour scheme file " + m_schemeFile +
                          " named in the registry does not read as XML: every colour name paints black");
            m_tasksColours.clear();
            m_tasksSchemeMissing = "the colour scheme file " + m_schemeFile + " does not read as XML";
        } else if (!hasScheme) {
            m_tasksSchemeMissing = "the colour scheme file " + m_schemeFile + " has no <scheme> element";
        }
        if (!m_tasksSchemeMissing.empty()) m_tasksSchemeMissing += " (mend it, or homescreen scheme --none)";
    } else if (!root.child("scheme")) {
        m_tasksSchemeMissing = "the layout has no <scheme> element and no colour scheme file is named "
                               "(add <scheme/> beside <default>)";
    }
    CheckRoot(root);
    // The scheme first: colours anywhere may use its names.
    for (xml_node c : root.children("scheme")) CheckScheme(c);
    if (m_default) CheckDefault(m_default);

    std::vector<xml_node> plugins;
    for (xml_node c : root.children()) {
        if (c.type() != pugi::node_element) continue;
        const std::string name = c.name();
        if (name == "plugin") plugins.push_back(c);
        else if (name != "scheme" && name != "default")
            CheckUnknownElement(c, {"scheme", "default", "plugin"}, "the layout", "it is not read");
    }
    long defaultTop = 0;
    if (xml_attribute a = m_default.attribute("padding-top")) ConvertsToNumber(a.value(), &defaultTop);
    for (size_t i = 0; i < plugins.size(); ++i) {
        xml_node plugin = plugins[i];
        const std::string clsid = plugin.attribute("clsid").value();
        BandContext ctx;
        ctx.band = EqualNoCase(clsid, kTasksClass) ? Band::kTasks : EqualNoCase(clsid, kClockClass) ? Band::kClock
                                                                                                     : Band::kOther;
        if (ctx.band == Band::kOther) continue;  // a plug-in of its own kind reads its element itself
        ctx.last = i + 1 == plugins.size();
        ctx.defaultPaddingTop = defaultTop;
        ctx.height = ctx.band == Band::kClock ? kClockDefaultHeight : 0;
        xml_attribute height = plugin.attribute("height");
        if (height) {
            long v = 0;
            if (ConvertsToNumber(height.value(), &v)) ctx.height = v;
            else if (ctx.band == Band::kTasks) ctx.height = 0;
        }
        if (!height && ctx.band == Band::kTasks)
            Add(plugin, "the tasks band has no height: it is 0 pixels high and does not show");
        else if (height && ctx.height == 0 && ConvertsToNumber(height.value(), &ctx.height))
            Add(height, Quoted(height) + ": a band of height 0 does not show");
        const int number = static_cast<int>(i) + 1;
        if (ctx.band == Band::kTasks && !m_tasksSchemeMissing.empty()) {
            // Every tasks band fails alike: said once, at the first.
            Add(plugin, "the tasks band does not start: " + m_tasksSchemeMissing);
            m_tasksSchemeMissing.clear();
        }
        if (ctx.band == Band::kTasks) CheckTasksBand(plugin, ctx, number);
        else CheckClockBand(plugin, ctx, number);
    }
    std::stable_sort(m_found.begin(), m_found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A byte order mark is no column an editor shows.
    size_t at = m_original.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int line = 1, column = 1;
    for (auto& [offset, text] : m_found) {
        for (; at < offset && at < m_original.size(); ++at) {
            const unsigned char c = static_cast<unsigned char>(m_original[at]);
            if (c == '\n') line++, column = 1;
            else if ((c & 0xC0) != 0x80) column++;
        }
        m_out->push_back({line, column, std::move(text)});
    }
    return true;
}

}  // namespace

bool CheckLayoutFile(const std::string& path, int select, std::vector<LayoutFinding>* findings, std::string* error) {
    findings->clear();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "cannot read the layout: " + std::string(std::strerror(errno ? errno : ENOENT));
        return false;
    }
    if (static_cast<size_t>(st.st_size) > kMaxLayoutBytes) {
        *error = "the layout is larger than 64 MiB";
        return false;
    }
    std::string text = ReadHead(path, kMaxLayoutBytes);
    Checker checker(std::move(text), select, findings);
    return checker.Run(error);
}

std::string FormatFinding(const std::string& path, const LayoutFinding& f) {
    return path + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": " + f.text;
}

int CheckCommand(const Options& options) {
    // No band shows while the registry is damaged; it has said so itself.
    if (RegistryIsDamaged()) return 1;
    // The load's own verdict first: what it refuses, no band will show.
    Layout layout;
    std::string error;
    if (!LoadLayout(options.layout, &layout, &error)) {
        std::fprintf(stderr, "homescreen: %s: %s\n", options.layout.c_str(), error.c_str());
        return 1;
    }
    // Render and run refuse a selection past the last band; so does check.
    if (options.select > static_cast<int>(layout.plugins.size())) {
        std::fprintf(stderr, "homescreen: %s: --select %d: the layout has %zu plugin elements\n",
                     options.layout.c_str(), options.select, layout.plugins.size());
        return 1;
    }
    std::vector<LayoutFinding> findings;
    if (!CheckLayoutFile(options.layout, options.select, &findings, &error)) {
        std::fprintf(stderr, "homescreen: %s: %s\n", options.layout.c_str(), error.c_str());
        return 1;
    }
    for (const LayoutFinding& f : findings) std::printf("%s\n", FormatFinding(options.layout, f).c_str());
    return findings.empty() ? 0 : 1;
}

void WarnAboutLayout(const Options& options) {
    if (options.quiet) return;
    std::vector<LayoutFinding> findings;
    std::string error;
    if (!CheckLayoutFile(options.layout, options.select, &findings, &error)) return;
    for (const LayoutFinding& f : findings)
        std::fprintf(stderr, "homescreen: warning: %s\n", FormatFinding(options.layout, f).c_str());
}

}  // namespace homescreen
