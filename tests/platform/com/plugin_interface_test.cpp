// Which interface versions the host serves, and the line that refuses the rest.
#include "platform/com/plugin_interface.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "host/interface_version.h"

namespace {

// Checks the wording and the yes-or-no of the host's version check from three sides.
// InterfaceRefusal compares a built version with an offered one, LoaderInterfaceRefusal reads the
// same verdict out of a dynamic loader message, and ModuleInterfaceVersion gets the version from
// an open module handle. An empty string means there is no refusal, so the tables mark such rows
// with null and the loops expect "" for them.
constexpr DWORD Version(DWORD major, DWORD minor) { return HOMESCREEN_INTERFACE_VERSION(major, minor); }
constexpr DWORD kMajor = HOMESCREEN_INTERFACE_MAJOR;
constexpr DWORD kMinor = HOMESCREEN_INTERFACE_MINOR;

// The major sits in the high 16 bits and the minor in the low 16, so 0x0001FFFF reads as
// "1.65535".
std::string VersionText(DWORD version) {
    return std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
}

TEST(PluginInterface, AHostServesItsMajorUpToItsMinorAndRefusesTheRestWithBothVersionsAndWhatToDo) {
    struct Case {
        DWORD built;
        DWORD offered;
        const char* refusalNames;  // null: served
    } cases[] = {
        {Version(1, 3), Version(1, 3), nullptr},
        {Version(1, 0), Version(1, 3), nullptr},  // an older minor loads
        {Version(1, 2), Version(1, 3), nullptr},
        {Version(1, 4), Version(1, 3), "upgrade homescreen to one that offers 1.4"},
        {Version(1, 0xFFFF), Version(1, 0), "upgrade homescreen to one that offers 1.65535"},
        {Version(2, 0), Version(1, 3),
         "another major version: rebuild the plug-in against this homescreen's kit "
         "(pkg-config homescreen-plugin-1)"},
        // An older major is no older minor, whatever its minor.
        {Version(1, 9), Version(2, 0),
         "another major version: rebuild the plug-in against this homescreen's kit "
         "(pkg-config homescreen-plugin-2)"},
        {Version(0, 0), Version(1, 0), "another major version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VersionText(c.built) + " under " + VersionText(c.offered));
        const std::string refusal = hs::InterfaceRefusal(c.built, c.offered);
        // Null rows must leave the loop here: std::string::find needs a real string.
        if (!c.refusalNames) {
            EXPECT_EQ("", refusal);
            continue;
        }
        // A find result of 0 pins this sentence to the start of the message, while the advice
        // below may stand anywhere after it.
        EXPECT_EQ(0u, refusal.find("built for plug-in interface " + VersionText(c.built) + ", this homescreen offers " +
                                   VersionText(c.offered)))
            << refusal;
        EXPECT_NE(std::string::npos, refusal.find(c.refusalNames)) << refusal;
        EXPECT_EQ(std::string::npos, refusal.find('\n')) << refusal;
    }
    // Unless told, the host offers the kit's own version.
    EXPECT_EQ("", hs::InterfaceRefusal(HOMESCREEN_INTERFACE));
    // One minor past the kit's own is already refused, so the default offer cannot be higher than
    // the kit's version.
    EXPECT_NE("", hs::InterfaceRefusal(Version(kMajor, kMinor + 1)));
}

TEST(PluginInterface, TheLoadersMissingSymbolVersionOfTheLibraryIsRefusedAsTheInterfaceItBelongsTo) {
    // The leading quote closes the backquote opened in each row, giving a message such as version
    // `HOMESCREEN_1.0' not found (required by ...).
    const std::string required = "' not found (required by /home/me/band.so)";
    // Rows that spell out major 1 count on the kit's major being 1. Under a kit of major 2 the
    // first row would be another major, not a newer minor, and its expected advice would change.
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
        // Same opening as InterfaceRefusal gives, but without pinning the numbers; the parenthesis
        // checked last ties the refusal to the symbol version the loader missed.
        EXPECT_EQ(0u, refusal.find("built for plug-in interface ")) << refusal;
        EXPECT_NE(std::string::npos, refusal.find(c.refusalNames)) << refusal;
        EXPECT_NE(std::string::npos, refusal.find("(it needs the platform library's HOMESCREEN_")) << refusal;
    }
}

TEST(PluginInterface, ModulesSayTheirVersionAndOneThatDoesNotIsTakenAsOnePointZero) {
    // RTLD_NOW resolves functions at load, so a missing symbol fails here with a dlerror text
    // rather than at a later call.
    void* built = dlopen(HS_BIN_DIR "/gnomon.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, built) << dlerror();
    EXPECT_EQ(HOMESCREEN_INTERFACE, hs::ModuleInterfaceVersion(built));
    // The platform library is no plug-in and says nothing.
    void* silent = dlopen(HS_BIN_DIR "/libhsplatform.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, silent) << dlerror();
    // With no version stated the answer is 1.0, a fixed fallback and not the kit's current
    // version.
    EXPECT_EQ(Version(1, 0), hs::ModuleInterfaceVersion(silent));
    // Both handles stay open until their versions have been read, as a closed handle may no longer
    // be queried.
    dlclose(silent);
    dlclose(built);
}

}  // namespace
