/*
 * Sets up a new user's files so that the default layout can render, and prints what it finds or
 * makes. InitUserFiles refuses to start when a layout exists; otherwise it writes the layout, then
 * handles the scheme, the task stores and the plug-in registration. From the scheme on, a failure
 * sets the status to 1 and the remaining steps still run.
 */
#include "homescreen/init_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "homescreen/install_locations.h"
#include "homescreen/registration.h"
#include "homescreen/starter_files.h"
#include "homescreen/task_program.h"
#include "platform/base/wide_string.h"
#include "platform/kernel/files.h"
#include "platform/shell/shell.h"
#include "platform/taskstore/task_store.h"

namespace homescreen {
namespace {

bool Exists(const std::string& path) {
    struct stat st;
    // lstat does not follow a symbolic link, so a dangling link counts as present. The O_EXCL open
    // in WriteNewFile refuses such a link too, so the two agree.
    return ::lstat(path.c_str(), &st) == 0;
}

// Creates the file only when nothing is there (O_EXCL), so a file that
// appeared meanwhile is never overwritten.
bool WriteNewFile(const std::string& path, const char* text, std::string* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    const size_t size = std::strlen(text);
    size_t done = 0;
    while (done < size) {
        // write may take fewer bytes than asked: if it takes 4096 of 5000, the next round sends
        // the remaining 904 from `done`.
        const ssize_t n = ::write(fd, text + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = std::strerror(errno);
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write at close. A partial layout left behind would make
    // the next init stop at its Exists check, so the file is removed.
    if (::close(fd) != 0) {
        *error = std::strerror(errno);
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

bool MakeFolder(const std::string& path) {
    std::error_code ec;
    // A folder that already exists is no error, so `ec` decides and the return value is ignored.
    std::filesystem::create_directories(path, ec);
    if (ec) {
        std::fprintf(stderr, "homescreen: %s: cannot create the folder: %s\n", path.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

}  // namespace

int InitUserFiles() {
    const std::string layout = DefaultLayoutPath(), scheme = DefaultSchemePath();
    if (Exists(layout)) {
        std::fprintf(stderr, "homescreen: %s: a layout is already there; init changed nothing\n", layout.c_str());
        return 1;
    }
    // open does not create parent folders, and both the layout and the scheme go into this one.
    if (!MakeFolder(hs::UserConfigFolder())) return 1;
    std::string error;
    const std::string action = DefaultTaskTarget();
    if (!WriteNewFile(layout, StarterLayout(action).c_str(), &error)) {
        std::fprintf(stderr, "homescreen: %s: cannot write the layout: %s\n", layout.c_str(), error.c_str());
        return 1;
    }
    std::printf("layout:     %s (written; the default layout of render, run and show)\n", layout.c_str());
    // An empty answer means the target starts. One that does not start is told to the user and
    // leaves the status alone.
    if (const std::string why = hs::WhyTargetStartsNothing(action); why.empty())
        std::printf("action:     %s (what Enter starts; <action target> in the layout)\n", action.c_str());
    else
        std::printf("action:     %s, which does not start: %s (install todoman or a task program, or name yours in "
                    "<action target> in the layout)\n",
                    action.c_str(), why.c_str());

    int status = 0;
    // A scheme that is already there is kept without touching the registry. The length limit
    // further down counts UTF-16 units, so an é counts as one although it takes two bytes in
    // `scheme`.
    if (Exists(scheme)) {
        std::printf("scheme:     %s (already there, kept)\n", scheme.c_str());
    } else if (!WriteNewFile(scheme, kStarterScheme, &error)) {
        std::fprintf(stderr, "homescreen: %s: cannot write the colour scheme: %s\n", scheme.c_str(), error.c_str());
        status = 1;
    } else if (ColorSchemeNamed()) {
        std::printf("scheme:     %s (written; the registry names another scheme file: homescreen scheme FILE)\n",
                    scheme.c_str());
    } else if (hs::ToUtf16(scheme).size() > kMaxSchemePathChars) {
        std::printf("scheme:     %s (written; its path is too long for the plug-ins, the layout's own colours apply)\n",
                    scheme.c_str());
    } else if (SetColorScheme(scheme) == 0) {
        std::printf("scheme:     %s (written and named in the registry)\n", scheme.c_str());
    } else {
        status = 1;
    }

    // A missing store is an error when rendering; an empty one shows zeros.
    for (const std::string& store : hs::TaskStoreLocation().paths) {
        // A missing path that ends in .ics is taken for a file, so no folder is made under that
        // name. The size test comes first because size() - 4 would wrap around on a shorter path.
        if (Exists(store)) {
            std::printf("task store: %s\n", store.c_str());
        } else if (store.size() >= 4 && store.compare(store.size() - 4, 4, ".ics") == 0) {
            std::printf("task store: %s (not there yet: the file HOMESCREEN_TASKS names)\n", store.c_str());
        } else if (MakeFolder(store)) {
            std::printf("task store: %s (an empty folder: put your .ics files here)\n", store.c_str());
        } else {
            status = 1;
        }
    }

    if (RegisterModules({}, false) != 0) status = 1;

    const std::string user = hs::UserDataFolder();
    std::printf("pictures:   %s (icons in its Home folder, clock faces in its home folder)\n"
                "            a picture of your own of the same name in %s/Home or home takes its place\n",
                hs::AppDataFolder().c_str(), user.c_str());
    std::printf("next:       homescreen render -o home.png, or start it with the session:\n"
                "            systemctl --user enable --now homescreen\n");
    return status;
}

}  // namespace homescreen
