#include "homescreen/desktop_x11.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include <cstdio>
#include <cstdlib>

#include "homescreen/window_output.h"

namespace homescreen {
namespace {

Display* XDisplayOf(GtkWindow* window) {
    return gdk_x11_display_get_xdisplay(gtk_widget_get_display(GTK_WIDGET(window)));
}

::Window XidOf(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk ? gdk_x11_window_get_xid(gdk) : 0;
}

void SetCardinals(GtkWindow* window, const char* name, const long* values, int count) {
    const ::Window xid = XidOf(window);
    if (!xid) return;
    Display* display = XDisplayOf(window);
    const Atom atom = XInternAtom(display, name, False);
    // Format 32 properties are arrays of long in Xlib, whatever long's size.
    XChangeProperty(display, xid, atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), count);
}

void (*g_gone)() = nullptr;

void OnConnectionGone(Display*, void*) {
    if (g_gone) g_gone();
    // Nothing could take it over: this is the last Xlib call of the process.
    EndForBrokenXDisplay();
}

// Any connection of the process that breaks: never back into Xlib, whose
// handler (or the toolkit's) would end the process in its own words.
int OnConnectionBroken(Display* display) {
    OnConnectionGone(display, nullptr);
    return 0;
}

}  // namespace

void PrepareX11Widget(GtkWindow* window, const Options& options) {
    gtk_window_set_decorated(window, FALSE);
    using L = Options::Layer;
    if (options.exclusive && ReservedSideOf(options.anchor) != ReservedSide::kNone)
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DOCK);
    else if (options.layer == L::kBackground)
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DESKTOP);
    if (options.layer == L::kBottom) gtk_window_set_keep_below(window, TRUE);
    if (options.layer == L::kTop || options.layer == L::kOverlay) gtk_window_set_keep_above(window, TRUE);
    gtk_window_stick(window);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    // The focus comes with a click only (X11Focus::Take).
    gtk_window_set_focus_on_map(window, FALSE);
    gtk_window_set_accept_focus(window, FALSE);
}

void SetX11Desktops(GtkWindow* window) {
    const long all[1] = {0xFFFFFFFFL};
    SetCardinals(window, "_NET_WM_DESKTOP", all, 1);
}

void SetX11Strut(GtkWindow* window, const Strut& strut) {
    SetCardinals(window, "_NET_WM_STRUT_PARTIAL", strut.values, 12);
    // For window managers that know only the older property.
    SetCardinals(window, "_NET_WM_STRUT", strut.values, 4);
}

void X11RootSize(GtkWindow* window, int* width, int* height) {
    Display* display = XDisplayOf(window);
    const int screen = DefaultScreen(display);
    *width = DisplayWidth(display, screen);
    *height = DisplayHeight(display, screen);
}

void WatchX11ConnectionsFromTheStart(void (*gone)()) {
    g_gone = gone;
    XSetIOErrorHandler(OnConnectionBroken);
}

void WatchX11Connection(GdkDisplay* display, void (*gone)()) {
    g_gone = gone;
    // GDK puts its own handler in ours' place as it connects; it would end
    // the process at once, ours hands over to `gone`.
    XSetIOErrorHandler(OnConnectionBroken);
    XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), OnConnectionGone, nullptr);
}

void X11Focus::Take(GtkWindow* window, guint32 time) {
    if (m_held) return;
    Display* display = XDisplayOf(window);
    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus(display, &focused, &revert);
    const ::Window own = XidOf(window);
    m_previous = focused != own ? focused : 0;
    gtk_window_set_accept_focus(window, TRUE);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk) gdk_window_focus(gdk, time);
    m_held = true;
}

void X11Focus::GiveBack(GtkWindow* window) {
    if (!m_held) return;
    m_held = false;
    gtk_window_set_accept_focus(window, FALSE);
    Display* display = XDisplayOf(window);
    GdkDisplay* gdkDisplay = gtk_widget_get_display(GTK_WIDGET(window));
    // The window noted may be gone since: then the pointer's window has it.
    gdk_x11_display_error_trap_push(gdkDisplay);
    XWindowAttributes attributes;
    const bool there =
        m_previous > 1 && XGetWindowAttributes(display, m_previous, &attributes) && attributes.map_state == IsViewable;
    XSetInputFocus(display, there ? m_previous : PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    m_previous = 0;
}

}  // namespace homescreen
