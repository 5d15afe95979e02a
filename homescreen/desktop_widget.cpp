#include "homescreen/desktop_widget.h"

#include <gdk/gdkwayland.h>
#include <glib-unix.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "homescreen/desktop_placement.h"
#include "homescreen/display_guard.h"
#include "platform/gdi/gdi_host.h"

namespace homescreen {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxWidth = 4096;  // the host's widest screen, in layout pixels
constexpr int kMaxScale = 4;
// Events handled in one look before the queue's get their turn.
constexpr int kMaxEventsAtOnce = 64;

constexpr char kNoLayerShell[] =
    "homescreen: the compositor offers no layer shell (zwlr_layer_shell_v1): shown as an ordinary window\n";

// Set when the connection to the display is found broken; the toolkit's
// calls are guarded (display_guard.h).
std::atomic<bool> g_displayGone{false};

void OnDisplayGone() {
    g_displayGone = true;
    LeaveGuardedDisplayCall();
}

// Runs `call` armed; false when the connection broke inside it. The call
// keeps no object with a destructor alive across the toolkit's calls.
template <typename Call>
bool Guarded(Call call) {
    return GuardedDisplayCall(g_displayGone, call);
}

// A compositor that goes away hangs up the socket. GDK ends the process
// when it reads that; this watch, of a higher priority than GDK's own, sees
// it first in the same look, and GDK's is not looked at then.
gboolean OnHangUp(gint, GIOCondition, gpointer) {
    g_displayGone = true;
    return G_SOURCE_REMOVE;
}

const char* DisplayName(bool wayland) {
    const char* name = std::getenv(wayland ? "WAYLAND_DISPLAY" : "DISPLAY");
    return name ? name : (wayland ? "wayland-0" : "");
}

GtkLayerShellLayer LayerOf(Options::Layer layer) {
    switch (layer) {
        case Options::Layer::kBackground:
            return GTK_LAYER_SHELL_LAYER_BACKGROUND;
        case Options::Layer::kBottom:
            return GTK_LAYER_SHELL_LAYER_BOTTOM;
        case Options::Layer::kTop:
            return GTK_LAYER_SHELL_LAYER_TOP;
        case Options::Layer::kOverlay:
            return GTK_LAYER_SHELL_LAYER_OVERLAY;
    }
    return GTK_LAYER_SHELL_LAYER_BOTTOM;
}

int Clamped(int scale) { return std::clamp(scale, 1, kMaxScale); }

// Premultiplied colour never exceeds its alpha; a channel that does (a host
// that wrote opaque colour over a clear pixel) is kept to it.
uint32_t Premultiplied(uint32_t argb) {
    const uint32_t a = argb >> 24;
    uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    r = std::min(r, a);
    g = std::min(g, a);
    b = std::min(b, a);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

gboolean EndWait(gpointer) { return G_SOURCE_REMOVE; }

void Swallow(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// gtk-layer-shell warns when the compositor has no layer shell; the widget
// says so itself, in its own one line.
bool LayerShellOffered() {
    const guint handler = g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, Swallow, nullptr);
    const bool offered = gtk_layer_is_supported();
    g_log_remove_handler(nullptr, handler);
    return offered;
}

// The trampolines of GTK's signals.
gboolean DrawThunk(GtkWidget*, cairo_t* cr, gpointer self) {
    static_cast<DesktopWidget*>(self)->OnDraw(cr);
    return TRUE;
}
gboolean BackgroundThunk(GtkWidget*, cairo_t* cr, gpointer self) {
    static_cast<DesktopWidget*>(self)->OnDrawBackground(cr);
    return FALSE;  // the picture and the window's own decorations come next
}
void AllocatedThunk(GtkWidget*, GdkRectangle*, gpointer self) { static_cast<DesktopWidget*>(self)->OnPlaced(); }
gboolean ButtonThunk(GtkWidget*, GdkEventButton* event, gpointer self) {
    static_cast<DesktopWidget*>(self)->OnButton(event);
    return TRUE;
}
gboolean KeyThunk(GtkWidget*, GdkEventKey* event, gpointer self) {
    static_cast<DesktopWidget*>(self)->OnKey(event);
    return TRUE;
}
gboolean CloseThunk(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<DesktopWidget*>(self)->OnClose();
    return TRUE;  // the window stays until the loop ends
}
void ScaleThunk(GObject*, GParamSpec*, gpointer self) { static_cast<DesktopWidget*>(self)->OnWindowScale(); }
void AddedThunk(GdkDisplay*, GdkMonitor* monitor, gpointer self) {
    static_cast<DesktopWidget*>(self)->OnMonitorAdded(monitor);
}
void RemovedThunk(GdkDisplay*, GdkMonitor* monitor, gpointer self) {
    static_cast<DesktopWidget*>(self)->OnMonitorRemoved(monitor);
}
void MonitorThunk(GObject* monitor, GParamSpec*, gpointer self) {
    static_cast<DesktopWidget*>(self)->OnMonitorChanged(GDK_MONITOR(monitor));
}

}  // namespace

DesktopWidget::~DesktopWidget() {
    if (m_queue) m_queue->SetWake(nullptr);
    if (m_image) cairo_surface_destroy(m_image);
    if (!m_display) return;
    // On a connection that is gone the toolkit would wait for answers that
    // cannot come; the process ends next, which closes it all.
    if (g_displayGone) return;
    Guarded([this] {
        for (GdkMonitor* monitor : m_watched) g_signal_handlers_disconnect_by_data(monitor, this);
        g_signal_handlers_disconnect_by_data(m_display, this);
        if (m_window) gtk_widget_destroy(GTK_WIDGET(m_window));
        if (m_hangupWatch) g_source_destroy(m_hangupWatch);
        gdk_display_flush(m_display);
    });
    if (m_hangupWatch) g_source_unref(m_hangupWatch);
}

bool DesktopWidget::Connect(std::string* error) {
    if (m_display) return true;
    // The window class (X11) and application id (Wayland) that window
    // managers' and compositors' rules match.
    g_set_prgname("homescreen");
    // A widget that reads no text needs no accessibility bus; without this
    // GTK starts talking to one (and keeps a thread for it).
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    gdk_set_allowed_backends("wayland,x11");
    WatchX11ConnectionsFromTheStart(OnDisplayGone);
    // The widget draws with cairo: GDK's probe of the GL drivers as it
    // connects would only cost time, and a server gone meanwhile crashes
    // the driver instead of reaching the handler above. Its programs keep
    // the user's setting.
    const bool glGiven = g_getenv("GDK_GL") != nullptr;
    if (!glGiven) g_setenv("GDK_GL", "disable", TRUE);
    const bool connected = gtk_init_check(nullptr, nullptr);
    if (!glGiven) g_unsetenv("GDK_GL");
    if (!connected) {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* x11 = std::getenv("DISPLAY");
        *error = std::string("cannot connect to a display (WAYLAND_DISPLAY=") + (wayland ? wayland : "") +
                 ", DISPLAY=" + (x11 ? x11 : "") + ")";
        return false;
    }
    m_display = gdk_display_get_default();
    m_wayland = GDK_IS_WAYLAND_DISPLAY(m_display);
    if (m_wayland) {
        wl_display* wl = gdk_wayland_display_get_wl_display(m_display);
        m_names.Bind(wl);
        m_hangupWatch = g_unix_fd_source_new(wl_display_get_fd(wl), static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR));
        g_source_set_priority(m_hangupWatch, G_PRIORITY_HIGH);
        g_source_set_callback(m_hangupWatch, G_SOURCE_FUNC(OnHangUp), nullptr, nullptr);
        g_source_attach(m_hangupWatch, nullptr);
    } else {
        WatchX11Connection(m_display, OnDisplayGone);
    }
    g_signal_connect(m_display, "monitor-added", G_CALLBACK(AddedThunk), this);
    g_signal_connect(m_display, "monitor-removed", G_CALLBACK(RemovedThunk), this);
    for (int i = 0; i < gdk_display_get_n_monitors(m_display); ++i) WatchMonitor(gdk_display_get_monitor(m_display, i));
    return true;
}

