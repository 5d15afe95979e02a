/*
 * Turns the attributes of the band's plugin element into a PowerSettings record, and repairs such
 * a record when it came from a stream. ReadPowerSettings runs a short-lived SettingsReader, which
 * looks up each attribute by name in a table and hands it to a method that parses the text and
 * stores the result. A value that fails to parse or is out of range is told to the complaint
 * function and leaves its field as it was. MendPowerSettings works on the finished record alone,
 * without text or complaints, and holds the numbers to the same ranges.
 */
#include "power_settings.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "grammar/layout_grammar.h"
#include "layout_nodes.h"
#include "platform/base/wide_string.h"

namespace power {
namespace {

// Gives the attribute as the user wrote it, such as height='5000', to open a complaint.
std::string Quoted(const LayoutAttribute& a) { return a.name + "='" + a.value + "'"; }

// A whole decimal number, with an optional sign and nothing around it.
bool ParseWhole(const std::string& text, long* value) {
    // The length counts sign and leading zeros: '0000000024' has ten characters and reads as 24,
    // one more zero is refused.
    if (text.empty() || text.size() > 10) return false;
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return false;
    // strtol alone would accept leading blanks and stop quietly at the first stray character, so
    // '24px' would pass as 24. This loop refuses it first.
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    *value = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// #RRGGBB, nothing else: the band knows no colour names, as it reads no
// scheme.
bool ParseColour(const std::string& text, COLORREF* colour) {
    // Once the length is known to be 7, the indexes below, at most 6, stay inside the text.
    if (text.size() != 7 || text[0] != '#') return false;
    int byte[3];
    for (int i = 0; i < 3; ++i) {
        // Pair i starts at 1 + 2 * i. In '#1C2430' the first pair gives 1 * 16 + 12 = 28, the next
        // 36 and 48. The target is written only after all three pairs have passed, so a bad digit
        // late in the text changes nothing.
        const int high = HexDigit(text[1 + 2 * i]), low = HexDigit(text[2 + 2 * i]);
        if (high < 0 || low < 0) return false;
        byte[i] = high * 16 + low;
    }
    *colour = RGB(byte[0], byte[1], byte[2]);
    return true;
}

// Keeps references to the caller's record and complaint function, so it must not outlive the call
// that made it.
class SettingsReader {
public:
    SettingsReader(PowerSettings& settings, const Complaint& complain) : m_settings(settings), m_complain(complain) {}

    void Read(IXMLDOMNode* plugin) {
        for (const LayoutAttribute& a : AttributesOf(plugin)) ReadAttribute(a);
        for (const LayoutElement& e : ChildElementsOf(plugin))
            m_complain(e.node.Get(), "unknown element <" + e.name +
                                         "> in the power band's plugin element: it reads attributes only; ignored");
    }

private:
    struct Row {
        const char* name;
        // Null marks a name that is accepted without complaint but not read here.
        void (SettingsReader::*read)(const LayoutAttribute&);
    };

    void ReadAttribute(const LayoutAttribute& a) {
        static const Row kRows[] = {
            {kClassAttribute, nullptr},
            {kHeight, &SettingsReader::ReadHeight},
            {kPaddingLeft, &SettingsReader::ReadPadding},
            {kFontFace, &SettingsReader::ReadFontFace},
            {kFontSize, &SettingsReader::ReadFontSize},
            {kTextColour, &SettingsReader::ReadTextColour},
            {kBackground, &SettingsReader::ReadBackground},
            {kLevelColour, &SettingsReader::ReadLevelColour},
            {kLowColour, &SettingsReader::ReadLowColour},
            {kLowLevel, &SettingsReader::ReadLowLevel},
            {kShow, &SettingsReader::ReadShow},
            {kWithoutBattery, &SettingsReader::ReadWithoutBattery},
        };
        std::vector<std::string> known;
        // A match returns at once, so the code after the loop runs only when no row fits. By then
        // `known` holds the name of each row, and the suggestion can choose from the whole table.
        for (const Row& row : kRows) {
            if (a.name == row.name) {
                if (row.read) (this->*row.read)(a);
                return;
            }
            known.push_back(row.name);
        }
        m_complain(a.node.Get(),
                   "unknown attribute '" + a.name + "' on the power band" + grammar::Suggestion(a.name, known) + "; ignored");
    }

    // False, with the complaint made, when the text is no whole number in range.
    bool Number(const LayoutAttribute& a, long low, long high, LONG* out) {
        long v = 0;
        if (!ParseWhole(a.value, &v)) {
            m_complain(a.node.Get(), Quoted(a) +
                                         ": not a whole number (pixels and percents are written without a "
                                         "unit); the power band keeps its default");
            return false;
        }
        // The check is made on the long, before the value is narrowed to LONG. Both ends are
        // allowed: a height of 4096 is taken, 4097 is not.
        if (v < low || v > high) {
            m_complain(a.node.Get(), Quoted(a) + ": out of range (" + std::to_string(low) + " to " +
                                         std::to_string(high) + "); the power band keeps its default");
            return false;
        }
        *out = static_cast<LONG>(v);
        return true;
    }

    bool Colour(const LayoutAttribute& a, COLORREF* out) {
        if (ParseColour(a.value, out)) return true;
        m_complain(a.node.Get(), Quoted(a) +
                                     ": a colour is #RRGGBB with six hexadecimal digits (the power band "
                                     "reads no colour scheme); it keeps its default");
        return false;
    }

    void ReadHeight(const LayoutAttribute& a) { Number(a, 0, kMaxHeight, &m_settings.height); }
    void ReadPadding(const LayoutAttribute& a) { Number(a, 0, kMaxPadding, &m_settings.paddingLeft); }
    void ReadFontSize(const LayoutAttribute& a) { Number(a, kMinFontSize, kMaxFontSize, &m_settings.fontSize); }
    void ReadLowLevel(const LayoutAttribute& a) { Number(a, 0, 100, &m_settings.lowLevel); }
    void ReadTextColour(const LayoutAttribute& a) { Colour(a, &m_settings.textColour); }
    void ReadLevelColour(const LayoutAttribute& a) { Colour(a, &m_settings.levelColour); }
    void ReadLowColour(const LayoutAttribute& a) { Colour(a, &m_settings.lowColour); }
    void ReadBackground(const LayoutAttribute& a) {
        // The flag follows a colour that parsed. With a malformed bgcolor it stays as it was, so
        // the default colour is not painted by mistake.
        if (Colour(a, &m_settings.background)) m_settings.paintsBackground = TRUE;
    }

    void ReadFontFace(const LayoutAttribute& a) {
        const std::u16string face = hs::ToUtf16(a.value);
        if (face.empty()) {
            m_complain(a.node.Get(), Quoted(a) + ": an empty font face; the power band keeps its default");
            return;
        }
        // A face of exactly LF_FACESIZE units is already too long, because the last place belongs
        // to the closing zero. This complaint does not return: the face is still copied, cut
        // short.
        if (face.size() >= LF_FACESIZE)
            m_complain(a.node.Get(), Quoted(a) + ": longer than " + std::to_string(LF_FACESIZE - 1) +
                                         " characters; the power band cuts it there");
        hs::CopyWide(m_settings.fontFace, LF_FACESIZE, face.c_str());
    }

    // Words apart by blanks or commas; the words it does not know are left out.
    void ReadShow(const LayoutAttribute& a) {
        static const std::vector<std::string> kWords = {kShowIcon, kShowLevel, kShowTime};
        std::string spaced = a.value;
        std::replace(spaced.begin(), spaced.end(), ',', ' ');
        std::istringstream words(spaced);
        // Starts from nothing, not from the default: an empty `show`, or one with only unknown
        // words, switches all three parts off.
        DWORD shows = 0;
        for (std::string w; words >> w;) {
            const auto at = std::find(kWords.begin(), kWords.end(), w);
            if (at == kWords.end()) {
                m_complain(a.node.Get(), Quoted(a) + ": '" + w + "' is not one of icon, level, time" +
                                             grammar::Suggestion(w, kWords) + "; the power band leaves it out");
                continue;
            }
            // The word's place in kWords is its bit number, so that order must match kShowsIcon,
            // kShowsLevel and kShowsTime. 'icon,time' gives 1 | 4 = 5; a repeated word changes
            // nothing.
            shows |= 1u << (at - kWords.begin());
        }
        m_settings.shows = shows;
    }

    void ReadWithoutBattery(const LayoutAttribute& a) {
        if (a.value == kWithoutBatteryLine || a.value == kWithoutBatteryHide) {
            // Set both ways, so ac-line also clears a flag that was set before.
            m_settings.hidesWithoutBattery = a.value == kWithoutBatteryHide;
            return;
        }
        m_complain(a.node.Get(), Quoted(a) + ": not one of ac-line, hide" +
                                     grammar::Suggestion(a.value, {kWithoutBatteryLine, kWithoutBatteryHide}) +
                                     "; without a battery the power band shows the AC line");
    }

    PowerSettings& m_settings;
    const Complaint& m_complain;
};

}  // namespace

void ReadPowerSettings(IXMLDOMNode* pluginElement, PowerSettings& settings, const Complaint& complain) {
    SettingsReader(settings, complain).Read(pluginElement);
}

// The limits repeat those given to Number above and must change together with them. If these were
// narrower, a value the reader accepts would fall back to its default after Save and Load.
void MendPowerSettings(PowerSettings& settings) {
    const PowerSettings defaults;
    auto within = [](LONG& v, LONG low, LONG high, LONG fallback) {
        // Falls back to the default instead of the nearest limit: a font size of 0 becomes 13, not
        // 1.
        if (v < low || v > high) v = fallback;
    };
    within(settings.height, 0, kMaxHeight, defaults.height);
    within(settings.paddingLeft, 0, kMaxPadding, defaults.paddingLeft);
    within(settings.fontSize, kMinFontSize, kMaxFontSize, defaults.fontSize);
    within(settings.lowLevel, 0, 100, defaults.lowLevel);
    // Drops bits that stand for no word; 0 stays valid and shows none of the parts.
    settings.shows &= kShowsIcon | kShowsLevel | kShowsTime;
    // A stream may have filled the whole array; with this zero, code that reads the face as a
    // string stops inside it.
    settings.fontFace[LF_FACESIZE - 1] = 0;
}

}  // namespace power
