/*
 * Reports what the tasks band would ignore, read differently or draw as nothing in a layout, using
 * the band's own name tables and readers so that both agree. CheckBand makes a short-lived Band
 * for one plugin element, while the Layout it borrows stays for later bands and carries the
 * scheme's colour names, the decoded pictures and the default padding. For the first band of its
 * kind the elements around the plugin are read first, because they fill that shared state.
 * CheckPlugin then settles the band's height before it walks the content, since icons are measured
 * against it.
 */
#include "template/template_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "grammar/layout_grammar.h"
#include "image/dense_images.h"
#include "image/image_cache.h"
#include "platform/base/wide_string.h"
#include "platform/kernel/files.h"
#include "platform/locale/text_rules.h"
#include "platform/picture/svg_icons.h"
#include "platform/shell/shell.h"
#include "tasks/configuration_stream.h"
#include "template/agenda_fields.h"
#include "template/attributes.h"
#include "template/formats.h"
#include "template/icon_item.h"
#include "template/icon_theme.h"
#include "template/template_grammar.h"

using grammar::Attr;
using grammar::Findings;
using grammar::NameList;
using grammar::Node;

namespace {

std::string Utf8(LPCWSTR name) { return hs::ToUtf8(name); }

// With true this gives the counters in the order of their table; with false, the codes from 1 up
// that the table lacks. A name therefore stands in one of the two lists, which lets CheckContent
// tell a counter from another field.
NameList FieldNames(bool counted) {
    NameList names;
    if (counted) {
        for (DataField f : kCountedFields) names.push_back(Utf8(DataFieldName(f)));
        return names;
    }
    for (int code = 1; code < kDataFieldCount; ++code)
        if (std::find(std::begin(kCountedFields), std::end(kCountedFields), code) == std::end(kCountedFields))
            names.push_back(Utf8(DataFieldName(code)));
    return names;
}

// True for a field that gets a value of its own, either by the table or from an agenda source.
// CheckContent reports a field that is neither this nor a counter as showing 99.
bool IsFilled(int code) {
    return std::find(std::begin(kFilledFields), std::end(kFilledFields), code) != std::end(kFilledFields) ||
           AgendaSourceOf(code) != 0;
}

// The fields with a number that conditions read: the counters, progress and
// the agenda's fields (a text of its own counts 1 when there is one, 0 when
// empty). Plural forms apply only to the counts among them.
NameList NumberedFieldNames(bool countsOnly) {
    // The counters and progress go into both variants of the list; countsOnly narrows the agenda
    // fields alone.
    NameList names = FieldNames(true);
    names.push_back(Utf8(DataFieldName(DF_PROGRESS)));
    for (int code = 1; code < kDataFieldCount; ++code)
        if (AgendaSourceOf(code) && (!countsOnly || IsAgendaCount(code))) names.push_back(Utf8(DataFieldName(code)));
    return names;
}

NameList TimeFieldNames() {
    NameList names;
    for (DataField f : kTimeFields) names.push_back(Utf8(DataFieldName(f)));
    return names;
}

NameList NamesOf(const std::vector<FormatAttributeName>& rows) {
    NameList names;
    for (const FormatAttributeName& row : rows) names.push_back(Utf8(row.name));
    return names;
}

// How the band reads each attribute's value: the formats' own rows, and the
// numbers of icons, time fields and the band.
std::map<std::string, FormatValue> ValueKinds() {
    // emplace keeps the first entry of a name. An attribute that is in both the item and the band
    // table keeps the item table's kind, and the positions and the height added below do not
    // replace a kind that is already there.
    std::map<std::string, FormatValue> kinds;
    for (const auto& rows : {ItemFormatAttributes(), BandFormatAttributes()})
        for (const FormatAttributeName& row : rows) kinds.emplace(Utf8(row.name), row.value);
    for (LPCWSTR position :
         {kIconIndexAttributes[0], kIconIndexAttributes[1], kTimeOffsetAttribute, kTimeSizeAttribute})
        kinds.emplace(Utf8(position), FormatValue::kPosition);
    kinds.emplace(Utf8(kHeightAttribute), FormatValue::kSize);
    return kinds;
}

// The readers' tables, in the check's terms.
struct Names {
    // Members are initialised in the order they are declared, and several lists are joined from
    // earlier ones: icon from the three icon lists and the theme name, conditionalFormat from
    // conditions, rowElements from counters, otherFields, taskElements, text and icons. Moving a
    // joined list above its parts would read strings and lists that are not yet constructed.
    NameList item = NamesOf(ItemFormatAttributes());
    NameList band = NamesOf(BandFormatAttributes());
    std::map<std::string, FormatValue> values = ValueKinds();
    NameList horizontal = grammar::NamesOf(kHorizontalAlignments);
    NameList vertical = grammar::NamesOf(kVerticalAlignments);
    NameList iconFile = grammar::NamesOf(kIconFileAttributes);
    NameList iconSize = grammar::NamesOf(kIconSizeAttributes);
    NameList iconIndex = grammar::NamesOf(kIconIndexAttributes);
    std::string iconThemeName = Utf8(kIconThemeNameAttribute);
    NameList icon = grammar::Join({&iconFile, &iconSize, &iconIndex}, {iconThemeName});
    NameList timeField = grammar::NamesOf(kTimeFieldAttributes);
    NameList counters = FieldNames(true);
    NameList otherFields = FieldNames(false);
    NameList timeFields = TimeFieldNames();
    NameList numbered = NumberedFieldNames(false);
    NameList countable = NumberedFieldNames(true);
    NameList conditions = grammar::NamesOf(kConditionAttributes);
    NameList pluralForms = grammar::NamesOf(kPluralForms);
    NameList taskElements = grammar::NamesOf(kTaskElements);
    NameList taskAttributes = grammar::NamesOf(kTaskAttributes);
    NameList taskKinds = grammar::NamesOf(kTaskKinds);
    NameList actionArguments = grammar::NamesOf(kActionArguments);
    NameList conditionalFormat = grammar::Join({&conditions}, grammar::NamesOf(kConditionalFormatAttributes));
    std::string when = Utf8(kWhenAttribute), above = Utf8(kAboveAttribute);
    std::string kind = Utf8(kTaskKindAttribute), index = Utf8(kTaskIndexAttribute);
    std::string collapse = Utf8(kCollapseAttribute), collapseYes = Utf8(kCollapseKeyword);
    std::string argument = Utf8(kActionArgument), other = Utf8(kPluralForms[hs::PLURAL_OTHER]);
    std::string format = Utf8(kFormatElement), background = Utf8(kBackgroundElement), action = Utf8(kActionElement);
    std::string label = Utf8(kLabelElement), text = Utf8(kTextGroupElement);
    NameList icons = grammar::NamesOf(kIconElements);
    std::string state = Utf8(kStateAttribute), selected = Utf8(kSelectedState);
    std::string scheme = Utf8(kSchemeElement), color = Utf8(kSchemeColorElement);
    std::string colorName = Utf8(kSchemeColorName), colorValue = Utf8(kSchemeColorValue);
    std::string height = Utf8(kHeightAttribute);
    NameList rowElements = grammar::Join({&counters, &otherFields, &taskElements}, {text, icons[0], icons[1]});
    NameList pluginElements = {label, format, background, action};
};

// Built at the first call and then shared by all checks. Being a local static, it is constructed
// once, even when threads call at the same time.
const Names& Known() {
    static const Names names;
    return names;
}

constexpr long kMaxBandHeight = kHomeScreenMaxBandHeight;

// The band takes a picture by its file name's ending only, as the image
// cache makes it.
bool ReadsPictureType(const std::string& name) {
    return ImageCache::TypeFromFileName(hs::ToUtf16(name).c_str()) != IMAGE_TYPE_NONE;
}

// What a picture whose name and header read gives the band when it loads
// it: empty when it decodes, else why nothing is drawn (the data behind the
// header damaged or missing). Decoded as the band decodes it, so that the
// check says what the band would trace.
std::string WhyPictureDoesNotLoad(ImageCache& cache, const std::string& path, const std::string& name) {
    // An empty file is told apart before any decoding, so that the finding says so plainly instead
    // of quoting a decoder's error. When stat itself fails, the decoding below decides.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && st.st_size == 0) return path + " is empty";
    // Icon files and programs hold entries of several sizes, which the band
    // picks by the size drawn; the other kinds are one picture each.
    const ImageType type = ImageCache::TypeFromFileName(hs::ToUtf16(name).c_str());
    if (type == IMAGE_TYPE_ICO || type == IMAGE_TYPE_ICR) return std::string();
    // One decode per file, however many items name it, as the band does.
    ImageCache::LoadSettings settings;
    // The type comes from the name's ending and not from the file's content, so a picture with the
    // wrong ending is decoded as the ending says.
    settings.type = DWORD(type);
    bool loaded = false;
    PxImage* image = cache.LoadShared(settings, hs::PlatformPath(path).c_str(), &loaded);
    if (!image || loaded) return std::string();
    // The decoder's own message is added in brackets when it has one; a null or empty message
    // leaves just the plain sentence.
    const char* why = image->GetLastError();
    return path + " does not decode" + (why && *why ? std::string(" (") + why + ")" : std::string());
}

}  // namespace

