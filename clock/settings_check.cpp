/*
 * Goes through a clock band's layout and reports the values the clock would ignore, replace by a
 * default or draw badly. CheckClockBand makes one ClockCheck per call; its CheckPlugin settles the
 * band's height, then checks the plugin element's attributes, the colours taken from `default`,
 * and the child elements. Names are compared with the tables of settings_grammar.h, and colours
 * and the hand centre go through the functions of setting_values.h. Findings leave through m_out.
 * The height must be known before the face is checked, because the picture is measured against it.
 */
#include "clock/settings_check.h"

#include <cstdio>
#include <cstdlib>

#include "clock/setting_values.h"
#include "clock/settings_grammar.h"
#include "platform/base/wide_string.h"
#include "platform/kernel/files.h"
#include "grammar/layout_grammar.h"

using grammar::Attr;
using grammar::Findings;
using grammar::NameList;
using grammar::Node;

namespace {

std::string Utf8(LPCWSTR name) { return hs::ToUtf8(name); }

// Takes exactly two modes by array reference, so a table that gains a third no longer compiles
// here until this list grows with it.
NameList ModeNames(const ModeChoice (&modes)[2]) { return {Utf8(modes[0].text), Utf8(modes[1].text)}; }

// Serves a single call: it keeps a reference to the caller's place, so it must not outlive it. The
// registered scheme is read once, in the constructor, so all colours of one check are compared
// with the same names.
class ClockCheck {
public:
    ClockCheck(const HomeScreenBandPlace& place, Node def, IHomeScreenLayoutFindings* sink)
        : m_place(place), m_default(std::move(def)), m_out(sink), m_scheme(grammar::ReadRegisteredScheme()) {}

    void CheckPlugin(const Node& plugin);

private:
    void CheckAttributes(const Node& e, const NameList& known, const std::string& where) {
        grammar::CheckAttributeNames(m_out, e, known, where, [&](const Attr& a) { CheckValue(a); });
    }
    void CheckValue(const Attr& a);
    void CheckColour(const Attr& a);
    std::string InLayoutScheme(const std::string& name) const;
    void CheckFace(const Node& face);
    void CheckFacePicture(const Node& face, const Attr& image);
    void CheckPlacedText(const Node& text);

