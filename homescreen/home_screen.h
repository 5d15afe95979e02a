// A home screen built from one layout: its bands stacked from the top, the
// screen surface they are painted on, and what the host does with them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "homescreen/band.h"
#include "homescreen/host_events.h"
#include "homescreen/layout.h"
#include "homescreen/options.h"
#include "homescreen/screen_surface.h"

namespace homescreen {

// One line for stderr: the file at fault and the cause.
struct Problem {
    std::string file;
    std::string cause;
};

// The drawing log's first line, {"scale":N}: the calls that follow are in
// layout pixels, the same at every scale, so logs compare across scales.
void WriteDrawLogHeader(std::FILE* file, int scale);

// Why a screen of bands `height` layout pixels high in all does not fit at
// `scale`, naming the limit that the scale leaves; empty when it fits.
std::string TooHighAtScale(int64_t height, int scale);

class HomeScreen {
public:
    // generation keeps PluginIds of a reloaded layout apart from the old ones.
    HomeScreen(const Options& options, HostEventQueue* queue, IHomeScreenSite* site, unsigned generation);
    ~HomeScreen();
    HomeScreen(const HomeScreen&) = delete;
    HomeScreen& operator=(const HomeScreen&) = delete;

    // False when the layout cannot be used at all (nothing to show). Bands
    // whose plug-in fails are added to `problems` and stay empty; the others
    // are built. False too when no band could be built.
    bool Build(std::vector<Problem>* problems);

    // Waits, up to `boundMs` in all, for the first data of every band that
    // says its first data is pending (IHomeScreenFirstData), handling the
    // events that arrive meanwhile: the notifications that data leads to are
    // taken before the caller paints.
    void WaitForFirstData(int boundMs, bool* quit);

    // One queued event: data changes reach the bands as PE_DATACHANGE,
    // repaint requests mark their band, the action key reaches the selected
    // band as PE_ACTION, other keys as PE_KEYDOWN; the selection keys and
    // clicks move the selection and mark the bands that gain and lose it.
    void Handle(const HostEvent& event, bool* quit);
    void SendToAll(UINT code);

    void PaintAll();
    // Repaints the marked bands; false when none was marked.
    bool PaintRequested();
    // What was painted since the last call: whole bands, or the whole screen.
    std::vector<RECT> TakePainted();

    // A new screen width: the same plug-ins, laid out and painted anew.
    bool Relayout(int width, std::string* error);

    // The selected band's index, -1 for none; Select takes only a
    // selectable band (a reloaded layout keeps the user's selection).
    int Selected() const { return m_selected; }
    void Select(int index);

    void AttachDrawLog(std::FILE* file);
    bool WritePng(const std::string& path, std::string* error) const { return m_surface->WritePng(path, error); }
    const ScreenSurface& Surface() const { return *m_surface; }
    COLORREF Background() const { return m_layout.background; }
    // --transparent or bgcolor="transparent", on a screen that has alpha.
    bool Transparent() const { return m_overWhite != nullptr; }

    const Layout& GetLayout() const { return m_layout; }
    size_t BandCount() const { return m_bands.size(); }
    // Each band's place on the screen, layout pixels.
    const std::vector<RECT>& BandRects() const { return m_rects; }
    Band& BandAt(size_t i) { return *m_bands[i]; }
    const Band& BandAt(size_t i) const { return *m_bands[i]; }

private:
    void PaintBand(size_t index, bool fill);
    // What a band's paint goes over: the layout's colour, or for a
    // see-through screen black (and white on the second surface).
    void FillBackdrop(const RECT& rect);
    void Compose(const RECT& rect);
    void Mark(size_t index);
    void ForgetChangesTold();
    void TakeQueued(bool* quit);
    bool LayOut(int width, std::string* error);
    void MoveSelection(int step);
    void Click(int x, int y);

    Options m_options;
    HostEventQueue* m_queue;
    IHomeScreenSite* m_site;
    unsigned m_generation;
    Layout m_layout;
    std::vector<std::unique_ptr<Band>> m_bands;
    std::vector<RECT> m_rects;
    int m_selected = -1;
    std::unique_ptr<ScreenSurface> m_surface;
    // A see-through screen's second surface, its bands painted over white.
    std::unique_ptr<ScreenSurface> m_overWhite;
    // Bands marked for a repaint: in the order marked, and a flag each.
    std::vector<size_t> m_requested;
    std::vector<char> m_marked;
    std::unordered_map<PluginId, size_t> m_indexById;
    // Per class, its bands not yet told of a change since the last repaint
    // pass; the ones told wait in m_told to be put back.
    struct ClassBands {
        CLSID clsid;
        std::vector<size_t> untold;
    };
    std::vector<ClassBands> m_classes;
    std::vector<size_t> m_classOf;  // a band's entry in m_classes
    std::vector<size_t> m_told;
    std::vector<RECT> m_painted;
    std::FILE* m_log = nullptr;
    bool m_logging = false;
};

}  // namespace homescreen