struct TemplateCheck::Layout {
    ImageCache pictures;  // what the band's pictures decode to, each file once
    // An empty file name here means that the layout's own scheme applies. This one test decides
    // where colours are looked up, which scheme counts towards the kept text and whether the
    // layout's colours are compared with the file's.
    grammar::RegisteredScheme registered;
    // What the band's names are looked up in: the scheme's colours that the
    // band reads, its first kSchemeColorCount, as far as they are read (a
    // name is looked up against those before it). Never more, so a scheme of
    // many colours costs each lookup no more than the band's own table does.
    NameList colours;
    // Why the band finds no scheme element and so does not start; said at
    // the first band, then empty.
    std::string schemeMissing;
    uint64_t schemeUnits = 0;  // of the scheme the band keeps, as XML
    // Set from the default element at the first band and added to the top of each row, in later
    // bands too.
    long defaultPaddingTop = 0;
    grammar::FontCheck fonts;
};

// One band's check.
class TemplateCheck::Band {
public:
    // The layout and the place are held by reference and must outlive the band. CheckBand keeps to
    // this by making the band a local that ends with the call.
    Band(Layout& layout, const HomeScreenBandPlace& place, Node plugin, Node def, IHomeScreenLayoutFindings* sink)
        : m_layout(layout), m_place(place), m_plugin(std::move(plugin)), m_default(std::move(def)), m_out(sink) {}

    void CheckLayoutElements(const Node& root);
    void CheckPlugin();

private:
    // Joins the two halves of an attribute check: the names are compared with the list given here,
    // and the values go to CheckValue through the callback. A new attribute therefore needs its
    // name in the element's list and, when its value has a form to check, a kind in ValueKinds or
    // a case in CheckRules.
    void CheckAttributes(const Node& e, const NameList& known, const std::string& where) {
        grammar::CheckAttributeNames(m_out, e, known, where, [&](const Attr& a) { CheckValue(a); });
    }
    void CheckValue(const Attr& a);
    void CheckColour(const Attr& a, bool transparentAllowed);
    bool CheckPicture(const Attr& a, grammar::PictureInfo* info);  // false when nothing is drawn
    void CheckScheme(const Node& scheme);
    void CheckSchemeColourOverridden(const Node& color);
    void CheckActionTarget(const Attr& target);
    void CheckDefault();
    void CheckKeptSize();
    void CheckContent(const Node& parent, bool inRow, long rowTop, int depth);
    void CheckIcon(const Node& icon, long top);
    void CheckRowTexts(const Node& parent);
    bool CheckRules(const Attr& a);
    void CheckPluralForms(const Node& field);
    void CheckConditionalFormats(const Node& parent);
    bool IsSelectedFormat(const Node& format) const { return format.Attribute("state").value == Known().selected; }

