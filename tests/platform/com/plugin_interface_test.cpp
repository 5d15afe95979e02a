// Which interface versions the host serves, and the line that refuses the rest.
#include "platform/com/plugin_interface.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "host/interface_version.h"

namespace {

constexpr DWORD Version(DWORD major, DWORD minor) { return HOMESCREEN_INTERFACE_VERSION(major, minor); }
constexpr DWORD kMajor = HOMESCREEN_INTERFACE_MAJOR;
constexpr DWORD kMinor = HOMESCREEN_INTERFACE_MINOR;

TEST(PluginInterface, ServesItsMajorUpToItsMinorAndRefusesTheRestWithBothVersionsAndWhatToDo) {
    const std::string offered = "this homescreen offers " + std::to_string(kMajor) + "." + std::to_string(kMinor);
    struct Case {
        DWORD built;
        const char* refusalNames;  // null: served
    } cases[] = {
        {Version(kMajor, kMinor), nullptr},
        {Version(kMajor, 0), nullptr},  // an older minor (or the same, at x.0)
        {Version(kMajor, kMinor + 1), "upgrade homescreen to one that offers"},
        {Version(kMajor, 0xFFFF), "upgrade homescreen"},
        {Version(kMajor + 1, 0), "another major version: rebuild the plug-in"},
        {Version(kMajor - 1, kMinor + 5), "another major version: rebuild the plug-in"},
    };
    for (const Case& c : cases) {
        const std::string refusal = hs::InterfaceRefusal(c.built);
        SCOPED_TRACE(std::to_string(c.built >> 16) + "." + std::to_string(c.built & 0xFFFF));
        if (!c.refusalNames) {
            EXPECT_EQ("", refusal);
            continue;
        }
        const std::string built =
            "built for plug-in interface " + std::to_string(c.built >> 16) + "." + std::to_string(c.built & 0xFFFF);
        EXPECT_EQ(0u, refusal.find(built)) << refusal;
        EXPECT_NE(std::string::npos, refusal.find(offered)) << refusal;
        EXPECT_NE(std::string::npos, refusal.find(c.refusalNames)) << refusal;
        EXPECT_EQ(std::string::npos, refusal.find('\n')) << refusal;
    }
}

TEST(PluginInterface, TheLoadersMissingSymbolVersionOfTheLibraryIsRefusedAsTheInterfaceItBelongsTo) {
    const std::string required = "' not found (required by /home/me/band.so)";
    struct Case {
        std::string message;
        const char* refusalNames;  // null: no refusal of ours
    } cases[] = {
        {"/x/libhsplatform.so: version `HOMESCREEN_1." + std::to_string(kMinor + 1) + required,
         "upgrade homescreen to one that offers"},
        {"/x/libhsplatform.so: version `HOMESCREEN_" + std::to_string(kMajor + 1) + ".0" + required,
         "another major version"},
        // A version this library has is not the reason, nor another library's.
        {"/x/libhsplatform.so: version `HOMESCREEN_1.0" + required, nullptr},
        {"/lib/libc.so.6: version `GLIBC_2.99" + required, nullptr},
        {"/x/libhsplatform.so: version `HOMESCREEN_1.x" + required, nullptr},
        {"/x/libhsplatform.so: version `HOMESCREEN_1.1", "upgrade homescreen"},  // cut short
        {"band.so: cannot open shared object file: No such file or directory", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string refusal = hs::LoaderInterfaceRefusal(c.message);
        if (!c.refusalNames) {
            EXPECT_EQ("", refusal);
            continue;
        }
        EXPECT_EQ(0u, refusal.find("built for plug-in interface ")) << refusal;
        EXPECT_NE(std::string::npos, refusal.find(c.refusalNames)) << refusal;
        EXPECT_NE(std::string::npos, refusal.find("(it needs the platform library's HOMESCREEN_")) << refusal;
    }
}

TEST(PluginInterface, ModulesSayTheirVersionAndOneThatDoesNotIsTakenAsOnePointZero) {
    void* built = dlopen(HS_BIN_DIR "/gnomon.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, built) << dlerror();
    EXPECT_EQ(HOMESCREEN_INTERFACE, hs::ModuleInterfaceVersion(built));
    // The platform library is no plug-in and says nothing.
    void* silent = dlopen(HS_BIN_DIR "/libhsplatform.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, silent) << dlerror();
    EXPECT_EQ(Version(1, 0), hs::ModuleInterfaceVersion(silent));
    dlclose(silent);
    dlclose(built);
}

}  // namespace
