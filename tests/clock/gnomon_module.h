// The clock plug-in as the host sees it: gnomon.so opened with dlopen, its
// object made through DllGetClassObject and the class factory.
#pragma once

#include <string>
#include <vector>

#include "host/home_screen.h"
#include "platform/com/com_ptr.h"
#include "platform/xml/xml_dom.h"
#include "tests/support/fake_site.h"
#include "tests/support/surface.h"

namespace clock_test {

inline constexpr CLSID kGnomonClsid = {0xC3F09B14, 0x6E52, 0x4D87, {0xA2, 0xB6, 0x70, 0x19, 0xE4, 0xD5, 0xC8, 0xF2}};

// The module's exports (the module stays loaded for the process).
DllGetClassObjectFn GnomonGetClassObject();
DllCanUnloadNowFn GnomonCanUnloadNow();

// A new plug-in object, or null with a test failure.
hs::ComPtr<IHomeScreenPlugin> CreateGnomon();
hs::ComPtr<IPersistStream> PersistOf(IHomeScreenPlugin* plugin);

// Initialize from XML, Save, and Load into a fresh object, as the host does.
// Returns the loaded object.
hs::ComPtr<IHomeScreenPlugin> LoadedGnomon(const std::u16string& pluginXml,
                                           const std::u16string& defaultXml = u"<default/>");

// A white device context over a bitmap of the device's format whose drawing
// calls are logged.
class LoggedSurface : public hs_test::LoggedSurface {
public:
    LoggedSurface(int width, int height) : hs_test::LoggedSurface(width, height, Kind::Compatible) {}
};

// Sends PE_PAINT for the band.
void Paint(IHomeScreenPlugin* plugin, HDC dc, RECT band);

// The band the clock tests paint.
inline constexpr RECT kBand = {0, 0, 176, 80};

// A logged surface of the band's size with one paint of `plugin` on it.
class PaintedBand : public LoggedSurface {
public:
    explicit PaintedBand(IHomeScreenPlugin* plugin) : LoggedSurface(kBand.right, kBand.bottom) {
        Paint(plugin, dc(), kBand);
    }
};

}  // namespace clock_test
