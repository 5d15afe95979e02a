// The version of the plug-in interface: the contract (host/home_screen.h),
// the server frame and the platform functions a plug-in may call, as the kit
// installs them under include/homescreen-1/.
//
// The major version changes when something a built plug-in relies on
// changes or goes (a record's layout, a method's place, a function's
// arguments); the minor version when the interface only grows (a new
// optional interface, a new function, a field added at a record's end
// behind its size). A host serves a plug-in built for its own major version
// and a minor version up to its own; it refuses one built for a newer minor
// (which may call what the host lacks) or another major.
#pragma once

#define HOMESCREEN_INTERFACE_MAJOR 1
#define HOMESCREEN_INTERFACE_MINOR 0

// Major and minor in one 32-bit value: major in the high half.
#define HOMESCREEN_INTERFACE_VERSION(major, minor) ((((unsigned)(major)) << 16) | ((unsigned)(minor)&0xFFFFu))
#define HOMESCREEN_INTERFACE HOMESCREEN_INTERFACE_VERSION(HOMESCREEN_INTERFACE_MAJOR, HOMESCREEN_INTERFACE_MINOR)

// The exported function (C linkage) through which a plug-in module says the
// version it was built against: `DWORD HomeScreenPluginInterface()`. The
// server frame defines it in every module that includes server_frame.h.
// A module without it is taken as built for 1.0, the interface as it stood
// before modules said their version (a hand-made module with the four
// exports and nothing of the frame). The host's own modules (show's window,
// the desktop widget) are no plug-ins: they come with the host, built with
// it, and are not asked.
#define HOMESCREEN_INTERFACE_SYMBOL "HomeScreenPluginInterface"
