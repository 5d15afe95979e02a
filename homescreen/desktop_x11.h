// What a desktop widget tells an EWMH window manager (X11): its type and
// states, its place, the strip it reserves, and the keyboard focus it takes
// only when clicked and gives back.
#pragma once

#include <gtk/gtk.h>

#include "homescreen/desktop_placement.h"
#include "homescreen/options.h"

namespace homescreen {

// Before the window is realized: type, states and hints, which the window
// manager reads when the window is mapped.
void PrepareX11Widget(GtkWindow* window, const Options& options);

// Once realized: on every desktop, and the strut (all zero: none).
void SetX11Desktops(GtkWindow* window);
void SetX11Strut(GtkWindow* window, const Strut& strut);

// The root window's size, in device pixels.
void X11RootSize(GtkWindow* window, int* width, int* height);

// A connection to the X server that breaks calls `gone` (in the failing
// Xlib call) instead of ending the process there and then; `gone` must not
// return into Xlib when it can help it.
void WatchX11Connection(GdkDisplay* display, void (*gone)());
// The same from before the first connection is made: a server that goes
// while the toolkit connects ends the process in the same one line.
void WatchX11ConnectionsFromTheStart(void (*gone)());

// The keyboard focus: taken on a click (the window that had it noted), given
// back on Escape (to that window, or to the pointer's if it is gone).
class X11Focus {
public:
    void Take(GtkWindow* window, guint32 time);
    void GiveBack(GtkWindow* window);
    bool Held() const { return m_held; }

private:
    unsigned long m_previous = 0;  // an X window id; 0: none noted
    bool m_held = false;
};

}  // namespace homescreen