    const HomeScreenBandPlace& m_place;
    Node m_default;
    Findings m_out;
    grammar::RegisteredScheme m_scheme;
    grammar::FontCheck m_fonts;
    // Stays at the default of 64 unless CheckPlugin reads a height that converts; CheckFacePicture
    // measures the face against it.
    long m_height = kDefaultClockHeight;
};

// Six proper digits pass silently. Other text starting with a number sign is run through the
// clock's own reading and the result shown: "#12" comes out as #120000, and "#1G2030" as #012030,
// since a pair stops at its first non-digit. What is left, an empty value included, is treated as
// a scheme name.
void ClockCheck::CheckColour(const Attr& a) {
    const std::string& text = a.value;
    if (grammar::IsSixDigitColour(text)) return;
    const std::string intro = Quoted(a) + ": ";
    if (!text.empty() && text[0] == '#') {
        const COLORREF reading = ColourFromHexText(hs::ToUtf16(text));
        // Exactly enough: the number sign, three byte components of two digits each, and the
        // terminator.
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", GetRValue(reading), GetGValue(reading), GetBValue(reading));
        m_out.Add(a, intro + "a colour is #RRGGBB with six hexadecimal digits; the clock band reads it as " + hex);
    } else if (m_scheme.file.empty()) {
        m_out.Add(a, intro +
                         "the clock band looks colour names up only in the colour scheme file named in the "
                         "registry (homescreen scheme FILE), and none is named; it paints the system's fallback "
                         "colour (write #RRGGBB here)" +
                         InLayoutScheme(text));
    } else if (!grammar::Contains(m_scheme.names, text)) {
        m_out.Add(a, intro + "no colour of that name in the colour scheme file " + m_scheme.file +
                         grammar::Suggestion(text, m_scheme.names) +
                         "; the clock band paints the system's fallback colour" + InLayoutScheme(text));
    }
}

// The clock never reads the layout's own scheme: a name that only the layout
// defines is a trap worth naming.
std::string ClockCheck::InLayoutScheme(const std::string& name) const {
    // The layout's scheme is looked for beside the `default` element, under the same parent.
    const Node scheme = m_default.Parent().Child("scheme");
    for (const Node& c : scheme.Elements())
        if (c.Attribute("name").value == name)
            return "; the layout's <scheme> has this name, but only the tasks band reads that scheme";
    // Empty rather than a message of its own, so CheckColour can append the result without testing
    // it.
    return "";
}

// Chooses the check by attribute name alone, whichever element carries it, so x has the same
// bounds on every placed text. Names without a branch, such as hand-center, image and mode, pass
// through silently; CheckFace and CheckPlacedText deal with them.
void ClockCheck::CheckValue(const Attr& a) {
    const std::u16string name = hs::ToUtf16(a.name);
    // The left side is a string object, so this compares characters, not pointers.
    auto is = [&](LPCWSTR known) { return name == known; };
    const std::string notANumber = "the clock band ignores it and keeps its default";
    if (is(kTextColour) || is(kBorderColour) || is(kFillColour) || is(kOutlineColour) || is(kTransparentColour)) {
        CheckColour(a);
    } else if (is(kBorderWidth) || is(kRadius) || is(kLengthScale) || is(kWidthScale) || is(kHeight)) {
        grammar::CheckNumber(m_out, a, 0, kHomeScreenMaxBandHeight, notANumber);
    } else if (is(kPlacedX) || is(kPlacedY) || is(kFaceImageX) || is(kFaceImageY)) {
        grammar::CheckNumber(m_out, a, -kHomeScreenMaxBandHeight, 100000, notANumber);
    } else if (is(kFontSize)) {
        grammar::CheckNumber(m_out, a, 1, 1000, notANumber);
    } else if (is(kFontWeight)) {
        grammar::CheckFontWeight(m_out, a);
    } else if (is(kFontStyle)) {
        grammar::CheckFontStyle(m_out, a);
    } else if (is(kFontFace)) {
        m_fonts.Check(m_out, a);
    }
}

// Where the clock looks for its face, in its order.
void ClockCheck::CheckFacePicture(const Node& face, const Attr& image) {
    const std::string& name = image.value;
    std::vector<std::string> places = {name, hs::AppDataFolder() + "/home/" + name};
    if (const char* autorun = std::getenv("HOMESCREEN_AUTORUN"); autorun && *autorun) {
        std::string a = autorun;
        // The search starts at the second character so that a leading slash is not taken for the
        // cut. "/card/app/x" is cut after "/card/", which gives "/card/home/" plus the name; with
        // no later slash, no place is added.
        const size_t cut = a.find('/', 1);
        if (cut != std::string::npos) places.push_back(a.substr(0, cut + 1) + "home/" + name);
    }
    places.push_back("windows/" + name);
    const grammar::PictureSearch search = grammar::FindPicture(places);
    const std::string& found = search.found;
    if (found.empty()) {
        m_out.Add(image, Quoted(image) + ": no such picture (looked for " + grammar::PlacesText(search.looked) +
                             "); the face is not drawn");
        return;
    }
    const grammar::PictureInfo info = grammar::SniffPicture(found);
    // An icon is recognised as a picture but still reported, as a type the face cannot use.
    if (info.type.empty() || info.type == "ICO") {
        m_out.Add(image,
                  Quoted(image) + ": " + found + " is not a GIF, PNG, JPEG or BMP picture; the face is not drawn");
    } else if (info.height > 0) {
        // Without an image_y the face starts at the band's top. An 80-pixel face at image_y 10
        // ends at 90, so in a band of 64 it is reported as 26 pixels too low; ending exactly at
        // the band's height is accepted.
        long y = 0;
        if (Attr a = face.Attribute(Utf8(kFaceImageY).c_str())) grammar::ConvertsToNumber(a.value, &y);
        const long bottom = y + info.height;
        if (bottom > m_height)
            m_out.Add(image,
                      Quoted(image) + ": the " + std::to_string(info.height) + "-pixel face at image_y " +
                          std::to_string(y) + " reaches " + std::to_string(bottom - m_height) +
                          " pixels below the band's height of " + std::to_string(m_height) +
                          (m_place.last ? ": it is cut at the screen's bottom" : ": it is drawn into the next band"));
    }
}

void ClockCheck::CheckFace(const Node& face) {
    static const NameList kHands = grammar::NamesOf(kHandElements);
    CheckAttributes(face, grammar::NamesOf(kFaceAttributes), "");
    for (const Node& h : face.Elements()) {
        // An unknown child is reported once as an element; its attributes are skipped, as there is
        // no table to hold them against.
        if (!grammar::Contains(kHands, h.Name())) {
            grammar::CheckUnknownElement(m_out, h, kHands, "<" + face.Name() + ">", "it is not read");
            continue;
        }
        CheckAttributes(h, grammar::NamesOf(kHandAttributes), "");
    }
    if (Attr hc = face.Attribute(Utf8(kHandCentre).c_str())) {
        // As the reader reads it: a centre it does not take leaves its default.
        LONG x = 0, y = 0;
        // A fresh record supplies the centre named in the message, so the text follows the
        // initialisers in ClockSettings. The parsed x and y are not used; only whether parsing
        // succeeded counts.
        const ClockSettings defaults;
        if (!ParseHandCentre(hs::ToUtf16(hc.value), &x, &y))
            m_out.Add(hc, Quoted(hc) + ": not two numbers \"x,y\"; the hands turn around " +
                              std::to_string(defaults.m_analogueClockCentre_x) + "," +
                              std::to_string(defaults.m_analogueClockCentre_y));
    }
    if (Attr image = face.Attribute(Utf8(kFaceImage).c_str())) CheckFacePicture(face, image);
}

void ClockCheck::CheckPlacedText(const Node& c) {
    CheckAttributes(c, grammar::NamesOf(kPlacedTextAttributes), "");
    // Tests false when the attribute is missing. That decides below whether a finding is attached
    // to the mode or, for want of one, to the element.
    const Attr mode = c.Attribute(Utf8(kMode).c_str());
    const std::string& name = c.Name();
    // Ignores case, so mode="Long" counts as a date mode.
    auto chosen = [&](const ModeChoice(&modes)[2]) {
        for (const ModeChoice& m : modes)
            if (grammar::EqualNoCase(mode.value, Utf8(m.text))) return true;
        return false;
    };
    if (name == Utf8(kTimeElement) && !chosen(kTimeModes)) {
        if (mode)
            grammar::CheckKeyword(m_out, mode, ModeNames(kTimeModes), "no time is shown");
        else
            m_out.Add(c, "<clock> without mode=\"12\" or mode=\"24\": no time is shown");
    }
    if (name == Utf8(kDateElement) && !chosen(kDateModes)) {
        if (mode)
            grammar::CheckKeyword(m_out, mode, ModeNames(kDateModes), "no date is shown");
        else
            m_out.Add(c, "<date> without mode=\"short\" or mode=\"long\": no date is shown");
    }
    // Compared as a number, not as text, and only looked at once the conversion has succeeded.
    long internetMode = 0;
    if (name == Utf8(kInternetTimeElement) &&
        !(grammar::ConvertsToNumber(mode.value, &internetMode) && internetMode == kInternetTimeShown)) {
        if (mode)
            m_out.Add(mode, Quoted(mode) + ": only mode=\"1\" shows the Internet Time; none is shown");
        else
            m_out.Add(c, "<internetTime> without mode=\"1\": no Internet Time is shown");
    }
}

void ClockCheck::CheckPlugin(const Node& plugin) {
    if (Attr height = plugin.Attribute(Utf8(kHeight).c_str())) {
        long v = 0;
        // The assignment inside the condition is intended: a height that converts replaces
        // m_height, and zero is reported as well. One that does not convert leaves the default in
        // force.
        if (grammar::ConvertsToNumber(height.value, &v) && (m_height = v) == 0)
            m_out.Add(height, Quoted(height) + ": a band of height 0 does not show");
    }
    m_out.Height(m_height);
    static const NameList kPluginNames = grammar::NamesOf(kPluginAttributes);
    // The class attribute is added here because kPluginAttributes lacks it and it would otherwise
    // count as unknown.
    CheckAttributes(plugin, grammar::Join({&kPluginNames}, {grammar::kClassAttribute}), "of the clock band");
    // What the clock reads of `default`, in the clock's own terms.
    if (!plugin.Attribute(Utf8(kTextColour).c_str()))
        if (Attr a = m_default.Attribute(Utf8(kTextColour).c_str())) CheckColour(a);
    // Needs no test of the plugin element, unlike the text colour above: the border colour is not
    // among the plugin's attributes.
    if (Attr a = m_default.Attribute(Utf8(kBorderColour).c_str())) CheckColour(a);

    const NameList children = grammar::NamesOf(kPluginElements);
    Node face;
    NameList seen;
    for (const Node& c : plugin.Elements()) {
        const std::string& name = c.Name();
        if (!grammar::Contains(children, name)) {
            grammar::CheckUnknownElement(m_out, c, children, "the clock band's <plugin>", "it is not read");
            continue;
        }
        // The first element of each name wins. A repeat is reported and its contents are left
        // unchecked, since they have no effect.
        if (grammar::Contains(seen, name)) {
            m_out.Add(c, "a second <" + name + ">: the clock band reads only the first");
            continue;
        }
        seen.push_back(name);
        // Keeping the node marks the face as present for the test after the loop. The other known
        // children are the three placed texts.
        if (name == Utf8(kFaceElement)) {
            face = c;
            CheckFace(c);
        } else {
            CheckPlacedText(c);
        }
    }
    if (!face)
        m_out.Add(plugin,
                  "the clock band has no <analogueclock>: its hands are still drawn, around 32,32 with radius "
                  "32; give an <analogueclock> with hand-center and radius to place them");
    if (m_place.select == m_place.number)
        m_out.Add(plugin, "--select " + std::to_string(m_place.number) +
                              ": the clock band is not selectable; nothing is selected");
}

}  // namespace

void CheckClockBand(IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement, const HomeScreenBandPlace& place,
                    IHomeScreenLayoutFindings* findings) {
    ClockCheck check(place, Node(hs::ComPtr<IXMLDOMNode>::Retain(defaultElement)), findings);
    check.CheckPlugin(Node(hs::ComPtr<IXMLDOMNode>::Retain(pluginElement)));
}
