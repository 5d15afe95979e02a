// `show --desktop`'s frames (desktop_output.h) through GTK 3: on Wayland a
// layer-shell surface (gtk-layer-shell), or an ordinary window where the
// compositor has no layer shell; on X11 an undecorated window with the EWMH
// type, states and strut of a desktop widget (desktop_x11.h). The screen
// surface is shown one to one in device pixels, so that the widget looks as
// `render --scale N` writes it.
#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <string>
#include <vector>

#include "homescreen/desktop_output.h"
#include "homescreen/desktop_output_names.h"
#include "homescreen/desktop_x11.h"

namespace homescreen {

class DesktopWidget final : public DesktopOutput {
public:
    DesktopWidget() = default;
    ~DesktopWidget() override;
    DesktopWidget(const DesktopWidget&) = delete;
    DesktopWidget& operator=(const DesktopWidget&) = delete;

    bool Connect(std::string* error) override;
    std::vector<DesktopScreen> Screens() override;
    // Once the display has gone: true once (there are no screens now), then
    // false at the deadline.
    bool WaitForScreenChange(std::chrono::steady_clock::time_point deadline) override;

    bool Open(const Options& options, HostEventQueue* queue, std::string* error) override;
    int FullscreenWidth(int scale) const override;
    int DisplayScale() const override;

    bool ShowWhole(const HomeScreen& screen) override;
    bool ShowPainted(const HomeScreen& screen, const std::vector<RECT>& painted) override;
    bool NextEvent(HostEventQueue* queue, std::chrono::steady_clock::time_point deadline, HostEvent* event) override;

    // GTK's signals, through the trampolines of desktop_widget.cpp.
    void OnDrawBackground(cairo_t* cr);
    void OnDraw(cairo_t* cr);
    void OnPlaced();
    void OnButton(const GdkEventButton* event);
    void OnKey(const GdkEventKey* event);
    void OnClose();
    void OnWindowScale();
    void OnMonitorAdded(GdkMonitor* monitor);
    void OnMonitorRemoved(GdkMonitor* monitor);
    void OnMonitorChanged(GdkMonitor* monitor);

private:
    void WatchMonitor(GdkMonitor* monitor);
    std::string NameOf(GdkMonitor* monitor, int index);
    GdkMonitor* FindMonitor(const std::string& name, std::string* error);
    void MakeWindow();
    void MakeLayerSurface();
    bool ShowWholeNow(const HomeScreen& screen);
    bool CopyToImage(const HomeScreen& screen, const RECT& device);
    void FitWindow();
    void PlaceOnX11();
    int WindowScale() const;
    int PictureWidth() const;  // the picture's size on the window, in its logical pixels
    int PictureHeight() const;
    bool Iterate(bool mayBlock);
    void WaitOnce(std::chrono::steady_clock::time_point deadline);
    void DrainPending();
    void CheckDisplay();
    void Push(HostEvent::Kind kind, int x = 0, int y = 0);
    void OwnScreenGone();

    Options m_options;
    HostEventQueue* m_queue = nullptr;
    GdkDisplay* m_display = nullptr;
    bool m_wayland = false;
    OutputNames m_names;
    GSource* m_hangupWatch = nullptr;
    std::vector<GdkMonitor*> m_watched;  // monitors whose changes we hear of
    GtkWindow* m_window = nullptr;
    GtkWidget* m_area = nullptr;  // the picture, in the window
    bool m_layer = false;         // a layer-shell surface
    bool m_stretched = false;     // the layer surface spans its side's whole height (--exclusive in a corner)
    bool m_shown = false;
    bool m_windowScaleKnown = false;     // the window's own scale came (it is on a screen)
    GdkMonitor* m_monitor = nullptr;     // the screen asked for, or X11's primary; null: the compositor's choice
    std::string m_screenName;            // the screen asked for by name
    cairo_surface_t* m_image = nullptr;  // the screen surface's pixels, premultiplied ARGB
    int m_deviceWidth = 0;
    int m_deviceHeight = 0;
    int m_scale = 1;  // the screen surface's scale
    COLORREF m_background = 0;
    bool m_keyboard = false;  // the layer surface takes keys (since a click)
    X11Focus m_focus;
    bool m_screensChanged = false;
    bool m_screenGone = false;  // the screen asked for went (said once)
    bool m_lostSaid = false;    // WaitForScreenChange reported the display's end
    bool m_displayLost = false;
    std::deque<HostEvent> m_input;
};

}  // namespace homescreen
