#include "homescreen/task_program.h"

#include "platform/shell/shell.h"

namespace homescreen {

std::string DefaultTaskTarget() {
    // Task programs of the desktops, each by its desktop entry's id; the
    // shell finds the entry in the XDG applications folders.
    static const char* const kTaskPrograms[] = {
        "org.gnome.Todo.desktop",              // GNOME's To Do
        "io.github.mrvladus.List.desktop",     // Errands
        "io.github.alainm23.planify.desktop",  // Planify
        "org.kde.zanshin.desktop",             // KDE's Zanshin
    };
    for (const char* id : kTaskPrograms) {
        if (hs::WhyTargetStartsNothing(id).empty()) return id;
    }
    return kTodomanInATerminal;
}

}  // namespace homescreen