    Layout& m_layout;
    const HomeScreenBandPlace& m_place;
    Node m_plugin;
    Node m_default;
    Findings m_out;
    // Stays at the default when the plugin has no height attribute, so icons are still measured
    // against a plausible band, although the height reported is then 0.
    long m_height = kTasksDefaultHeight;
};

// Valid forms return before any text is built. What remains is sorted by its beginning: a number
// sign means a malformed number, COLOR means a scheme name that may be unknown, and anything else,
// the empty value included, is neither.
void TemplateCheck::Band::CheckColour(const Attr& a, bool transparentAllowed) {
    const std::string& text = a.value;
    if (text == "transparent" && transparentAllowed) return;
    if (grammar::IsSixDigitColour(text)) return;
    const std::string intro = Quoted(a) + ": ";
    if (!text.empty() && text[0] == '#') {
        // Asking the band's own parser lets the finding show the colour that will really be
        // painted. A COLORREF keeps red in its lowest byte, so the three parts are taken out one
        // by one to print them in red, green, blue order.
        const COLORREF reading = ParseColor(hs::ToUtf16(text).c_str());
        // One number sign, six digits and the closing zero make 8 characters.
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", GetRValue(reading), GetGValue(reading), GetBValue(reading));
        m_out.Add(a, intro + "a colour is #RRGGBB with six hexadecimal digits; the tasks band reads it as " + hex);
        return;
    }
    // The comparison heeds case and fails for a text shorter than five characters, so "color1" and
    // "COL" both land here.
    if (text.compare(0, 5, "COLOR") != 0) {
        const std::string why = text == "transparent" ? "'transparent' is only for bgcolor and bgtext; "
                                                      : "not #RRGGBB and not a scheme name (those begin with COLOR); ";
        m_out.Add(a, intro + why + "the tasks band paints it black");
    } else if (!grammar::Contains(m_layout.colours, text)) {
        // The finding names the place where the colours came from, so that the reader looks in the
        // registered file and not in a scheme element that the band passes over.
        const std::string& file = m_layout.registered.file;
        const std::string source = file.empty() ? "the layout's scheme" : "the colour scheme file " + file;
        m_out.Add(a, intro + "no colour of that name in " + source + grammar::Suggestion(text, m_layout.colours) +
                         "; the tasks band paints it black");
    }
}

// The band's picture names: absolute, or in the Home folder of the
// application-data folder.
bool TemplateCheck::Band::CheckPicture(const Attr& a, grammar::PictureInfo* info) {
    // Backslashes are turned first so that the test for an absolute path sees one kind of
    // separator. For example, icons\a.png becomes icons/a.png and, having no leading slash, is
    // looked for below the Home folder.
    std::string path = a.value;
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty() || path[0] != '/') path = hs::AppDataFolder() + "/Home/" + path;
    // The ending is judged before the disk is searched: a file that exists but has another ending
    // would still not be drawn, and saying that it was missing would mislead.
    if (!ReadsPictureType(a.value)) {
        m_out.Add(a, Quoted(a) +
                         ": the tasks band reads pictures by their ending: .gif, .ico, .jpg, .png, .bmp, "
                         ".exe, .dll or .lnk; nothing is drawn");
        return false;
    }
    const grammar::PictureSearch search = grammar::FindPicture({path});
    if (search.found.empty()) {
        // When something stands at the path but is not a regular file, the finding says what it
        // is; otherwise it lists the places searched.
        const std::string kind = hs::NotRegularFileReason(path);
        m_out.Add(a, Quoted(a) + ": " +
                         (kind.empty() ? "no such picture (looked for " + grammar::PlacesText(search.looked) + ")"
                                       : path + " is " + kind) +
                         "; nothing is drawn");
        return false;
    }
    // The decode comes after the search and works on the path that was found, while the type is
    // still taken from the name in the attribute.
    if (const std::string why = WhyPictureDoesNotLoad(m_layout.pictures, search.found, a.value); !why.empty()) {
        m_out.Add(a, Quoted(a) + ": " + why + "; nothing is drawn");
        return false;
    }
    // Filled only on success. Callers that do not need the measurements pass null, as the
    // background image does.
    if (info) *info = grammar::SniffPicture(search.found);
    return true;
}

// The attributes of text that reads right and of task items: true when the
// attribute is one of them.
bool TemplateCheck::Band::CheckRules(const Attr& a) {
    // The return value says whose attribute it is, not whether its value is good: true comes back
    // after a finding too, so that CheckValue does not judge the same value again. The last
    // argument of each check tells the user what the band does with a value it cannot use.
    const Names& k = Known();
    if (a.name == k.when) {
        if (grammar::ContainsNoCase(k.numbered, a.value)) return true;
        // Separates two mistakes. A field that exists but has no number gets a plain statement,
        // while an unknown name gets a suggestion from the numbered fields.
        const bool field = LookupDataField(hs::ToUtf16(a.value).c_str()) != DF_UNKNOWN;
        m_out.Add(a, Quoted(a) + ": " +
                         (field ? "'" + a.value + "' has no number to compare"
                                : "no counter of that name" + grammar::Suggestion(a.value, k.numbered)) +
                         "; what it is on never shows");
    } else if (a.name == k.above) {
        grammar::CheckNumber(m_out, a, INT32_MIN, INT32_MAX, "the tasks band reads 0");
    } else if (a.name == k.kind) {
        grammar::CheckKeyword(m_out, a, k.taskKinds, "it shows no task");
    } else if (a.name == k.index) {
        grammar::CheckNumber(m_out, a, 1, kMaxTaskIndex, "the tasks band reads the first task");
    } else if (a.name == k.collapse) {
        grammar::CheckKeyword(m_out, a, {k.collapseYes}, "the row keeps its place");
    } else if (a.name == k.argument) {
        grammar::CheckKeyword(m_out, a, k.actionArguments, "the program is given no task");
    } else {
        return false;
    }
    return true;
}

