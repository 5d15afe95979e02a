#include "homescreen/layout_check.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "grammar/layout_grammar.h"
#include "homescreen/home_screen.h"
#include "homescreen/layout.h"
#include "homescreen/literal_entities.h"
#include "homescreen/options.h"
#include "homescreen/registration.h"
#include "homescreen/store_messages.h"
#include "homescreen/text_places.h"
#include "host/home_screen.h"
#include "platform/base/wide_string.h"
#include "platform/com/com.h"
#include "platform/com/com_object.h"
#include "platform/com/plugin_interface.h"
#include "platform/kernel/files.h"
#include "platform/taskstore/task_store.h"

namespace homescreen {
namespace {

using grammar::Attr;
using grammar::Node;

// The layout's own limit (the load refuses larger files).
constexpr size_t kMaxLayoutBytes = 64u * 1024 * 1024;

// The file's bytes, to count lines and columns in; empty for anything but a
// regular file (a FIFO would hold the check for good).
std::string ReadText(const std::string& path) {
    std::string bytes, why;
    std::FILE* in = hs::OpenRegularStream(path, &why);
    if (!in) return bytes;
    char chunk[65536];
    for (size_t n; bytes.size() < kMaxLayoutBytes && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        bytes.append(chunk, n);
    std::fclose(in);
    return bytes;
}

// Where each finding lies in the text, as the plug-ins report them.
class FindingSink final : public hs::ComObject<FindingSink, IHomeScreenLayoutFindings, IHomeScreenLayoutHeights> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return hs::FindInterface(riid, ppv,
                                 {{IID_IUnknown, static_cast<IHomeScreenLayoutFindings*>(this)},
                                  {IID_IHomeScreenLayoutFindings, static_cast<IHomeScreenLayoutFindings*>(this)},
                                  {IID_IHomeScreenLayoutHeights, static_cast<IHomeScreenLayoutHeights*>(this)}});
    }
    HRESULT BandHeight(LONG height) override {
        m_height += std::clamp<LONG>(height, 0, kHomeScreenMaxBandHeight);
        ++m_heightsSaid;
        return S_OK;
    }
    int64_t Height() const { return m_height; }
    size_t HeightsSaid() const { return m_heightsSaid; }
    HRESULT Report(IXMLDOMNode* where, LPCWSTR text) override {
        size_t offset = 0;
        if (!where || !hs::GetXmlSourceOffset(where, &offset)) offset = 0;
        m_found.push_back({offset, hs::ToUtf8(text ? text : u"")});
        return S_OK;
    }
    void Add(const Node& where, const std::string& text) { Report(where.Get(), hs::ToUtf16(text).c_str()); }
    void Add(const Attr& where, const std::string& text) { Report(where.node.Get(), hs::ToUtf16(text).c_str()); }
    std::vector<std::pair<size_t, std::string>>& Found() { return m_found; }

private:
    friend class hs::ComObject<FindingSink, IHomeScreenLayoutFindings, IHomeScreenLayoutHeights>;
    ~FindingSink() = default;
    std::vector<std::pair<size_t, std::string>> m_found;  // offset in the text, what is wrong
    int64_t m_height = 0;                                 // of the bands whose check said theirs
    size_t m_heightsSaid = 0;
};

void CheckRoot(FindingSink& out, const Node& root) {
    for (const Attr& a : root.Attributes()) {
        COLORREF ignored = 0;
        bool transparent = false;
        if (a.name == "bgcolor") {
            if (!ParseBackground(a.value, &ignored, &transparent))
                out.Add(a, Quoted(a) + ": the screen's colour is #RRGGBB or transparent; the layout does not load");
        } else if (a.name.compare(0, 5, "xmlns") != 0) {
            out.Add(a, "unknown attribute '" + a.name + "' on the root element" +
                           grammar::Suggestion(a.name, {"bgcolor"}) + ": it is not read");
        }
    }
    const grammar::RegisteredScheme scheme = grammar::ReadRegisteredScheme();
    if (!scheme.file.empty() && !scheme.readable)
        out.Add(root, "the colour scheme file " + scheme.file + " named in the registry " + scheme.trouble +
                          ": every colour name paints black");
    for (const Node& c : root.Elements())
        if (c.Name() != "plugin" && c.Name() != "scheme" && c.Name() != "default")
            out.Add(c, "unknown element <" + c.Name() + "> in the layout" +
                           grammar::Suggestion(c.Name(), {"scheme", "default", "plugin"}) + ": it is not read");
}

// Each band's content goes to its plug-in's check, one checker per class.
class BandDispatch {
public:
    BandDispatch(FindingSink& out, int select, int bands, bool noteUnchecked)
        : m_out(out), m_select(select), m_bands(bands), m_noteUnchecked(noteUnchecked) {}