void DesktopWidget::WatchMonitor(GdkMonitor* monitor) {
    if (!monitor || std::find(m_watched.begin(), m_watched.end(), monitor) != m_watched.end()) return;
    m_watched.push_back(monitor);
    g_signal_connect(monitor, "notify::scale-factor", G_CALLBACK(MonitorThunk), this);
    g_signal_connect(monitor, "notify::geometry", G_CALLBACK(MonitorThunk), this);
}

// The connector's name: on Wayland the compositor's (xdg-output), on X11
// the RandR output's, which GDK's X11 backend gives as the model (on
// Wayland the model is the maker's, the same for every screen of a kind).
// Without one, the screen's place in the desktop's order.
std::string DesktopWidget::NameOf(GdkMonitor* monitor, int index) {
    std::string name;
    if (m_wayland) {
        name = m_names.NameOf(gdk_wayland_monitor_get_wl_output(monitor));
    } else if (const char* model = gdk_monitor_get_model(monitor)) {
        name = model;
    }
    return name.empty() ? "screen-" + std::to_string(index + 1) : name;
}

std::vector<DesktopScreen> DesktopWidget::Screens() {
    std::vector<DesktopScreen> screens;
    if (!m_display || g_displayGone) return screens;
    DrainPending();
    if (g_displayGone) return screens;
    for (int i = 0; i < gdk_display_get_n_monitors(m_display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(m_display, i);
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        // A screen just come is listed once its size is known (a change
        // follows then).
        if (area.width <= 0 || area.height <= 0) continue;
        DesktopScreen screen;
        screen.name = NameOf(monitor, i);
        screen.x = area.x;
        screen.y = area.y;
        screen.width = area.width;
        screen.height = area.height;
        screen.scale = Clamped(gdk_monitor_get_scale_factor(monitor));
        screens.push_back(screen);
    }
    return screens;
}

bool DesktopWidget::WaitForScreenChange(Clock::time_point deadline) {
    for (;;) {
        if (!m_display || g_displayGone) {
            if (m_display && !m_lostSaid) {
                m_lostSaid = true;
                return true;
            }
            std::this_thread::sleep_until(deadline);
            return false;
        }
        DrainPending();
        if (m_screensChanged) {
            m_screensChanged = false;
            return true;
        }
        if (g_displayGone) continue;
        if (Clock::now() >= deadline) return false;
        WaitOnce(deadline);
    }
}

GdkMonitor* DesktopWidget::FindMonitor(const std::string& name, std::string* error) {
    std::string known;
    for (int i = 0; i < gdk_display_get_n_monitors(m_display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(m_display, i);
        const std::string its = NameOf(monitor, i);
        if (its == name) return monitor;
        known += (known.empty() ? "" : ", ") + its;
    }
    *error = "there is no screen " + name + (known.empty() ? std::string() : " (there are: " + known + ")");
    return nullptr;
}

bool DesktopWidget::Open(const Options& options, HostEventQueue* queue, std::string* error) {
    m_options = options;
    // A write to a display that has gone away then fails, and the widget
    // says so, instead of SIGPIPE ending the process without a word.
    std::signal(SIGPIPE, SIG_IGN);
    if (!Connect(error)) return false;
    if (!options.screen.empty() && options.screen != "all") {
        m_monitor = FindMonitor(options.screen, error);
        if (!m_monitor) return false;
        m_screenName = options.screen;
    } else if (!m_wayland) {
        // X11 has no compositor to choose: the primary screen, as panels take.
        m_monitor = gdk_display_get_primary_monitor(m_display);
        if (!m_monitor && gdk_display_get_n_monitors(m_display) > 0) m_monitor = gdk_display_get_monitor(m_display, 0);
    }
    MakeWindow();
    m_queue = queue;
    queue->SetWake([] { g_main_context_wakeup(nullptr); });
    return true;
}

void DesktopWidget::MakeWindow() {
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWidget* widget = GTK_WIDGET(m_window);
    const std::string title = "homescreen: " + m_options.layout;
    gtk_window_set_title(m_window, title.c_str());
    gtk_window_set_resizable(m_window, FALSE);
    // The picture is a drawing area of its own, so that the window's
    // decorations (GTK draws them on a compositor that does not) keep their
    // place; the window paints only what lies around it.
    gtk_widget_set_app_paintable(widget, TRUE);
    m_area = gtk_drawing_area_new();
    gtk_widget_add_events(m_area, GDK_BUTTON_PRESS_MASK);
    gtk_widget_add_events(widget, GDK_KEY_PRESS_MASK);
    g_signal_connect(m_area, "draw", G_CALLBACK(DrawThunk), this);
    g_signal_connect(m_area, "button-press-event", G_CALLBACK(ButtonThunk), this);
    g_signal_connect(m_area, "size-allocate", G_CALLBACK(AllocatedThunk), this);
    g_signal_connect(widget, "draw", G_CALLBACK(BackgroundThunk), this);
    g_signal_connect(widget, "key-press-event", G_CALLBACK(KeyThunk), this);
    g_signal_connect(widget, "delete-event", G_CALLBACK(CloseThunk), this);
    g_signal_connect(widget, "notify::scale-factor", G_CALLBACK(ScaleThunk), this);
    if (m_wayland && LayerShellOffered()) {
        MakeLayerSurface();
    } else if (m_wayland) {
        std::fputs(kNoLayerShell, stderr);
    } else {
        PrepareX11Widget(m_window, m_options);
    }
    // The picture keeps to the anchored edges of a window larger than it: a
    // surface spanning its side, with the margin inside it, or a window the
    // desktop made larger.
    const AnchorEdges edges = EdgesOf(m_options.anchor);
    gtk_widget_set_halign(m_area, edges.left ? GTK_ALIGN_START : edges.right ? GTK_ALIGN_END : GTK_ALIGN_CENTER);
    gtk_widget_set_valign(m_area, edges.top ? GTK_ALIGN_START : edges.bottom ? GTK_ALIGN_END : GTK_ALIGN_CENTER);
    if (m_stretched) {
        gtk_widget_set_margin_top(m_area, edges.top ? m_options.margin : 0);
        gtk_widget_set_margin_bottom(m_area, edges.bottom ? m_options.margin : 0);
    }
    gtk_container_add(GTK_CONTAINER(m_window), m_area);
    gtk_widget_show(m_area);
    // See-through where no band paints, and around the picture of a surface
    // that spans its side: a visual with alpha (X11 without one shows it
    // opaque; Wayland surfaces all have alpha).
    if (m_options.transparent || m_stretched) {
        GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget));
        if (visual) gtk_widget_set_visual(widget, visual);
    }
}

