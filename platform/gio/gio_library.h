// The GLib and GIO functions the platform calls (the shell's icon theme
// setting, desktop entries and their launch, ModemManager's answers), reached through GIO loaded on
// first use; a service that needs another adds it to gio_functions.inc.
// Linked, GIO maps nine libraries into every process of ours (GIO, GObject,
// GLib, GModule, libmount, libselinux, libblkid, libffi, PCRE2) and runs
// their constructors, libselinux's reading of /proc/filesystems among them,
// although most runs never ask for a desktop setting or launch anything. The
// headers give the types; the names are looked up in the loaded library.
#pragma once

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace hs::gio {

struct Functions {
#define HS_GIO_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/gio/gio_functions.inc"
#undef HS_GIO_FUNCTION
};

// GIO's functions, every one of them found; null when the library or one of
// them is not there, which callers take as no desktop to ask.
const Functions* Library();

}  // namespace hs::gio