    void Check(const PluginEntry& band, IXMLDOMNode* defaultElement) {
        // One class however its clsid's digits are written.
        auto [known, first] = m_checks.try_emplace(GuidText(band.clsid));
        hs::ComPtr<IHomeScreenLayoutCheck>& check = known->second.check;
        if (first) {
            const HRESULT hr = CoGetClassObject(band.clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IHomeScreenLayoutCheck,
                                                check.OutVoid());
            // A failing module may leave anything in the out pointer: keep nothing then.
            if (FAILED(hr)) check.Detach();
            known->second.shows = hr != HRESULT_PLUGIN_INTERFACE && hr != REGDB_E_CLASSNOTREG;
            // A module built for an interface this host does not serve: its
            // band would not show (render says so as it leaves it out).
            if (m_noteUnchecked && hr == HRESULT_PLUGIN_INTERFACE)
                Note(band, hs::LastClassLoadError() + ": the band does not show, and only its XML is checked");
            else if (m_noteUnchecked && hr == REGDB_E_CLASSNOTREG)
                Note(band,
                     "no module is registered for this class (homescreen register MODULE): the band does not "
                     "show, and only its XML is checked");
            else if (m_noteUnchecked && !check)
                Note(band, "the plug-in offers no check of its layout: only its XML and its registration are checked");
        }
        const size_t said = m_out.HeightsSaid();
        if (check) {
            HomeScreenBandPlace place{sizeof(HomeScreenBandPlace), band.number, m_select, band.number == m_bands,
                                      first};
            check->CheckBand(band.element.Get(), defaultElement, &place, &m_out);
        }
        // A band that does not show takes no room.
        if (m_out.HeightsSaid() == said && known->second.shows) TakeHeightAttribute(band);
    }

    // The first band whose height nobody could tell, and how many there are.
    const PluginEntry* FirstUnknownHeight() const { return m_firstUnknown; }
    int UnknownHeights() const { return m_unknownHeights; }

private:
    // A band whose plug-in does not say its height: the plug-ins of the tree
    // and the kit's examples read it from the element's height attribute, so
    // that is taken when it is a number; else its height is not known here.
    void TakeHeightAttribute(const PluginEntry& band) {
        const grammar::Attr height = grammar::Node(band.element).Attribute("height");
        long value = 0;
        if (height && grammar::ConvertsToNumber(height.value, &value)) {
            m_out.BandHeight(LONG(std::clamp<long>(value, 0, kHomeScreenMaxBandHeight)));
            return;
        }
        if (!m_firstUnknown) m_firstUnknown = &band;
        ++m_unknownHeights;
    }

    void Note(const PluginEntry& band, const std::string& text) {
        m_out.Report(band.element.Get(),
                     hs::ToUtf16("plugin " + std::to_string(band.number) + " " + band.clsidText + ": " + text).c_str());
    }

    FindingSink& m_out;
    int m_select;
    int m_bands;
    bool m_noteUnchecked;
    struct ClassCheck {
        hs::ComPtr<IHomeScreenLayoutCheck> check;  // null when the class offers none
        bool shows = true;                         // its module loads for this host
    };
    std::map<std::string, ClassCheck> m_checks;
    const PluginEntry* m_firstUnknown = nullptr;
    int m_unknownHeights = 0;
};

std::string UnknownHeightsText(const BandDispatch& bands) {
    const PluginEntry* first = bands.FirstUnknownHeight();
    if (!first) return std::string();
    std::string text = "plugin " + std::to_string(first->number) + " " + first->clsidText;
    if (const int others = bands.UnknownHeights() - 1; others > 0)
        text += " and " + std::to_string(others) + (others == 1 ? " other band" : " other bands");
    return text;
}

}  // namespace

