// A band's program target as the shell reads it before starting anything:
// the whole text as a program, desktop entry, file or URL, else as a command
// line split into words whose first must name a program. The input comes in
// the plug-ins' own form (UTF-16, backslashes their folder separators) and is
// read as it would be opened, with a search path of two programs of the
// scratch environment; nothing is ever started.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/base/wide_string.h"
#include "platform/kernel/files.h"
#include "platform/shell/shell.h"

namespace {

void MakeSearchPath() {
    const std::string bin = hs_fuzz::Scratch() + "/bin";
    std::filesystem::create_directories(bin);
    for (const char* program : {"prog", "term"}) {
        const std::string path = hs_fuzz::WriteScratchFile(std::string("bin/") + program, "#!/bin/sh\n");
        chmod(path.c_str(), 0755);
    }
    std::filesystem::create_directories(hs_fuzz::Scratch() + "/share/applications");
    hs_fuzz::WriteScratchFile("share/applications/entry.desktop", "[Desktop Entry]\nType=Application\nExec=prog\n");
    setenv("PATH", bin.c_str(), 1);
    setenv("XDG_DATA_DIRS", (hs_fuzz::Scratch() + "/share").c_str(), 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool made = (MakeSearchPath(), true);
    (void)made;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string pluginForm = hs::ToUtf16(bytes);
    const std::string target = hs::HostPath(pluginForm.c_str());
    hs::WhyTargetStartsNothing(target);
    hs::WhyTargetStartsNothing(std::string(bytes.substr(0, bytes.find('\0'))));
    return 0;
}
