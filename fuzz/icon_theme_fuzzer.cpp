// The key files of icon themes: the input is GTK's settings.ini of the user
// and the index.theme of the theme it names and of hicolor, in folders of
// the scratch environment that hold a PNG of the icon asked for at a few
// sizes; then the icon is looked up at several sizes. A stretched input
// (fuzz_support.h) reaches the size limit of a key file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "template/icon_theme.h"

namespace {

// Folders a theme's index may name, each holding the icon.
const char* const kIconFolders[] = {"16x16/apps", "32x32/apps", "48x48/apps", "scalable/apps", "apps/64", "."};

// The theme's folders and icons, made once per process; its index anew.
void MakeTheme(const std::string& folder, const std::string& index) {
    const std::string& scratch = hs_fuzz::Scratch();
    if (!std::filesystem::exists(folder)) {
        for (const char* sub : kIconFolders) {
            std::filesystem::create_directories(folder + "/" + sub);
            hs_fuzz::WriteScratchFile(folder.substr(scratch.size() + 1) + "/" + sub + "/fuzz.png", "never decoded");
        }
    }
    hs_fuzz::WriteScratchFile(folder.substr(scratch.size() + 1) + "/index.theme", index);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& scratch = hs_fuzz::Scratch();
    const std::string text = hs_fuzz::Stretched(data, size);
    // A new folder of files each time in turn: the key files are kept by
    // their stamp, and two writes within one clock tick can look alike.
    static unsigned serial = 0;
    const std::string root = scratch + "/themes-" + std::to_string(serial++ % 2);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/share").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root + "/system").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root + "/system-config").c_str(), 1);
    std::filesystem::create_directories(root + "/config/gtk-3.0");
    hs_fuzz::WriteScratchFile(root.substr(scratch.size() + 1) + "/config/gtk-3.0/settings.ini", text);
    MakeTheme(root + "/share/icons/hicolor", text);
    MakeTheme(root + "/share/icons/fuzz", text);
    for (int size : {16, 22, 48, 0, 65535}) {
        FindThemeIcon("fuzz", size);
        FindThemeIcon("fuzz-symbolic", size);
    }
    return 0;
}