bool CheckLayoutFile(const std::string& path, int select, std::vector<LayoutFinding>* findings, std::string* error,
                     bool noteUncheckedBands, int64_t* bandsHeight, std::string* unknownHeights) {
    findings->clear();
    Layout layout;
    LayoutError failure;
    if (!LoadLayout(path, &layout, &failure, true)) {
        *error = failure.text;
        return false;
    }
    const std::string text = ReadText(path);
    hs::ComPtr<FindingSink> sink(new FindingSink);
    {
        hs::ComPtr<IXMLDOMElement> rootElement;
        layout.document->get_documentElement(rootElement.Out());
        CheckRoot(*sink.Get(), Node(hs::ComPtr<IXMLDOMNode>::Retain(rootElement.Get())));
        BandDispatch bands(*sink.Get(), select, static_cast<int>(layout.plugins.size()), noteUncheckedBands);
        for (const PluginEntry& band : layout.plugins) bands.Check(band, layout.defaultElement.Get());
        if (unknownHeights) *unknownHeights = UnknownHeightsText(bands);
    }
    if (bandsHeight) *bandsHeight = sink->Height();
    auto& found = sink->Found();
    for (const LiteralEntity& entity : LiteralEntities(text))
        found.emplace_back(entity.offset, LiteralEntityFinding(entity));
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    TextPlaces places(text);
    for (auto& [offset, what] : found) {
        const TextPlace place = places.At(offset);
        findings->push_back({place.line, place.column, std::move(what)});
    }
    return true;
}

std::string FormatFinding(const std::string& path, const LayoutFinding& f) {
    return path + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": " + f.text;
}

int CheckCommand(const Options& options) {
    // No band shows while the registry is damaged; it has said so itself.
    if (RegistryIsDamaged()) return 1;
    // A store that render refuses is said in render's words; the layout is
    // checked all the same, so that one run tells everything.
    hs::SetTaskStorePaths(options.tasks);
    const bool storesUsable = ReportTaskStores();
    // The load's own verdict first: what it refuses, no band will show.
    Layout layout;
    LayoutError failure;
    if (!LoadLayout(options.layout, &layout, &failure)) {
        std::fprintf(stderr, "homescreen: %s: %s\n", failure.Where(options.layout).c_str(), failure.text.c_str());
        return 1;
    }
    // Render and run refuse a selection past the last band; so does check.
    if (options.select > static_cast<int>(layout.plugins.size())) {
        std::fprintf(stderr, "homescreen: %s: --select %d: the layout has %zu plugin elements\n",
                     options.layout.c_str(), options.select, layout.plugins.size());
        return 1;
    }
    std::vector<LayoutFinding> findings;
    std::string error;
    int64_t bandsHeight = 0;
    std::string unknownHeights;
    if (!CheckLayoutFile(options.layout, options.select, &findings, &error, true, &bandsHeight, &unknownHeights)) {
        std::fprintf(stderr, "homescreen: %s: %s\n", options.layout.c_str(), error.c_str());
        return 1;
    }
    for (const LayoutFinding& f : findings) std::printf("%s\n", FormatFinding(options.layout, f).c_str());
    // What render refuses at this --scale, in render's words (the heights of
    // the bands whose check says them).
    if (const std::string why = TooHighAtScale(bandsHeight, options.scale); !why.empty()) {
        std::fprintf(stderr, "homescreen: %s: %s\n", options.layout.c_str(), why.c_str());
        return 1;
    }
    // A screen that fits without the bands of unknown height may not fit
    // with them: said once, where the scale makes the limit matter.
    if (!unknownHeights.empty() && options.scale > 1)
        std::fprintf(stderr,
                     "homescreen: %s: the height of %s is not known to check (its plug-in does not say it, and no "
                     "height attribute gives it): the screen at --scale %d is checked without it\n",
                     options.layout.c_str(), unknownHeights.c_str(), options.scale);
    if (!storesUsable) return 1;
    // Silence would look the same as a check that never ran.
    if (findings.empty()) std::printf("%s: no problems\n", options.layout.c_str());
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