void DesktopWidget::MakeLayerSurface() {
    m_layer = true;
    gtk_layer_init_for_window(m_window);
    gtk_layer_set_namespace(m_window, "homescreen");
    gtk_layer_set_layer(m_window, LayerOf(m_options.layer));
    const AnchorEdges edges = EdgesOf(m_options.anchor);
    const ReservedSide side = ReservedSideOf(m_options.anchor);
    const bool reserves = m_options.exclusive && side != ReservedSide::kNone;
    // The layer shell reserves room only for a surface on one edge, or one
    // spanning an edge: in a corner the surface spans its side's whole
    // height and the picture is drawn at the corner within it.
    m_stretched = reserves && (edges.top || edges.bottom) && (edges.left || edges.right);
    const struct {
        GtkLayerShellEdge edge;
        bool anchored;
    } sides[] = {{GTK_LAYER_SHELL_EDGE_TOP, edges.top},
                 {GTK_LAYER_SHELL_EDGE_BOTTOM, edges.bottom},
                 {GTK_LAYER_SHELL_EDGE_LEFT, edges.left},
                 {GTK_LAYER_SHELL_EDGE_RIGHT, edges.right}};
    for (const auto& s : sides) {
        const bool vertical = s.edge == GTK_LAYER_SHELL_EDGE_TOP || s.edge == GTK_LAYER_SHELL_EDGE_BOTTOM;
        const bool spanned = m_stretched && vertical;
        gtk_layer_set_anchor(m_window, s.edge, s.anchored || spanned);
        gtk_layer_set_margin(m_window, s.edge, s.anchored && !spanned ? m_options.margin : 0);
    }
    if (m_monitor) gtk_layer_set_monitor(m_window, m_monitor);
    if (reserves) gtk_layer_auto_exclusive_zone_enable(m_window);
    // Keys only once clicked: a widget on the desktop takes no focus of its own.
    gtk_layer_set_keyboard_mode(m_window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
}

int DesktopWidget::FullscreenWidth(int scale) const {
    if (!m_monitor) return std::clamp(m_options.width, 1, kMaxWidth);
    GdkRectangle area;
    gdk_monitor_get_geometry(m_monitor, &area);
    const int device = area.width * gdk_monitor_get_scale_factor(m_monitor);
    return std::clamp(device / std::max(scale, 1), 1, kMaxWidth);
}

int DesktopWidget::DisplayScale() const {
    if (m_monitor) return Clamped(gdk_monitor_get_scale_factor(m_monitor));
    return Clamped(WindowScale());
}

// A Wayland window learns its scale only once the compositor has put it on
// a screen; until then the screen asked for tells it, so that the first
// frame has the size of all the others.
int DesktopWidget::WindowScale() const {
    if (!m_windowScaleKnown && m_monitor) return std::max(gdk_monitor_get_scale_factor(m_monitor), 1);
    if (m_window) return std::max(gtk_widget_get_scale_factor(GTK_WIDGET(m_window)), 1);
    return 1;
}

// The picture is as many logical pixels as its device pixels cover at the
// window's scale: one to one on the screen, whatever scale it was painted at.
int DesktopWidget::PictureWidth() const { return (m_deviceWidth + WindowScale() - 1) / WindowScale(); }
int DesktopWidget::PictureHeight() const { return (m_deviceHeight + WindowScale() - 1) / WindowScale(); }

bool DesktopWidget::ShowWhole(const HomeScreen& screen) {
    if (m_displayLost) return false;
    bool shown = false;
    Guarded([&] { shown = ShowWholeNow(screen); });
    CheckDisplay();
    return shown && !m_displayLost;
}

bool DesktopWidget::ShowWholeNow(const HomeScreen& screen) {
    const ScreenSurface& surface = screen.Surface();
    m_background = screen.Background();
    if (!m_image || surface.DeviceWidth() != m_deviceWidth || surface.DeviceHeight() != m_deviceHeight) {
        if (m_image) cairo_surface_destroy(m_image);
        m_image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, surface.DeviceWidth(), surface.DeviceHeight());
        if (cairo_surface_status(m_image) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "homescreen: desktop widget: cannot hold a %dx%d picture\n", surface.DeviceWidth(),
                         surface.DeviceHeight());
            cairo_surface_destroy(m_image);
            m_image = nullptr;
            return false;
        }
        m_deviceWidth = surface.DeviceWidth();
        m_deviceHeight = surface.DeviceHeight();
    }
    m_scale = surface.Scale();
    if (!CopyToImage(screen, RECT{0, 0, m_deviceWidth, m_deviceHeight})) return false;
    FitWindow();
    if (!m_shown) {
        gtk_widget_show(GTK_WIDGET(m_window));
        m_shown = true;
        if (!m_wayland) SetX11Desktops(m_window);
    }
    if (!m_wayland) PlaceOnX11();
    gtk_widget_queue_draw(m_area);
    return true;
}

