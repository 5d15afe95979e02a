/*
 * Reaches the plug-in through the module's two exports and builds objects for the tests from
 * there. Creation looks up DllGetClassObject and runs the class factory with the clock's class id;
 * saving and loading then go through the object's IPersistStream. Failures are reported to the
 * running test but the helpers still return, so a caller may receive a null pointer.
 */
#include "gnomon_module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "clock_test_support.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_host.h"
#include "tests/support/plugin_objects.h"

namespace clock_test {

namespace {

void* Module() {
    // The static runs dlopen once and keeps its result, a null one too. RTLD_NOW makes unresolved
    // symbols fail here rather than at a later call.
    static void* module = dlopen(HS_BIN_DIR "/gnomon.so", RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    return module;
}

}  // namespace

DllGetClassObjectFn GnomonGetClassObject() {
    return reinterpret_cast<DllGetClassObjectFn>(dlsym(Module(), "DllGetClassObject"));
}

DllCanUnloadNowFn GnomonCanUnloadNow() {
    return reinterpret_cast<DllCanUnloadNowFn>(dlsym(Module(), "DllCanUnloadNow"));
}

hs::ComPtr<IHomeScreenPlugin> CreateGnomon() {
    hs::ComPtr<IHomeScreenPlugin> plugin(hs_test::CreateThroughFactory(GnomonGetClassObject(), kGnomonClsid));
    EXPECT_NE(plugin.Get(), nullptr) << "no object from gnomon.so's class factory";
    return plugin;
}

hs::ComPtr<IPersistStream> PersistOf(IHomeScreenPlugin* plugin) {
    hs::ComPtr<IPersistStream> persist(hs_test::PersistOf(plugin));
    EXPECT_NE(persist.Get(), nullptr);
    return persist;
}

hs::ComPtr<IHomeScreenPlugin> LoadedGnomon(const std::u16string& pluginXml, const std::u16string& defaultXml) {
    TestStream stream;
    {
        // The inner scope releases the first object and its XML before the second is made, so the
        // stream's bytes alone carry the settings over.
        ClockXml xml(pluginXml, defaultXml);
        hs::ComPtr<IHomeScreenPlugin> first = CreateGnomon();
        EXPECT_EQ(first->Initialize(7, xml.Plugin(), xml.Default()), S_OK);
        hs::ComPtr<IPersistStream> persist = PersistOf(first.Get());
        EXPECT_EQ(persist->Save(&stream, TRUE), S_OK);
    }
    stream.Rewind();
    hs::ComPtr<IHomeScreenPlugin> loaded = CreateGnomon();
    EXPECT_EQ(PersistOf(loaded.Get())->Load(&stream), S_OK);
    return loaded;
}

void Paint(IHomeScreenPlugin* plugin, HDC dc, RECT band) {
    PluginEvent event = {};
    event.code = PE_PAINT;
    event.hdc = dc;
    event.rc = band;
    EXPECT_EQ(plugin->OnEvent(&event), S_OK);
}

}  // namespace clock_test
