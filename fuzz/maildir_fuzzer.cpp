// Message file names in a Maildir: the flags read from each, and the count
// over a folder holding them (the input cut into names at its newlines).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/mail/maildir.h"

namespace {

void Empty(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (struct dirent* entry = readdir(dir))
        if (entry->d_type == DT_REG) unlink((folder + "/" + entry->d_name).c_str());
    closedir(dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string box = hs_fuzz::Scratch() + "/Maildir";
    std::string_view names(reinterpret_cast<const char*>(data), size);
    hs::ReadMessageFlags(names);

    for (const char* sub : {"", "/cur", "/new", "/tmp"}) mkdir((box + sub).c_str(), 0700);
    Empty(box + "/cur");
    Empty(box + "/new");
    size_t at = 0;
    for (int files = 0; at < names.size() && files < 64; ++files) {
        size_t nl = names.find('\n', at);
        if (nl == std::string_view::npos) nl = names.size();
        const std::string name(names.substr(at, nl - at));
        at = nl + 1;
        hs::ReadMessageFlags(name);
        // Only names a file can have; the others are not messages of any folder.
        if (name.empty() || name.size() > 200 || name == "." || name == ".." ||
            name.find_first_of(std::string("/\0", 2)) != std::string::npos)
            continue;
        const int fd = open((box + (files % 2 ? "/cur/" : "/new/") + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
    hs::CountUnreadMail({box});
    return 0;
}