// `device`: a rectangle of the screen surface, in its device pixels.
bool DesktopWidget::CopyToImage(const HomeScreen& screen, const RECT& device) {
    if (device.left < 0 || device.top < 0 || device.right > m_deviceWidth || device.bottom > m_deviceHeight ||
        device.left >= device.right || device.top >= device.bottom)
        return false;
    cairo_surface_flush(m_image);
    unsigned char* data = cairo_image_surface_get_data(m_image);
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(m_image)) / sizeof(uint32_t);
    auto* origin = reinterpret_cast<uint32_t*>(data) + static_cast<size_t>(device.top) * stride + device.left;
    const int width = device.right - device.left;
    HBITMAP bitmap = screen.Surface().Bitmap();
    DIBSECTION section{};
    const bool withAlpha = m_options.transparent && GetObjectW(bitmap, sizeof section, &section) == sizeof section &&
                           section.dsBm.bmBitsPixel == 32 && section.dsBm.bmBits &&
                           section.dsBm.bmWidth == m_deviceWidth && section.dsBm.bmHeight == m_deviceHeight;
    if (withAlpha) {
        // The host's words are premultiplied 0xAARRGGBB already, as cairo's.
        const bool topDown = section.dsBmih.biHeight < 0;
        const auto* bits = static_cast<const unsigned char*>(section.dsBm.bmBits);
        for (int y = device.top; y < device.bottom; ++y) {
            const int row = topDown ? y : m_deviceHeight - 1 - y;
            const auto* from =
                reinterpret_cast<const uint32_t*>(bits + static_cast<size_t>(row) * section.dsBm.bmWidthBytes) +
                device.left;
            uint32_t* to = origin + static_cast<size_t>(y - device.top) * stride;
            for (int x = 0; x < width; ++x) to[x] = Premultiplied(from[x]);
        }
    } else {
        if (!hs::CopyRgbPixels(bitmap, device, origin, stride)) return false;
        for (int y = 0; y < device.bottom - device.top; ++y) {
            uint32_t* to = origin + static_cast<size_t>(y) * stride;
            for (int x = 0; x < width; ++x) to[x] |= 0xFF000000u;
        }
    }
    cairo_surface_mark_dirty_rectangle(m_image, device.left, device.top, width, device.bottom - device.top);
    return true;
}