// Forms for some categories and none for "other": a number of another
// category shows alone.
void TemplateCheck::Band::CheckPluralForms(const Node& field) {
    const Names& k = Known();
    // One finding for the whole element, however many forms it has. An element with no forms at
    // all is fine, because it asks for no plural text.
    bool any = false;
    for (const std::string& form : k.pluralForms) any = any || field.Attribute(form.c_str());
    if (any && !field.Attribute(k.other.c_str()))
        m_out.Add(field, "<" + field.Name() + "> has plural forms but no " + k.other +
                             "=: numbers of the other categories show as the number alone");
}

// A threshold without its field, on the element or on a `format` inside
// it; a `format` inside a row is read when it has a condition.
void TemplateCheck::Band::CheckConditionalFormats(const Node& parent) {
    const Names& k = Known();
    auto aboveAlone = [&](const Node& e) {
        if (const Attr above = e.Attribute(k.above.c_str()); above && !e.Attribute(k.when.c_str()))
            m_out.Add(above, Quoted(above) + " without " + k.when + "=: it is not read");
    };
    aboveAlone(parent);
    for (const Node& f : parent.Elements()) {
        // A format without a condition is passed over here. Inside a row, CheckContent then hands
        // it to the check for unknown elements.
        if (f.Name() != k.format || !f.Attribute(k.when.c_str())) continue;
        CheckAttributes(f, k.conditionalFormat, "with " + k.when + "=");
    }
}

void TemplateCheck::Band::CheckValue(const Attr& a) {
    // The rule attributes go first because they have checks of their own. Other names are looked
    // up in the kinds table, and a name that is not there, such as an icon's file name, passes
    // without a finding; CheckIcon looks at those itself.
    const Names& k = Known();
    if (CheckRules(a)) return;
    const auto kind = k.values.find(a.name);
    if (kind == k.values.end()) return;  // a text of any kind
    // The height gets an extra clause because reading it as 0 hides the whole band, whereas 0
    // elsewhere affects just one item.
    const std::string notANumber =
        std::string("the tasks band reads 0") + (a.name == k.height ? ", and a band of height 0 does not show" : "");
    switch (kind->second) {
        case FormatValue::kSize:
            // Sizes start at 0, while the positions below may be negative. Icon indexes and time
            // offsets come through the position case as well.
            grammar::CheckNumber(m_out, a, 0, kMaxBandHeight, notANumber);
            break;
        case FormatValue::kPosition:
            grammar::CheckNumber(m_out, a, -kMaxBandHeight, 100000, notANumber);
            break;
        case FormatValue::kColor:
            CheckColour(a, false);
            break;
        case FormatValue::kColorOrTransparent:
            CheckColour(a, true);
            break;
        case FormatValue::kHorizontal:
            grammar::CheckKeyword(m_out, a, k.horizontal, "aligned left");
            break;
        case FormatValue::kVertical:
            grammar::CheckKeyword(m_out, a, k.vertical, "aligned at the top");
            break;
        case FormatValue::kBackgroundImage:
            // The image's own dimensions are not compared with anything here, so no measurements
            // are asked for.
            CheckPicture(a, nullptr);
            break;
        case FormatValue::kLang:
            break;  // carried, never painted
        case FormatValue::kFontFace:
            m_layout.fonts.Check(m_out, a);
            break;
        case FormatValue::kFontSize:
            grammar::CheckNumber(m_out, a, 1, 1000, notANumber);
            break;
        case FormatValue::kFontStyle:
            grammar::CheckFontStyle(m_out, a);
            break;
        case FormatValue::kFontWeight:
            grammar::CheckFontWeight(m_out, a);
            break;
    }
}

void TemplateCheck::Band::CheckScheme(const Node& scheme) {
    const Names& k = Known();
    // Counts colour elements alone. Unknown elements are reported and skipped before the counter
    // moves, so they do not use up places in the band's table.
    int count = 0;
    for (const Node& c : scheme.Elements()) {
        if (c.Name() != k.color) {
            grammar::CheckUnknownElement(m_out, c, {k.color}, "<" + k.scheme + ">", "it is not read");
            continue;
        }
        // Said once, at the first colour past the table: the rest are the same story.
        if (++count == kSchemeColorCount + 1)
            m_out.Add(c, "more than " + std::to_string(kSchemeColorCount) +
                             " colours in the scheme: this one and those after it are not read");
        // Attributes are checked on colours past the table too, so a misspelt name there is still
        // reported.
        for (const Attr& a : c.Attributes()) {
            if (a.name == k.colorValue) {
                // This runs before the colour's own name is added below. With the layout's own
                // scheme, a value can therefore refer to the colours above it, but not to itself
                // or to one further down.
                CheckColour(a, false);
            } else if (a.name != k.colorName) {
                m_out.Add(a, "unknown attribute '" + a.name + "' on <" + k.color + ">" +
                                 grammar::Suggestion(a.name, {k.colorName, k.colorValue}) + ": it is not read");
            }
        }
        if (count > kSchemeColorCount) continue;  // not read by the band
        // When the registry names a file, the list already holds that file's names. Adding the
        // layout's names as well would let a colour pass here that the band cannot find.
        if (m_layout.registered.file.empty()) m_layout.colours.push_back(c.Attribute("name").value);
        else CheckSchemeColourOverridden(c);
    }
}

