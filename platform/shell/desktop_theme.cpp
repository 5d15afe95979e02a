// The icon theme of the desktop's own settings. GNOME keeps it in GSettings
// (stored by dconf), not in GTK's settings.ini, which it never writes.
#include <sys/stat.h>

#include <cstdlib>

#include "platform/kernel/files.h"
#include "platform/gio/gio_library.h"
#include "platform/shell/shell.h"

namespace hs {
namespace {

constexpr const char kInterfaceSchema[] = "org.gnome.desktop.interface";
constexpr const char kIconThemeKey[] = "icon-theme";

// A user's value is only in a settings store: asked for only when there is
// one (a dconf database, or a backend the environment names), since GLib
// otherwise falls back to a store in memory and says so on stderr.
bool HasSettingsStore() {
    if (const char* backend = std::getenv("GSETTINGS_BACKEND"); backend && *backend) return true;
    const std::string config = UserBaseFolder("XDG_CONFIG_HOME", ".config");
    struct stat st;
    return !config.empty() && ::stat((config + "/dconf/user").c_str(), &st) == 0;
}

std::string StringOf(const gio::Functions& lib, GVariant* value) {
    std::string text;
    if (value && lib.g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) text = lib.g_variant_get_string(value, nullptr);
    if (value) lib.g_variant_unref(value);
    return text;
}

}  // namespace

DesktopIconTheme DesktopIconThemeSetting() {
    DesktopIconTheme theme;
    const gio::Functions* gioLibrary = gio::Library();
    if (!gioLibrary) return theme;  // no GIO: no desktop settings to read
    const gio::Functions& lib = *gioLibrary;
    GSettingsSchemaSource* source = lib.g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? lib.g_settings_schema_source_lookup(source, kInterfaceSchema, TRUE) : nullptr;
    if (!schema) return theme;
    if (lib.g_settings_schema_has_key(schema, kIconThemeKey)) {
        if (HasSettingsStore()) {
            GSettings* settings = lib.g_settings_new_full(schema, nullptr, nullptr);
            theme.name = StringOf(lib, lib.g_settings_get_user_value(settings, kIconThemeKey));
            theme.setByUser = !theme.name.empty();
            lib.g_object_unref(settings);
        }
        if (!theme.setByUser) {
            GSettingsSchemaKey* key = lib.g_settings_schema_get_key(schema, kIconThemeKey);
            theme.name = StringOf(lib, lib.g_settings_schema_key_get_default_value(key));
            lib.g_settings_schema_key_unref(key);
        }
    }
    lib.g_settings_schema_unref(schema);
    return theme;
}

}  // namespace hs