// The window takes the picture's size (a spanned side is the compositor's).
void DesktopWidget::FitWindow() {
    const int scale = WindowScale();
    cairo_surface_set_device_scale(m_image, scale, scale);
    gtk_widget_set_size_request(m_area, PictureWidth(), PictureHeight());
    gtk_window_resize(m_window, 1, 1);
}

// Clicks on the surface around the picture reach what is below it.
void DesktopWidget::OnPlaced() {
    if (!m_stretched || !gtk_widget_get_realized(GTK_WIDGET(m_window))) return;
    GtkAllocation inside;
    gtk_widget_get_allocation(m_area, &inside);
    const cairo_rectangle_int_t rect{inside.x, inside.y, inside.width, inside.height};
    cairo_region_t* region = cairo_region_create_rectangle(&rect);
    gtk_widget_input_shape_combine_region(GTK_WIDGET(m_window), region);
    cairo_region_destroy(region);
}

void DesktopWidget::PlaceOnX11() {
    if (!m_monitor) return;
    GdkRectangle area;
    gdk_monitor_get_geometry(m_monitor, &area);
    const Box screen{area.x, area.y, area.width, area.height};
    const Box widget = PlaceOnScreen(screen, PictureWidth(), PictureHeight(), m_options.anchor, m_options.margin);
    gtk_window_move(m_window, widget.x, widget.y);
    if (!m_options.exclusive) return;
    // The strut is in the root window's pixels.
    const int n = std::max(gdk_monitor_get_scale_factor(m_monitor), 1);
    int rootWidth = 0, rootHeight = 0;
    X11RootSize(m_window, &rootWidth, &rootHeight);
    const Box deviceWidget{widget.x * n, widget.y * n, widget.width * n, widget.height * n};
    const Box deviceScreen{screen.x * n, screen.y * n, screen.width * n, screen.height * n};
    SetX11Strut(m_window, StrutFor(ReservedSideOf(m_options.anchor), deviceWidget, deviceScreen, rootWidth, rootHeight,
                                   m_options.margin * n));
}