// With a colour scheme file named in the registry the band reads its colours
// there and never this scheme, so a colour changed here has no effect. Said
// only where the two differ: a layout that repeats the file's colours (the
// starter files) shows what it paints.
void TemplateCheck::Band::CheckSchemeColourOverridden(const Node& color) {
    const grammar::RegisteredScheme& file = m_layout.registered;
    if (!file.readable || !file.hasScheme) return;  // the band does not start; said at the band
    if (!grammar::IsFile(file.file)) return;        // not read for its content; said on its own line
    // Both the name and the value are needed for a comparison; a colour lacking either is left
    // alone.
    const Attr name = color.Attribute(Known().colorName.c_str());
    const Attr value = color.Attribute(Known().colorValue.c_str());
    if (!name || !value) return;
    const auto at = std::find(file.names.begin(), file.names.end(), name.value);
    // Names and values run in parallel, so the position of the name finds its value. The position
    // is used only after the test for a name that was not found.
    const size_t index = static_cast<size_t>(at - file.names.begin());
    std::string there;
    if (at == file.names.end()) there = "which has no colour of that name";
    else if (!grammar::EqualNoCase(file.values[index], value.value)) there = "which has " + file.values[index];
    else return;
    m_out.Add(value, Quoted(value) + ": the tasks band takes its colours from the colour scheme file " + file.file +
                         " that the registry names, " + there +
                         ", not from the layout's <scheme>: this colour has no effect (change it in that file, or "
                         "let the layout's scheme apply with homescreen scheme --none)");
}

// The action key's program, looked for as the shell will look for it. A
// layout with no target opens the band's default, which no desktop has: that
// is the band's own choice and not reported.
void TemplateCheck::Band::CheckActionTarget(const Attr& target) {
    // An empty reason means that the target can be started; any other text becomes the middle of
    // the finding.
    const std::string why = hs::WhyTargetStartsNothing(hs::HostPath(hs::ToUtf16(target.value).c_str()));
    if (why.empty()) return;
    m_out.Add(target, Quoted(target) + ": " + why +
                          "; the action key starts nothing (install todoman or the desktop's task program, or name "
                          "yours: a program, a command line or a desktop entry)");
}

// The band keeps its scheme, <default> and <plugin> as one text, which its
// configuration stream must carry back whole; a longer one it refuses.
void TemplateCheck::Band::CheckKeptSize() {
    // Adds the scheme, the default element, this plugin and the fixed overhead, all counted in the
    // same units. The scheme's share was measured at the first band. A sum equal to the limit
    // still passes, and the finding goes on the plugin because that is the part which differs from
    // band to band.
    const uint64_t units = m_layout.schemeUnits + grammar::XmlUnitsOf(m_default.Get()) +
                           grammar::XmlUnitsOf(m_plugin.Get()) + kConfigurationOverheadUnits;
    if (units > kMaxConfigurationUnits) m_out.Add(m_plugin, KeptTextTooLong(units));
}

void TemplateCheck::Band::CheckDefault() {
    const Names& k = Known();
    CheckAttributes(m_default, grammar::Join({&k.item, &k.band}), "in <default>");
    // Cleared after the first format, whatever its state. With a plain format followed by a
    // selected one, both are reported: the first for its state, the second for its place. Their
    // attributes are checked in either case.
    bool first = true;
    for (const Node& c : m_default.Elements()) {
        if (c.Name() != k.format) {
            grammar::CheckUnknownElement(m_out, c, {k.format}, "<default>", "it is not read");
            continue;
        }
        if (!first || !IsSelectedFormat(c))
            m_out.Add(
                c, "only the first <format> of <default>, and only with state=\"selected\", is read: this one is not");
        CheckAttributes(c, grammar::Join({&k.item, &k.band}, {k.state}), "in <default>");
        first = false;
    }
}

// What the band reads of the layout around it: once, at its first band.
void TemplateCheck::Band::CheckLayoutElements(const Node& root) {
    Layout& l = m_layout;
    // Read before anything else here, since the colour list, the text about a missing scheme and
    // the size count below all depend on whether a file is registered.
    l.registered = grammar::ReadRegisteredScheme();
    const std::string& file = l.registered.file;
    // A registered file takes the place of the layout's scheme altogether. If it has trouble, the
    // band is reported as not starting, even when the layout has a good scheme element of its own.
    if (!file.empty()) {
        if (l.registered.readable) {
            const NameList& names = l.registered.names;
            // The list is cut at the table's length; the min keeps the end iterator inside a
            // shorter one.
            l.colours.assign(names.begin(), names.begin() + std::min<size_t>(names.size(), kSchemeColorCount));
        }
        if (!l.registered.trouble.empty())
            l.schemeMissing = "the colour scheme file " + file + " " + l.registered.trouble +
                              " (mend it, or homescreen scheme --none)";
    } else if (!root.Child(Known().scheme)) {
        l.schemeMissing =
            "the layout has no <scheme> element and no colour scheme file is named "
            "(add <scheme/> beside <default>)";
    }
    l.schemeUnits = file.empty() ? grammar::XmlUnitsOf(root.Child(Known().scheme).Get()) : l.registered.schemeUnits;
    // The scheme first: colours anywhere may use its names.
    for (const Node& c : root.Elements())
        if (c.Name() == Known().scheme) CheckScheme(c);
    if (m_default) CheckDefault();
    // Stored in the shared layout because later bands do not come through this method, yet their
    // rows start below the same padding.
    if (Attr a = m_default.Attribute("padding-top")) grammar::ConvertsToNumber(a.value, &l.defaultPaddingTop);
}

