#include "homescreen/home_screen.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "homescreen/layout_check.h"

namespace homescreen {
namespace {

// A band's wait for its first data is made in slices of at most this, so
// that a stop asked meanwhile is taken soon rather than at the bound.
constexpr int kFirstDataSliceMs = 50;

// Each band is at most 4096 high; the screen's bitmap at most this many
// device pixels high (the drawing surface's limit), so a layout of many tall
// bands cannot ask for an unbounded picture.
constexpr LONG kMaxScreenHeight = 16384;

}  // namespace

std::string TooHighAtScale(int64_t height, int scale) {
    scale = std::max(scale, 1);
    const LONG limit = kMaxScreenHeight / scale;
    if (height <= limit) return {};
    std::string why = "the bands are more than " + std::to_string(limit) + " pixels high in all";
    if (scale > 1)
        why += " at --scale " + std::to_string(scale) + ": their " + std::to_string(height) + " pixels are " +
               std::to_string(height * scale) + " device pixels, and a screen is at most " +
               std::to_string(kMaxScreenHeight);
    return why;
}

namespace {

// The ids of one generation's bands: generation * kIdsPerGeneration + number.
constexpr PluginId kIdsPerGeneration = 0x10000;

}  // namespace

void WriteDrawLogHeader(std::FILE* file, int scale) {
    if (!file) return;
    std::fprintf(file, "{\"scale\":%d}\n", scale);
    std::fflush(file);
}

HomeScreen::HomeScreen(const Options& options, HostEventQueue* queue, IHomeScreenSite* site, unsigned generation)
    : m_options(options),
      m_queue(queue),
      m_site(site),
      m_generation(generation),
      m_surface(std::make_unique<ScreenSurface>()) {}

HomeScreen::~HomeScreen() {
    if (m_logging) hs::DetachDrawLog(m_surface->Dc());
    // Bands go first, in reverse order of creation; each drops its site.
    while (!m_bands.empty()) m_bands.pop_back();
}

bool HomeScreen::Build(std::vector<Problem>* problems) {
    LayoutError failure;
    if (!LoadLayout(m_options.layout, &m_layout, &failure)) {
        problems->push_back({failure.Where(m_options.layout), failure.text});
        return false;
    }
    // The author's mistakes that still paint: said once per reading.
    WarnAboutLayout(m_options);
    if (m_options.select > static_cast<int>(m_layout.plugins.size())) {
        problems->push_back({m_options.layout, "--select " + std::to_string(m_options.select) + ": the layout has " +
                                                   std::to_string(m_layout.plugins.size()) + " plugin elements"});
        return false;
    }
    // Plug-ins may ask the screen's format while they load; its height is
    // known only once they have said how tall they are.
    hs::SetScreenFormat(m_options.width, 320, m_options.depth);
    hs::SetScreenScale(m_options.scale);
    // The plug-ins' fonts are readied while the bands are built.
    hs::PrepareFontsAhead(true);

    size_t built = 0;
    for (const PluginEntry& entry : m_layout.plugins) {
        const PluginId id = (m_generation % 0x8000) * kIdsPerGeneration + static_cast<PluginId>(entry.number);
        auto band = std::make_unique<Band>(entry, id);
        Band::Failure failure;
        if (band->Build(m_layout.defaultElement.Get(), m_site, &failure)) ++built;
        else problems->push_back({failure.module.empty() ? m_options.layout : failure.module, failure.cause});
        m_bands.push_back(std::move(band));
    }
    if (built == 0) return false;

    // What events look bands up by, so that one reaches its bands without
    // a walk over all of them.
    m_marked.assign(m_bands.size(), 0);
    for (size_t i = 0; i < m_bands.size(); ++i) {
        m_indexById.emplace(m_bands[i]->Id(), i);
        // A screen has a class or two: a short list beats a map.
        size_t c = 0;
        while (c < m_classes.size() && !(m_classes[c].clsid == m_bands[i]->Clsid())) ++c;
        if (c == m_classes.size()) m_classes.push_back({m_bands[i]->Clsid(), {}});
        m_classes[c].untold.push_back(i);
        m_classOf.push_back(c);
    }
    const int select = m_options.select - 1;
    if (select >= 0 && m_bands[static_cast<size_t>(select)]->Selectable()) m_selected = select;

    std::string error;
    if (!LayOut(m_options.width, &error)) {
        problems->push_back({m_options.layout, error});
        return false;
    }
    return true;
}

bool HomeScreen::LayOut(int width, std::string* error) {
    int64_t total = 0;
    for (const auto& band : m_bands) total += band->Height();
    if (std::string why = TooHighAtScale(total, m_options.scale); !why.empty()) {
        *error = std::move(why);
        return false;
    }
    std::vector<RECT> rects;
    LONG top = 0;
    for (const auto& band : m_bands) {
        rects.push_back(RECT{0, top, width, top + band->Height()});
        top += band->Height();
    }
    const int height = top > 0 ? top : 1;
    auto surface = std::make_unique<ScreenSurface>();
    if (!surface->Create(width, height, m_options.depth, m_options.scale, error)) return false;
    // 5-6-5 pixels have no room for alpha: such a screen is opaque.
    std::unique_ptr<ScreenSurface> overWhite;
    if ((m_options.transparent || m_layout.transparent) && m_options.depth == 32) {
        overWhite = std::make_unique<ScreenSurface>();
        if (!overWhite->Create(width, height, m_options.depth, m_options.scale, error)) return false;
    }
    // The log follows the screen to its new device context.
    if (m_logging) hs::DetachDrawLog(m_surface->Dc());
    m_logging = false;
    m_surface = std::move(surface);
    m_overWhite = std::move(overWhite);
    m_rects = std::move(rects);
    m_options.width = width;
    AttachDrawLog(m_log);
    return true;
}

bool HomeScreen::Relayout(int width, std::string* error) {
    if (width == m_options.width) return true;
    if (!LayOut(width, error)) {
        // The old surface stays, but the screen's format has to be its again.
        hs::SetScreenFormat(m_surface->Width(), m_surface->Height(), m_options.depth);
        return false;
    }
    PaintAll();
    return true;
}

void HomeScreen::Select(int index) {
    if (index == m_selected || index < -1 || index >= static_cast<int>(m_bands.size())) return;
    if (index >= 0 && !m_bands[static_cast<size_t>(index)]->Selectable()) return;
    if (m_selected >= 0) Mark(static_cast<size_t>(m_selected));
    if (index >= 0) Mark(static_cast<size_t>(index));
    m_selected = index;
}

void HomeScreen::MoveSelection(int step) {
    // From nothing, forward starts at the first band and backward at the
    // last; the selection stops at either end.
    const int count = static_cast<int>(m_bands.size());
    int i = m_selected >= 0 ? m_selected + step : (step > 0 ? 0 : count - 1);
    for (; i >= 0 && i < count; i += step) {
        if (m_bands[static_cast<size_t>(i)]->Selectable()) {
            Select(i);
            return;
        }
    }
}

void HomeScreen::Click(int x, int y) {
    for (size_t i = 0; i < m_rects.size(); ++i) {
        const RECT& rc = m_rects[i];
        if (x < rc.left || x >= rc.right || y < rc.top || y >= rc.bottom) continue;
        if (!m_bands[i]->Selectable()) return;
        if (static_cast<int>(i) == m_selected) m_bands[i]->Send(PE_ACTION);
        else Select(static_cast<int>(i));
        return;
    }
}

void HomeScreen::TakeQueued(bool* quit) {
    HostEvent event;
    while (!*quit && m_queue->TryPop(&event)) Handle(event, quit);
}

void HomeScreen::WaitForFirstData(int boundMs, bool* quit) {
    using Clock = std::chrono::steady_clock;
    // Asked first without waiting: a band whose data is there already is
    // not waited for.
    std::vector<hs::ComPtr<IHomeScreenFirstData>> pending;
    bool asked = false;
    for (const auto& band : m_bands) {
        hs::ComPtr<IHomeScreenFirstData> firstData = band->Offered<IHomeScreenFirstData>(IID_IHomeScreenFirstData);
        if (!firstData) continue;
        asked = true;
        if (firstData->WaitForFirstData(0) == S_FALSE) pending.push_back(std::move(firstData));
    }
    if (!asked) return;
    // The bands' threads start while the bands are built, so their
    // notifications are often queued already; those of the bands found
    // ready above are there for certain.
    TakeQueued(quit);

    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    while (!pending.empty() && !*quit) {
        const auto now = Clock::now();
        if (now >= deadline) return;
        const auto sliceEnd = std::min(deadline, now + std::chrono::milliseconds(kFirstDataSliceMs));
        const auto slice = std::chrono::ceil<std::chrono::milliseconds>(sliceEnd - now).count();
        // Any answer but "still pending" ends the wait for that band: one
        // that fails to say is not worth the bound's time.
        if (pending.back()->WaitForFirstData(static_cast<DWORD>(slice)) != S_FALSE) {
            pending.pop_back();
        } else {
            // A band that says "pending" before its time is up is not asked
            // again at once: the host waits on its own queue for the rest.
            HostEvent event;
            if (m_queue->PopUntil(sliceEnd, &event)) Handle(event, quit);
        }
        TakeQueued(quit);
    }
}

void HomeScreen::Handle(const HostEvent& event, bool* quit) {
    switch (event.kind) {
        case HostEvent::kQuit: *quit = true; break;
        case HostEvent::kDataChange:
            // A band told of a change paints the newest data at the repaint
            // it asks for: until that pass it is not told again. Bands that
            // count on their own threads each notify their class, so
            // without this every notification would reach every band.
            for (ClassBands& c : m_classes) {
                if (!(c.clsid == event.clsid)) continue;
                const std::vector<size_t> told = std::move(c.untold);
                c.untold.clear();
                for (size_t i : told) {
                    m_told.push_back(i);
                    m_bands[i]->Send(PE_DATACHANGE);
                }
                break;
            }
            break;
        case HostEvent::kAction:
            if (m_selected >= 0) m_bands[static_cast<size_t>(m_selected)]->Send(PE_ACTION);
            break;
        case HostEvent::kRepaint:
            if (auto found = m_indexById.find(event.id); found != m_indexById.end()) Mark(found->second);
            break;
        case HostEvent::kNextBand: MoveSelection(1); break;
        case HostEvent::kPreviousBand: MoveSelection(-1); break;
        case HostEvent::kKeyDown:
            if (m_selected >= 0) m_bands[static_cast<size_t>(m_selected)]->Send(PE_KEYDOWN);
            break;
        case HostEvent::kClick: Click(event.x, event.y); break;
        // The live loop's own: the window's size and picture, the layout's
        // and the scheme's files.
        case HostEvent::kResize:
        case HostEvent::kExpose:
        case HostEvent::kRescale:
        case HostEvent::kDisplayLost:
        case HostEvent::kFilesChanged:
        case HostEvent::kPanelReady: break;
    }
}

void HomeScreen::Mark(size_t index) {
    if (m_marked[index]) return;
    m_marked[index] = 1;
    m_requested.push_back(index);
}

// After a repaint pass, whether or not a band told asked for its repaint:
// one that did not would otherwise never hear of a change again.
void HomeScreen::ForgetChangesTold() {
    for (size_t i : m_told) m_classes[m_classOf[i]].untold.push_back(i);
    m_told.clear();
}

void HomeScreen::SendToAll(UINT code) {
    for (const auto& band : m_bands) band->Send(code);
}

void HomeScreen::AttachDrawLog(std::FILE* file) {
    m_log = file;
    if (!file) return;
    m_logging = hs::AttachDrawLog(m_surface->Dc(), file, -1);
}

void HomeScreen::PaintBand(size_t index, bool fill) {
    const RECT& rc = m_rects[index];
    if (rc.bottom <= rc.top) return;
    // The host's own fill under the band is logged as band -1.
    if (fill) {
        if (m_logging) hs::SetDrawLogBand(m_surface->Dc(), -1);
        FillBackdrop(rc);
    }
    if (m_logging) hs::SetDrawLogBand(m_surface->Dc(), static_cast<int>(index));
    const bool selected = static_cast<int>(index) == m_selected;
    m_bands[index]->Paint(m_surface->Dc(), rc, selected);
    // The second paint is not logged: the log has the band's calls once.
    if (m_overWhite) m_bands[index]->Paint(m_overWhite->Dc(), rc, selected);
    m_painted.push_back(rc);
}

void HomeScreen::FillBackdrop(const RECT& rect) {
    if (!m_overWhite) {
        m_surface->Fill(rect, m_layout.background);
        return;
    }
    m_surface->Fill(rect, RGB(0, 0, 0));
    m_overWhite->Fill(rect, RGB(255, 255, 255));
}

void HomeScreen::Compose(const RECT& rect) {
    if (m_overWhite) m_surface->TakeAlphaFrom(*m_overWhite, rect);
}

void HomeScreen::PaintAll() {
    if (m_logging) hs::SetDrawLogBand(m_surface->Dc(), -1);
    const RECT whole{0, 0, m_surface->Width(), m_surface->Height()};
    FillBackdrop(whole);
    for (size_t i = 0; i < m_bands.size(); ++i) PaintBand(i, false);
    Compose(whole);
    for (size_t i : m_requested) m_marked[i] = 0;
    m_requested.clear();
    ForgetChangesTold();
    m_painted.assign(1, whole);
}

std::vector<RECT> HomeScreen::TakePainted() {
    std::vector<RECT> painted = std::move(m_painted);
    m_painted.clear();
    return painted;
}

bool HomeScreen::PaintRequested() {
    if (m_requested.empty()) {
        ForgetChangesTold();
        return false;
    }
    std::vector<size_t> requested = std::move(m_requested);
    m_requested.clear();
    // Top to bottom, as the bands are stacked.
    std::sort(requested.begin(), requested.end());
    for (size_t i : requested) {
        m_marked[i] = 0;
        PaintBand(i, true);
        Compose(m_rects[i]);
    }
    ForgetChangesTold();
    return true;
}

}  // namespace homescreen