bool DesktopWidget::ShowPainted(const HomeScreen& screen, const std::vector<RECT>& painted) {
    if (m_displayLost || !m_image) return false;
    const ScreenSurface& surface = screen.Surface();
    if (surface.DeviceWidth() != m_deviceWidth || surface.DeviceHeight() != m_deviceHeight) return ShowWhole(screen);
    const int n = std::max(m_scale, 1), scale = WindowScale();
    for (const RECT& band : painted) {
        // Layout pixels painted, device pixels copied, logical pixels redrawn.
        const RECT rc{std::max(band.left * n, 0), std::max(band.top * n, 0), std::min(band.right * n, m_deviceWidth),
                      std::min(band.bottom * n, m_deviceHeight)};
        if (!CopyToImage(screen, rc)) continue;
        const int left = rc.left / scale, top = rc.top / scale;
        const int right = (rc.right + scale - 1) / scale, bottom = (rc.bottom + scale - 1) / scale;
        Guarded([&] { gtk_widget_queue_draw_area(m_area, left, top, right - left, bottom - top); });
    }
    CheckDisplay();
    return !m_displayLost;
}

// Around the picture (a surface spanning its side, a window the desktop
// made larger): nothing where the widget is see-through or spans its side,
// else the screen's background.
void DesktopWidget::OnDrawBackground(cairo_t* cr) {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (m_options.transparent || m_stretched) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    } else {
        cairo_set_source_rgb(cr, (m_background & 0xFF) / 255.0, ((m_background >> 8) & 0xFF) / 255.0,
                             ((m_background >> 16) & 0xFF) / 255.0);
    }
    cairo_paint(cr);
    cairo_restore(cr);
}