// Looks at the literal text directly inside a label or text group for the ways it would be laid
// out unexpectedly: blanks that vanish between items, and a width or side padding that the text
// takes over from its parent. Deeper groups are handled when CheckContent reaches them.
void TemplateCheck::Band::CheckRowTexts(const Node& parent) {
    const std::string w = parent.Attribute("w").value;
    const bool paddedSides = parent.Attribute("padding-left") || parent.Attribute("padding-right");
    // All child nodes are taken, not just the elements, because the texts lie between the elements
    // and the finding names the neighbours by index.
    const std::vector<Node> children = parent.Children();
    for (size_t i = 0; i < children.size(); ++i) {
        const Node& c = children[i];
        if (!c.IsText()) continue;
        const std::string text = c.Text();
        // Blank texts are settled here and do not reach the width and padding tests. One blank
        // between two items on the same line is reported; the same blank together with a line
        // break is not, nor is a blank at the start or end of the row.
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
            // A line break between items reads as layout, not as a space.
            if (i > 0 && i + 1 < children.size() && text.find('\n') == std::string::npos)
                m_out.Add(c, "the blank between <" + children[i - 1].Name() + "> and <" + children[i + 1].Name() +
                                 "> is dropped, so the items touch: put the blank inside a neighbouring text, or use "
                                 "padding-left or padding-right");
            continue;
        }
        // The width comes before the padding, so a text gets at most one of the two findings. Both
        // advise the same cure, a text group of its own.
        if (!w.empty())
            m_out.Add(c, "literal text inside <" + parent.Name() + " w=\"" + w +
                             "\"> takes that w as its own width and is cut to it: put the text in a <text> group");
        else if (paddedSides)
            m_out.Add(c, "literal text inside <" + parent.Name() +
                             "> takes its padding-left and padding-right as its own: the space comes twice; put the "
                             "text in a <text> group");
    }
}

// Works out which picture the icon draws, then how tall it will be, then whether it fits in the
// band. A named file wins over a theme name, and each way of drawing nothing returns early, so the
// height test at the end runs only for a picture that will be shown.
void TemplateCheck::Band::CheckIcon(const Node& icon, long top) {
    const Names& k = Known();
    CheckAttributes(icon, grammar::Join({&k.item, &k.icon, &k.conditions}), "");
    // The first spelling that is there, as the icon reader takes it.
    auto firstOf = [&](const NameList& spellings) {
        // The second spelling counts only when the first is absent. An empty value in the first
        // spelling still hides the second.
        Attr a = icon.Attribute(spellings[0].c_str());
        return a ? a : icon.Attribute(spellings[1].c_str());
    };
    Attr file = firstOf(k.iconFile);
    const Attr themed = icon.Attribute(k.iconThemeName.c_str());
    // An empty file name is treated as none, which lets the theme name on the same element supply
    // the icon.
    if (file && file.value.empty()) file = Attr();
    if (!file && themed.value.empty()) {
        m_out.Add(icon, "<" + icon.Name() + "> without filename or name: nothing is drawn");
        return;
    }
    const Attr sizeAttr = firstOf(k.iconSize);
    long size = kDefaultIconSize;
    if (sizeAttr) {
        const std::string& s = sizeAttr.value;
        const std::string large = Utf8(kLargeIconKeyword), small = Utf8(kSmallIconKeyword);
        // The band's own reader turns the text into pixels and falls back to the default size. The
        // finding can therefore state the size that will be used, not just that the text is odd.
        size = IconSizeFromText(hs::ToUtf16(s).c_str(), kDefaultIconSize);
        const std::string intro = Quoted(sizeAttr) + ": not " + small + ", " + large + " or pixels";
        const bool plain = s == large || s == small || grammar::IsWholeNumber(s);
        // A text that is neither a keyword nor a whole number ends in one of two ways. When the
        // default size results, the finding suggests the keywords; when another number was read
        // from its beginning, the finding names that number.
        if (!plain && size == kDefaultIconSize)
            m_out.Add(sizeAttr, intro + grammar::Suggestion(s, {small, large}) + "; the icon is " +
                                    std::to_string(kDefaultIconSize) + " pixels");
        else if (!plain)  // read as "%d" reads it: the number it begins with
            m_out.Add(sizeAttr, intro + "; read as " + std::to_string(size) + " pixels");
    }
    // The size asked is the first estimate. A theme picture may lower it below, and a named
    // picture other than an ICO replaces it with its own height.
    long height = size;
    grammar::PictureInfo info;
    if (!file) {
        // As the band looks it up; what it finds is shown at the size asked.
        const IconThemeLookup found = FindThemeIcon(themed.value, static_cast<int>(size));
        std::string unusable;
        // Only an SVG: drawn out as a square of the size asked, when it draws.
        const bool drawn = found.path.empty() && !found.svg.empty() &&
                           hs::CheckSvgIcon(found.svg, static_cast<int>(size), ScreenPictureScale(), &unusable);
        // Nothing is shown when there is neither a readable picture nor an SVG that draws. The
        // finding then mentions the nearest miss, first the SVG with its reason, else the first
        // file passed over, so that the user does not search for an icon that is in fact
        // installed.
        if (found.path.empty() && !drawn) {
            const std::string only =
                !unusable.empty()          ? " (only " + found.svg + ", which cannot be drawn: " + unusable + ")"
                : found.passedOver.empty() ? std::string()
                                           : " (only " + found.passedOver.front() + ", which is not read)";
            m_out.Add(themed, Quoted(themed) + ": no PNG icon of that name in the icon themes" + only +
                                  "; nothing is drawn");
            return;
        }
        // Scaled down to fit the size asked, never up.
        const grammar::PictureInfo picture = drawn ? grammar::PictureInfo() : grammar::SniffPicture(found.path);
        // The longer side is made to fit and the height shrinks in proportion. A picture 64 wide
        // and 32 high at size 16 gives 32 * 16 / 64 = 8; one 12 wide and 10 high stays 10. A drawn
        // SVG has no measurements here and keeps the size asked.
        const long side = std::max(picture.width, picture.height);
        if (picture.height > 0) height = side > size ? picture.height * size / side : picture.height;
    } else if (!CheckPicture(file, &info)) {
        return;
    }
    // The measurements are filled only for a named file, so a theme icon skips this block. An ICO
    // skips it too and keeps the size asked.
    if (!info.type.empty() && info.type != "ICO" && info.height > 0) {
        height = info.height;
        // Said only when a size was written, because a size left out promises nothing. Either side
        // differing is enough.
        if (sizeAttr && (info.width != size || info.height != size))
            m_out.Add(sizeAttr,
                      Quoted(sizeAttr) + ": " + file.value + " is a " + std::to_string(info.width) + "x" +
                          std::to_string(info.height) + " " + info.type +
                          " picture, drawn at its own size; only icon files and programs have icons of each size");
    }
    long padTop = 0;
    if (Attr p = icon.Attribute("padding-top")) grammar::ConvertsToNumber(p.value, &padTop);
    // With a row top of 4, a padding of 2 and a height of 32, the icon ends at 38, which is 8
    // pixels below a band 30 high.
    const long bottom = top + padTop + height;
    // A band of height 0 is left out: it does not show at all and has its own finding, and every
    // icon in it would seem to stick out.
    if (bottom > m_height && m_height > 0)
        m_out.Add(icon, (file ? file.value : themed.value) + " reaches " + std::to_string(bottom - m_height) +
                            " pixels below the band's height of " + std::to_string(m_height) +
                            (m_place.last ? ": it is cut at the screen's bottom" : ": it is drawn into the next band"));
}

