// What every fuzz target shares: a private scratch environment, so that no
// input can reach the user's registry, data or task store; memory streams;
// a drawing surface; and the plug-in objects made through their class
// factories, the way the home screen makes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/home_screen.h"
#include "platform/com/com.h"
#include "tests/support/plugin_objects.h"
#include "tests/support/surface.h"

namespace hs_fuzz {

// Sets HOMESCREEN_REGISTRY, HOMESCREEN_DATA, HOMESCREEN_TASKS, XDG_CONFIG_HOME
// and XDG_DATA_HOME to a fresh temporary folder (once per process; removed at
// exit) and returns that folder. Call it before anything of the platform.
const std::string& Scratch();

// Writes the bytes to a file under the scratch folder and returns its path.
std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);
std::string WriteScratchFile(const std::string& name, std::string_view text);

// The text an input stands for. Most inputs stand for themselves; one that
// starts with "\x01" K stands for a text of more than K x 64 KiB (K taken
// modulo 32): its rest is split at "\x02" into UNIT, or UNIT and REST, or
// HEAD, UNIT and REST, and the text is HEAD, UNIT repeated past that size,
// then REST. So the limits of large files (a line of several hundred KiB, a
// file past 1 MiB, thousands of lines) are reached from small inputs, which
// libFuzzer mutates well.
std::string Stretched(const uint8_t* data, size_t size);

// Writes the text as a colour scheme file of the scratch folder and names it
// in the registry as the `scheme` command does (HKEY_CURRENT_USER
// ControlPanel\Home "ColorScheme"); returns its path.
std::string WriteRegisteredScheme(std::string_view text);

// A memory stream holding the bytes, positioned at its start (one reference).
IStream* StreamOver(const uint8_t* data, size_t size);
void Rewind(IStream* stream);

// A memory device context of the given size over a bitmap of the device's
// format, released on destruction.
class Surface : public hs_test::Surface {
public:
    Surface(int width, int height) : hs_test::Surface(width, height, Kind::Compatible) {}
};

// ---- plug-in targets only (plugin_support.cpp) ----

// A new object of the plug-in linked into this program, through its
// DllGetClassObject and class factory; null when that fails.
IHomeScreenPlugin* CreatePlugin(REFCLSID clsid);
using hs_test::PersistOf;  // adds a reference, or null

// Everything the home screen does with a loaded band short of launching a
// program: height, selectability, paint in both states (on a band of at most
// 480 x 320, whatever height the plug-in asks for), the events that ask for a
// repaint, and a save.
void DriveLoadedPlugin(IHomeScreenPlugin* plugin);

// A layout document as the host reads one (UTF-8 text with a root element
// holding `default` and `plugin` elements): Initialize with those two (null
// where missing), Save, and Load into a second object, which is returned (or
// null when a step fails before it exists). The first object is released.
IHomeScreenPlugin* InitializedThenLoaded(REFCLSID clsid, const uint8_t* data, size_t size);

// Releases the object the way the host does: site dropped first.
void ReleasePlugin(IHomeScreenPlugin* plugin);

// A new object loaded from the bytes as a saved stream; the Load's result in
// *loaded. Null when the object cannot be made.
IHomeScreenPlugin* LoadedFromStream(REFCLSID clsid, const uint8_t* data, size_t size, HRESULT* loaded);

// A whole input of a layout target: InitializedThenLoaded, then everything the
// host does with the band, then the release.
void DriveLayoutInput(REFCLSID clsid, const uint8_t* data, size_t size);

// A layout document, blanks between elements kept, checked as `homescreen
// check` does: each of its plugin elements (at most a few) by the linked
// plug-in's check, whatever its clsid says. Every finding must come at a node
// with a place in the text; one that does not stops the program.
void DriveLayoutCheck(REFCLSID clsid, const uint8_t* data, size_t size);

}  // namespace hs_fuzz