void DesktopWidget::OnDraw(cairo_t* cr) {
    if (!m_image) return;
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, m_image, 0, 0);
    cairo_rectangle(cr, 0, 0, PictureWidth(), PictureHeight());
    cairo_fill(cr);
}

void DesktopWidget::OnButton(const GdkEventButton* event) {
    if (event->type != GDK_BUTTON_PRESS || event->button != 1 || !m_image) return;
    // A click is what gives the widget the keyboard.
    if (m_layer && !m_keyboard) {
        gtk_layer_set_keyboard_mode(m_window, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
        m_keyboard = true;
    } else if (!m_wayland) {
        m_focus.Take(m_window, event->time);
    }
    const double deviceX = event->x * WindowScale(), deviceY = event->y * WindowScale();
    if (deviceX < 0 || deviceY < 0 || deviceX >= m_deviceWidth || deviceY >= m_deviceHeight) return;
    const int n = std::max(m_scale, 1);
    Push(HostEvent::kClick, static_cast<int>(deviceX) / n, static_cast<int>(deviceY) / n);
}

void DesktopWidget::OnKey(const GdkEventKey* event) {
    // A modifier alone is no key press of the phone's.
    if (event->is_modifier) return;
    switch (event->keyval) {
        case GDK_KEY_Down:
        case GDK_KEY_Tab:
            Push(HostEvent::kNextBand);
            break;
        case GDK_KEY_Up:
        case GDK_KEY_ISO_Left_Tab:
            Push(HostEvent::kPreviousBand);
            break;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
            Push(HostEvent::kAction);
            break;
        case GDK_KEY_Escape:
            // A widget stays on the desktop: Escape only hands the keys back.
            if (m_layer) {
                gtk_layer_set_keyboard_mode(m_window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
                m_keyboard = false;
            } else if (!m_wayland) {
                m_focus.GiveBack(m_window);
            }
            break;
        default:
            Push(HostEvent::kKeyDown);
            break;
    }
}

void DesktopWidget::OnClose() {
    if (!m_layer) {
        Push(HostEvent::kQuit);
        return;
    }
    // The compositor closes a layer surface when its screen goes. One on
    // the compositor's choice of screen is shown again, on its next choice;
    // one on the screen asked for ends with that screen.
    if (m_screenName.empty()) {
        gtk_widget_hide(GTK_WIDGET(m_window));
        gtk_widget_show(GTK_WIDGET(m_window));
        return;
    }
    OwnScreenGone();
}

void DesktopWidget::OwnScreenGone() {
    if (m_screenGone) return;
    m_screenGone = true;
    // The supervisor starts the widget again when the screen is back.
    std::fprintf(stderr, "homescreen: the screen %s went away\n", m_screenName.c_str());
    Push(HostEvent::kQuit);
}

void DesktopWidget::OnWindowScale() {
    m_windowScaleKnown = true;
    const int scale = Clamped(WindowScale());
    const bool repaint = !m_options.scaleGiven && scale != (m_image ? m_scale : m_options.scale);
    // A picture painted at the new scale follows; until it comes the window
    // keeps its size, so that the desktop does not see it grow and shrink.
    if (repaint) {
        Push(HostEvent::kRescale, scale, 0);
    } else if (m_image) {
        FitWindow();
        gtk_widget_queue_draw(m_area);
    }
}

void DesktopWidget::OnMonitorAdded(GdkMonitor* monitor) {
    WatchMonitor(monitor);
    m_screensChanged = true;
}

void DesktopWidget::OnMonitorRemoved(GdkMonitor* monitor) {
    m_screensChanged = true;
    m_watched.erase(std::remove(m_watched.begin(), m_watched.end(), monitor), m_watched.end());
    g_signal_handlers_disconnect_by_data(monitor, this);
    if (m_wayland) m_names.Forget(gdk_wayland_monitor_get_wl_output(monitor));
    if (monitor != m_monitor) return;
    m_monitor = nullptr;
    if (m_screenName.empty()) {
        // X11's primary went: the next primary takes the widget.
        if (!m_wayland) m_monitor = gdk_display_get_primary_monitor(m_display);
        if (m_monitor && m_shown) PlaceOnX11();
        return;
    }
    OwnScreenGone();
}

void DesktopWidget::OnMonitorChanged(GdkMonitor* monitor) {
    m_screensChanged = true;
    if (monitor == m_monitor && m_shown && !m_wayland) PlaceOnX11();
}

void DesktopWidget::Push(HostEvent::Kind kind, int x, int y) {
    HostEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    m_input.push_back(e);
}

// One look at the toolkit's events; false when the display went in it.
bool DesktopWidget::Iterate(bool mayBlock) {
    bool dispatched = false;
    const bool alive = Guarded([&] { dispatched = g_main_context_iteration(nullptr, mayBlock ? TRUE : FALSE); });
    return alive && !g_displayGone && dispatched;
}

void DesktopWidget::DrainPending() {
    for (int i = 0; i < kMaxEventsAtOnce && Iterate(false); ++i) {
    }
}

// Waits for the toolkit's next event, the queue's wake or the deadline.
void DesktopWidget::WaitOnce(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    GSource* timer = g_timeout_source_new(static_cast<guint>(std::min<long long>(left, INT_MAX)));
    g_source_set_callback(timer, EndWait, nullptr, nullptr);
    g_source_attach(timer, nullptr);
    Iterate(true);
    // The source is the main context's until destroyed, the display gone or not.
    g_source_destroy(timer);
    g_source_unref(timer);
}

void DesktopWidget::CheckDisplay() {
    if (m_displayLost || !g_displayGone) return;
    m_displayLost = true;
    std::fprintf(stderr, "homescreen: the display %s went away\n", DisplayName(m_wayland));
    Push(HostEvent::kDisplayLost);
}

bool DesktopWidget::NextEvent(HostEventQueue* queue, Clock::time_point deadline, HostEvent* event) {
    for (;;) {
        if (!m_displayLost) DrainPending();
        CheckDisplay();
        if (!m_input.empty()) {
            *event = m_input.front();
            m_input.pop_front();
            return true;
        }
        if (queue->TryPop(event)) return true;
        // Without a display only the queue is left to wait on.
        if (m_displayLost) return queue->PopUntil(deadline, event);
        if (Clock::now() >= deadline) return false;
        WaitOnce(deadline);
    }
}

}  // namespace homescreen

// The module's one export (it is built with hidden visibility).
extern "C" __attribute__((visibility("default"))) homescreen::DesktopOutput* MakeDesktopOutput() {
    return new homescreen::DesktopWidget();
}