void TemplateCheck::Band::CheckContent(const Node& parent, bool inRow, long rowTop, int depth) {
    // Walks the tree with three facts from above: whether a label encloses this place, where that
    // row starts and how deep the walk is. A label sets the first two afresh; a text group hands
    // them on unchanged. Elements outside a row are reported as not painted, but their attributes
    // are still checked, so that moving them into a row brings no surprises.
    const Names& k = Known();
    // The band stops reading at the same depth, which also keeps this walk
    // off the end of the stack.
    if (depth >= kMaxTemplateDepth) {
        // At the depth limit, a finding is made only when something inside would be lost; an
        // element without children is read whole.
        if (parent.HasChildren())
            m_out.Add(parent, "nested " + std::to_string(kMaxTemplateDepth) +
                                  " elements deep: the tasks band reads nothing inside this one");
        return;
    }
    for (const Node& c : parent.Elements()) {
        const std::string& name = c.Name();
        if (name == k.format && inRow && c.Attribute(k.when.c_str())) {
            continue;  // the enclosing element's conditional format, checked with it
        }
        if (name == k.label) {
            CheckAttributes(c, grammar::Join({&k.item, &k.conditions}, {k.collapse}), "");
            CheckConditionalFormats(c);
            // A missing attribute counts as 0 in the sum for the row's top.
            long y = 0, padTop = 0;
            if (Attr a = c.Attribute("y")) grammar::ConvertsToNumber(a.value, &y);
            if (Attr a = c.Attribute("padding-top")) grammar::ConvertsToNumber(a.value, &padTop);
            CheckRowTexts(c);
            // With a default padding of 2, y of 10 and a padding-top of 3, the row starts at 15.
            // The enclosing rowTop is not added, so a label inside a label is measured from its
            // own y alone.
            CheckContent(c, true, m_layout.defaultPaddingTop + y + padTop, depth + 1);
        } else if (name == k.text) {
            CheckAttributes(c, grammar::Join({&k.item, &k.conditions}), "");
            CheckConditionalFormats(c);
            if (!inRow) m_out.Add(c, "<" + k.text + "> outside every <" + k.label + ">: it is never painted");
            CheckRowTexts(c);
            CheckContent(c, inRow, rowTop, depth + 1);
        } else if (grammar::Contains(k.icons, name)) {
            CheckConditionalFormats(c);
            if (!inRow) m_out.Add(c, "<" + name + "> outside every <" + k.label + ">: it is never painted");
            // The row's top goes along so that the icon's lower edge can be compared with the
            // band's height.
            CheckIcon(c, rowTop);
        } else if (grammar::Contains(k.taskElements, name)) {
            CheckAttributes(c, grammar::Join({&k.item, &k.conditions, &k.taskAttributes}), "");
            CheckConditionalFormats(c);
            // One finding at most: outside a row the element is not painted anyway, so the missing
            // kind is mentioned only inside one.
            if (!inRow)
                m_out.Add(c, "<" + name + "> outside every <" + k.label + ">: it is never painted");
            else if (!c.Attribute(k.kind.c_str()))
                m_out.Add(c, "<" + name + "> without " + k.kind + "=: it shows no task");
        } else if (grammar::ContainsNoCase(k.counters, name) || grammar::ContainsNoCase(k.otherFields, name)) {
            // Time fields take offset and size attributes, countable fields take plural forms, and
            // the rest take neither. A field in both lists would be checked as a time field.
            const bool time = grammar::ContainsNoCase(k.timeFields, name);
            const bool numbered = grammar::ContainsNoCase(k.countable, name);
            CheckAttributes(c,
                            time       ? grammar::Join({&k.item, &k.timeField, &k.conditions})
                            : numbered ? grammar::Join({&k.item, &k.conditions, &k.pluralForms})
                                       : grammar::Join({&k.item, &k.conditions}),
                            "");
            CheckConditionalFormats(c);
            if (numbered) CheckPluralForms(c);
            if (!inRow) {
                m_out.Add(c, "<" + name + "> outside every <" + k.label + ">: it is never painted");
            } else if (!grammar::ContainsNoCase(k.counters, name) &&
                       !IsFilled(LookupDataField(hs::ToUtf16(name).c_str()))) {
                // The list of counters is put together only when the finding is made, to show the
                // user which names would give a real number.
                std::string counters;
                for (const std::string& n : k.counters) counters += (counters.empty() ? "" : ", ") + n;
                m_out.Add(c,
                          "<" + name + "> is not counted on this system: it shows 99 (the counters: " + counters + ")");
            }
        } else if (inRow) {
            // Inside a row, a name that matched nothing above is unknown. Outside one, format,
            // background and action are excepted, because CheckPlugin has already dealt with them
            // as children of the plugin.
            grammar::CheckUnknownElement(m_out, c, k.rowElements, "a row", "neither it nor its content is drawn");
        } else if (name != k.format && name != k.background && name != k.action) {
            grammar::CheckUnknownElement(m_out, c, k.pluginElements, "the tasks band's <plugin>",
                                         "neither it nor its content is drawn");
        }
    }
}

// The order matters here. The height is settled first, since the content walk compares icons with
// it; the child elements come next, because they decide whether the band has a selected look; the
// content and the question of selection come last.
void TemplateCheck::Band::CheckPlugin() {
    const Names& k = Known();
    const Attr height = m_plugin.Attribute(k.height.c_str());
    // A height that is not a number becomes 0, as the band reads it.
    if (height && !grammar::ConvertsToNumber(height.value, &m_height)) m_height = 0;
    // Keeps three cases apart: no height at all, a height written as 0, and a height that is not a
    // number. The last gets no finding here, because the attribute check below reports it with its
    // own text.
    if (!height)
        m_out.Add(m_plugin, "the tasks band has no height: it is 0 pixels high and does not show");
    else if (m_height == 0 && grammar::ConvertsToNumber(height.value, &m_height))
        m_out.Add(height, Quoted(height) + ": a band of height 0 does not show");
    // A missing height is passed on as 0, although m_height still holds the default for measuring
    // icons.
    m_out.Height(height ? m_height : 0);
    if (!m_layout.schemeMissing.empty()) {
        // Every tasks band fails alike: said once, at the first.
        m_out.Add(m_plugin, "the tasks band does not start: " + m_layout.schemeMissing);
        // Emptying the text is what stops the next band from repeating it, so it must come after
        // the finding that uses it.
        m_layout.schemeMissing.clear();
    }
    CheckKeptSize();
    CheckAttributes(m_plugin, {grammar::kClassAttribute, k.height}, "of the tasks band");
    // Starts with the first format of the default element, the one that CheckDefault accepts
    // there. The loop may turn it true for a selected format in the plugin or its background, and
    // nothing turns it back.
    bool selectedLook = IsSelectedFormat(m_default.Child(k.format));
    for (const Node& c : m_plugin.Elements()) {
        if (c.Name() == k.format) {
            CheckAttributes(c, grammar::Join({&k.item}, {k.state}), "");
            // A format without a state is the normal look and passes quietly; only a state with
            // some other value is reported.
            if (IsSelectedFormat(c))
                selectedLook = true;
            else if (Attr s = c.Attribute(k.state.c_str()))
                m_out.Add(
                    s, Quoted(s) + ": the only state is '" + k.selected + "'; this format applies to the normal look");
        } else if (c.Name() == k.background) {
            CheckAttributes(c, k.band, "");
            for (const Node& f : c.Elements()) {
                if (f.Name() != k.format) {
                    grammar::CheckUnknownElement(m_out, f, {k.format}, "<" + k.background + ">", "it is not read");
                    continue;
                }
                CheckAttributes(f, grammar::Join({&k.band}, {k.state}), "in <" + k.background + ">");
                if (IsSelectedFormat(f)) selectedLook = true;
            }
        } else if (c.Name() == k.action) {
            // The action takes the task attributes because it can hand a chosen task to the
            // program. An argument without a kind chooses no task, hence the finding below.
            CheckAttributes(c, grammar::Join({&k.taskAttributes}, {Utf8(kActionTarget), k.argument}), "");
            if (c.Attribute(k.argument.c_str()) && !c.Attribute(k.kind.c_str()))
                m_out.Add(c, "<" + k.action + "> with " + k.argument + "= but no " + k.kind +
                                 "=: the program is given no task");
            if (const Attr target = c.Attribute(Utf8(kActionTarget).c_str())) CheckActionTarget(target);
        }
    }
    // Starts outside any row at depth 0. The padding given here serves as the top for icons that
    // stand outside a label; each label works out its own.
    CheckContent(m_plugin, false, m_layout.defaultPaddingTop, 0);
    // Asked only of the band that the user wants shown as selected; for the others a missing
    // selected look makes no visible difference.
    if (m_place.select == m_place.number && !selectedLook)
        m_out.Add(m_plugin,
                  "--select " + std::to_string(m_place.number) +
                      ": the tasks band has no selected look, so it looks the same selected; give <default> a "
                      "first child <format state=\"selected\" bgcolor=... fgcolor=.../>");
}

// The constructor and destructor are defined here, after Layout, because the owning pointer needs
// the complete type to delete it.
TemplateCheck::TemplateCheck() = default;
TemplateCheck::~TemplateCheck() = default;

// The shared Layout is made at the first call and kept for later ones, so pictures are not decoded
// again and the scheme's colours remain known. The Band itself lasts for this call alone.
void TemplateCheck::CheckBand(IXMLDOMNode* pluginElement, IXMLDOMNode* defaultElement, const HomeScreenBandPlace& place,
                              IHomeScreenLayoutFindings* findings) {
    Node plugin(hs::ComPtr<IXMLDOMNode>::Retain(pluginElement));
    Band band(*(m_layout ? m_layout : (m_layout = std::make_unique<Layout>())), place, plugin,
              Node(hs::ComPtr<IXMLDOMNode>::Retain(defaultElement)), findings);
    // The plugin's parent holds the scheme element. This must run before CheckPlugin, which reads
    // the colours, the missing-scheme text, the scheme's size and the default padding stored by
    // it. A later band relies on what the first one left in the Layout.
    if (place.firstOfKind) band.CheckLayoutElements(plugin.Parent());
    band.CheckPlugin();
}
